/*
 * Carries out the commands that work on preset files without a unit. new writes the New defaults,
 * show prints a preset decoded as JSON, apply turns that JSON back into a preset, and curve prints
 * the response-curve points of one output. RunOfflineCommand dispatches on args[0], and each
 * runner parses its own options through CliOptions. Bad usage and unreadable or unsound input give
 * kExitUsage; a file that cannot be written gives kExitFailure. show and apply are a round trip:
 * the JSON show prints is what apply reads.
 */
#include "cli/OfflineCommands.h"

#include "cli/CliExit.h"
#include "cli/CliFiles.h"
#include "cli/CliOptions.h"
#include "editor/ResponseCurve.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/ParameterStore.h"
#include "model/PresetCheck.h"
#include "model/PresetJson.h"
#include "programs/PresetFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// The four usage lines, used both in usage errors and, in this order, in OfflineUsage.
const QString kNewUsage = QStringLiteral("tolvan16ctl new FILE.T16 [--model 4x4..16x16]");
const QString kShowUsage = QStringLiteral("tolvan16ctl show FILE.T16 [--strict]");
const QString kApplyUsage = QStringLiteral("tolvan16ctl apply FILE.json OUT.T16");
const QString kCurveUsage = QStringLiteral("tolvan16ctl curve FILE.T16 --output N [--shadow] [--json]");

int runNew(const QStringList& rest, QTextStream& err)
{
    CliOptions options({QStringLiteral("model")});
    // Without --model it keeps DeviceModel's default-constructed value.
    DeviceModel model;
    if (!options.parse(rest) || !options.expectPositional(1, kNewUsage) || !options.deviceModel(model))
        return CliFail(err, kExitUsage, options.error());

    ParameterStore store;
    // The store gets its configuration before the image is built from it, and it is
    // store.buildImage that is written.
    SelectDeviceModel(store, model.code);
    BuildMatrixImage(store);
    QString error;
    // Writes to the one positional argument, the target file.
    if (!CliFiles::writePreset(options.positional().first(), store.buildImage, error))
        return CliFail(err, kExitFailure, error);
    return kExitOk;
}

int runShow(const QStringList& rest, QTextStream& out, QTextStream& err)
{
    // The JSON is what show prints anyway; --json is taken so that every command takes it.
    CliOptions options({}, {QStringLiteral("strict"), QStringLiteral("json")});
    // The one positional argument is the preset to show.
    if (!options.parse(rest) || !options.expectPositional(1, kShowUsage))
        return CliFail(err, kExitUsage, options.error());
    const QString path = options.positional().first();
    MatrixImage image{};
    QString error;
    // With --strict a value out of range is the error, not a warning.
    const bool strict = options.isSet(QStringLiteral("strict"));
    // Without --strict, out-of-range values are printed on err as warnings and the preset is still
    // shown; with it, nothing is printed here and the check below decides.
    if (!(strict ? CliFiles::readPreset(path, image, error) : CliFiles::readPresetAndWarn(path, image, error, err)))
        return CliFail(err, kExitUsage, error);
    if (strict) {
        // Only the first problem is named, plus a count: with three problems the message ends
        // "first problem (and 2 more)".
        const QStringList problems = PresetImageProblems(image);
        if (!problems.isEmpty()) {
            return CliFail(
                err, kExitUsage,
                QStringLiteral("%1 is not a sound preset: %2%3")
                    .arg(CliFiles::inputName(path), problems.first())
                    .arg(problems.size() > 1 ? QStringLiteral(" (and %1 more)").arg(problems.size() - 1) : QString()));
        }
    }
    // Every value as its code and its text; apply reads back only the codes.
    out << QJsonDocument(PresetJson(image)).toJson(QJsonDocument::Indented);
    return kExitOk;
}

int runApply(const QStringList& rest, QTextStream& err)
{
    CliOptions options({});
    if (!options.parse(rest) || !options.expectPositional(2, kApplyUsage))
        return CliFail(err, kExitUsage, options.error());
    const QString source = options.positional().at(0);
    const QString target = options.positional().at(1);
    QByteArray bytes;
    QString error;
    if (!CliFiles::readAll(source, bytes, error))
        return CliFail(err, kExitUsage, error);
    // A syntax error is reported with the character offset where parsing stopped.
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return CliFail(err, kExitUsage,
                       QStringLiteral("%1 is not JSON: %2 at character %3")
                           .arg(CliFiles::inputName(source), parseError.errorString())
                           .arg(parseError.offset));
    // Valid JSON that is not an object, such as an array, is refused before any field is read.
    if (!doc.isObject())
        return CliFail(err, kExitUsage,
                       QStringLiteral("%1 is not the JSON of tolvan16ctl show").arg(CliFiles::inputName(source)));
    MatrixImage image{};
    QStringList warnings;
    // `warnings` collects the texts that disagree with their codes; the codes are what the image
    // gets.
    if (!PresetImageFromJson(doc.object(), image, error, &warnings))
        return CliFail(err, kExitUsage, QStringLiteral("%1: %2").arg(CliFiles::inputName(source), error));
    // Editing a code leaves its old text behind, which is fine; one line says the texts were not read.
    if (!warnings.isEmpty()) {
        // One note in all, however many texts differ: 1 gives "1 text differs", 3 gives "3 texts
        // differ", followed by the first of them.
        err << "tolvan16ctl: note: " << CliFiles::inputName(source) << ": " << warnings.size()
            << (warnings.size() == 1 ? " text differs" : " texts differ") << " from what the codes show (first, "
            << warnings.first() << ")\n";
    }
    // Out-of-range values are only warned about; the preset is written all the same.
    CliFiles::warnAboutValues(source, image, err);
    if (!CliFiles::writePreset(target, image, error))
        return CliFail(err, kExitFailure, error);
    return kExitOk;
}

int runCurve(const QStringList& rest, QTextStream& out, QTextStream& err)
{
    // output takes a value; shadow and json are flags.
    CliOptions options({QStringLiteral("output")}, {QStringLiteral("shadow"), QStringLiteral("json")});
    int output = 0;
    if (!options.parse(rest) || !options.expectPositional(1, kCurveUsage))
        return CliFail(err, kExitUsage, options.error());
    // --output is required; without it the whole usage line is the error.
    if (!options.isSet(QStringLiteral("output")))
        return CliFail(err, kExitUsage, QStringLiteral("usage: %1").arg(kCurveUsage));
    // The value must be an integer from 1 to 16; anything else is refused with CliOptions'
    // message.
    if (!options.integer(QStringLiteral("output"), 1, 16, output))
        return CliFail(err, kExitUsage, options.error());
    MatrixImage image{};
    QString error;
    if (!CliFiles::readPresetAndWarn(options.positional().first(), image, error, err))
        return CliFail(err, kExitUsage, error);

    // An output the preset's configuration does not have has no curve.
    const int code = image[kImageModelOffset];
    // A configuration code outside 3..11 is not looked up, so all 16 outputs are allowed for it.
    const int outputs = code >= 3 && code <= 11 ? DeviceModel::fromCode(code).outputs : 16;
    if (output > outputs)
        return CliFail(err, kExitUsage,
                       QStringLiteral("%1 is a preset of a %2 unit: it has outputs 1..%3, no output %4")
                           .arg(CliFiles::inputName(options.positional().first()), ConfigurationCodeText(code))
                           .arg(outputs)
                           .arg(output));
    MatrixParameters params;
    // The raw image is decoded into parameters before the curve is drawn from them.
    ApplyMatrixImage(image, params);
    CurvePointList points;
    // --shadow is passed through as a boolean; `points` is filled in drawing order.
    DrawResponseCurvePoints(params, output, options.isSet(QStringLiteral("shadow")), points);
    if (options.isSet(QStringLiteral("json"))) {
        QJsonArray list;
        for (const CurvePoint& p : points)
            list.append(QJsonArray{p.x, p.y});
        out << QJsonDocument(QJsonObject{{QStringLiteral("output"), output}, {QStringLiteral("points"), list}})
                   .toJson(QJsonDocument::Compact)
            << '\n';
        return kExitOk;
    }
    // QString::number ignores the process locale (QCoreApplication adopts the system's), so the
    // decimal mark is always a point.
    for (const CurvePoint& p : points)
        out << QString::number(p.x, 'f', 6) << ' ' << QString::number(p.y, 'f', 6) << '\n';
    return kExitOk;
}

} // namespace

bool IsOfflineCommand(const QString& command)
{
    // The four words RunOfflineCommand handles; the two lists have to stay in step.
    return command == QLatin1String("new") || command == QLatin1String("show") || command == QLatin1String("curve") ||
           command == QLatin1String("apply");
}

int RunOfflineCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // value(0) gives an empty command word for an empty list, which then falls through to "unknown
    // command".
    const QString command = args.value(0);
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("new"))
        return runNew(rest, err);
    if (command == QLatin1String("show"))
        return runShow(rest, out, err);
    if (command == QLatin1String("curve"))
        return runCurve(rest, out, err);
    if (command == QLatin1String("apply"))
        return runApply(rest, err);
    // A word that is none of the four is a usage error that names it.
    return CliFail(err, kExitUsage, QStringLiteral("unknown command \"%1\"").arg(command));
}

QString OfflineUsage()
{
    // Filled from the usage constants in order: new, show, apply, curve.
    return QStringLiteral("  %1\n"
                          "      write the New defaults as a preset file (default configuration 16x16;\n"
                          "      --model also takes the code 3..11)\n"
                          "  %2\n"
                          "      print the decoded preset as JSON, every value as its code and its text; a value\n"
                          "      outside its range is a warning, with --strict an error (exit 2) naming the first\n"
                          "  %3\n"
                          "      write the JSON of show (edited: the codes count, the texts are ignored) as a\n"
                          "      preset; show then apply gives the same bytes\n"
                          "  %4\n"
                          "      print the response-curve points of output N (1..16, and one the preset's\n"
                          "      configuration has), one \"x y\" per line\n")
        .arg(kNewUsage, kShowUsage, kApplyUsage, kCurveUsage);
}
