/*
 * Compares two sets of settings for the diff command. Each argument is first parsed into a Side:
 * preset files and backup programs are decoded at once, while a unit side only records which
 * settings to read. Unit sides are read afterwards inside one online session. When both sides are
 * files, no port is opened at all. CompareParameters then finds the differences, printComparison
 * writes them as text lines or one JSON object, and the exit status says whether the two matched.
 * Argument and file errors all come before the port is opened.
 */
#include "cli/DiffCommand.h"

#include "cli/CliExit.h"
#include "cli/CliFiles.h"
#include "cli/CliOptions.h"
#include "cli/OnlineSession.h"
#include "model/ParameterList.h"
#include "programs/PresetFile.h"
#include "programs/UnitBackup.h"
#include "programs/UnitBackupProcedures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace {

// Shared by the usage error of options.expectPositional and the help text of DiffUsage.
const QString kDiffUsage =
    QStringLiteral("tolvan16ctl diff A B [--json] [--port PATH|COMn|tcp://HOST:PORT] [--address N] "
                   "[--model 4x4..16x16]");

// One side of the comparison, as the operator named it.
struct Side {
    // Kept as the operator typed it, for messages and for the "a" and "b" fields of the JSON.
    QString text;
    // A side on the unit has empty `settings` until RunDiffCommand reads it in the session.
    bool onUnit = false;
    int program = 0; // on the unit: 0 running settings, 1..16 a program
    ImageParameters settings;
};

// "unit", "unit:N", "FILE.t16b:N" or a preset file ("-": standard input). False with `error` set
// for bad usage or a file that cannot be used (nothing has gone to the line yet). A preset's values
// out of range are warnings on err.
bool parseSide(const QString& text, Side& side, QString& error, QTextStream& err)
{
    side.text = text;
    // With runningToo, as for a backup, 0 or "running" names the running settings. For "unit:N"
    // only 1..16 is taken, since plain "unit" already names them; "unit:0" gives: bad program "0"
    // in unit:0 (1..16).
    auto programNumber = [&](const QString& n, bool runningToo, int& program) {
        if (runningToo && n.compare(QLatin1String("running"), Qt::CaseInsensitive) == 0) {
            program = 0;
            return true;
        }
        bool ok = false;
        program = n.toInt(&ok);
        if (ok && program >= (runningToo ? 0 : 1) && program <= 16)
            return true;
        error = QStringLiteral("bad program \"%1\" in %2 (1..16%3)").arg(n, text, runningToo ? ", 0 or running" : "");
        return false;
    };
    if (text.compare(QLatin1String("unit"), Qt::CaseInsensitive) == 0) {
        side.onUnit = true;
        return true;
    }
    if (text.startsWith(QLatin1String("unit:"), Qt::CaseInsensitive)) {
        side.onUnit = true;
        return programNumber(text.mid(5), false, side.program);
    }
    // The last colon is used so that a path with colons of its own still splits before the program
    // number.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    const QString ext = QLatin1String(BackupArchive::kExtension);
    // colon > 0 keeps a text that starts with ":" from counting as a backup with an empty file
    // name.
    if (colon > 0 && text.left(colon).endsWith(ext, Qt::CaseInsensitive)) {
        int slot = 0;
        if (!programNumber(text.mid(colon + 1), true, slot))
            return false;
        // A named pipe is refused before any read, with the reason in the message.
        if (CliFiles::isNamedPipe(text.left(colon))) {
            error = QStringLiteral("%1 is a pipe: a backup is read from a file, which it opens more than once; save it "
                                   "to a file first")
                        .arg(text.left(colon));
            return false;
        }
        UnitBackup backup;
        if (!BackupArchive::read(text.left(colon), backup, &error))
            return false;
        // The first choice whose slot matches wins; slot 0 is the running settings. A slot missing
        // from the choices gets one of the two messages below.
        for (const UnitBackup::Choice& c : backup.choices()) {
            if (c.slot == slot) {
                side.settings = DecodeImageParameters(*c.image);
                return true;
            }
        }
        error = slot == 0 ? QStringLiteral("%1 holds no running settings").arg(text.left(colon))
                          : QStringLiteral("program %1 is not in use in %2").arg(slot).arg(text.left(colon));
        return false;
    }
    // A backup named without ":N" is refused here rather than read as a preset file.
    if (text.endsWith(ext, Qt::CaseInsensitive)) {
        error = QStringLiteral("%1 is a unit backup: name the program as %1:N (N = 1..16, or 0 for its running "
                               "settings)")
                    .arg(text);
        return false;
    }
    // A preset file, or "-": a preset on standard input.
    MatrixImage image{};
    if (!CliFiles::readPresetAndWarn(text, image, error, err))
        return false;
    side.settings = DecodeImageParameters(image);
    return true;
}

// Each value carries both its raw code and its text, so a JSON reader needs no table of texts.
QJsonObject valueJson(ParameterId id, int code)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("text"), ParameterValueText(id, code)}};
}

// In JSON, one object is printed even when the sides are equal (an empty "differences"). In text,
// equal sides print nothing, and the configuration line appears only when the configurations
// differ.
void printComparison(QTextStream& out, const ParameterComparison& c, const Side& a, const Side& b, bool json)
{
    if (json) {
        QJsonArray differences;
        for (const ParameterDifference& d : c.differences) {
            differences.append(QJsonObject{
                {QStringLiteral("parameter"), ParameterLabel(d.id)},
                {QStringLiteral("channel"), ParameterChannelText(d.id)},
                {QStringLiteral("block"), ParameterBlockText(d.id)},
                {QStringLiteral("name"), ParameterNameText(d.id)},
                {QStringLiteral("a"), valueJson(d.id, d.here)},
                {QStringLiteral("b"), valueJson(d.id, d.there)},
            });
        }
        const QJsonObject doc{
            {QStringLiteral("a"), a.text},
            {QStringLiteral("b"), b.text},
            {QStringLiteral("equal"), c.equal()},
            {QStringLiteral("configuration"), QJsonObject{{QStringLiteral("a"), ConfigurationText(c.here)},
                                                          {QStringLiteral("b"), ConfigurationText(c.there)}}},
            {QStringLiteral("differences"), differences},
        };
        // Indented, so the object spans several lines, unlike the one-line results of the online
        // commands.
        out << QJsonDocument(doc).toJson(QJsonDocument::Indented);
    } else {
        if (c.configurationDiffers())
            out << "Configuration: " << ConfigurationText(c.here) << " in A, " << ConfigurationText(c.there)
                << " in B\n";
        for (const ParameterDifference& d : c.differences)
            out << DifferenceText(d, QStringLiteral("in A"), QStringLiteral("in B")) << '\n';
    }
    out.flush();
}

} // namespace

bool IsDiffCommand(const QString& command)
{
    return command == QLatin1String("diff");
}

int RunDiffCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // port, address and model take a value; json is a flag.
    CliOptions options({QStringLiteral("port"), QStringLiteral("address"), QStringLiteral("model")},
                       {QStringLiteral("json")});
    int address = 1;
    DeviceModel model = DeviceModel::fromCode(11);
    // The checks short-circuit, so options.error() holds the first failure only. Address starts at
    // 1 and the model at code 11 before parsing.
    if (!options.parse(args.mid(1)) || !options.expectPositional(2, kDiffUsage) || !options.address(address) ||
        !options.deviceModel(model))
        return CliFail(err, kExitUsage, options.error());

    std::array<Side, 2> sides;
    for (int k = 0; k < 2; ++k) {
        QString error;
        // A preset's out-of-range warnings for A may already be on err when B then fails.
        if (!parseSide(options.positional().at(k), sides[std::size_t(k)], error, err))
            return CliFail(err, kExitUsage, error);
    }
    const bool json = options.isSet(QStringLiteral("json"));
    // Exit 0 (kExitOk) when equal and 1 (kExitFailure) when different, for file and unit sides
    // alike.
    auto compare = [&] {
        const ParameterComparison c = CompareParameters(sides[0].settings.params, sides[0].settings.model,
                                                        sides[1].settings.params, sides[1].settings.model);
        printComparison(out, c, sides[0], sides[1], json);
        return c.equal() ? kExitOk : kExitFailure;
    };
    if (!sides[0].onUnit && !sides[1].onUnit)
        return compare();

    // 0 leaves the configuration to the unit; a code sets the one --model named.
    const int modelOption = options.isSet(QStringLiteral("model")) ? model.code : 0;
    // true asks for the quick connect, so the body runs only once the unit has answered it.
    return OnlineSession::runOnUnit(err, options.port(), address, modelOption, true, [&](OnlineSession& s) {
        UnitBackupProcedures procedures(s.session(), s.memory());
        // Sides are read in order, A then B; both may be on the unit, as in "unit" against
        // "unit:3".
        for (Side& side : sides) {
            if (!side.onUnit)
                continue;
            // An empty program is said at once: its leftover bytes are no settings to compare.
            if (side.program > 0) {
                ProgramNameResult name;
                // A failed run has already been dealt with by the session, so only the exit status
                // is returned.
                if (!s.run([&] { name = s.memory().readProgramName(side.program); }))
                    return kExitFailure;
                if (!name.answered)
                    return CliFail(err, kExitFailure, OnlineSession::noAnswerText(address));
                if (!name.inUse)
                    return CliFail(err, kExitUsage,
                                   QStringLiteral("program %1 of the unit at address %2 is empty: nothing to compare")
                                       .arg(side.program)
                                       .arg(address));
            }
            MatrixImage image{};
            bool complete = false;
            // The interruption is checked before `complete`, so that a stop by the operator is not
            // reported as an incomplete read.
            s.run([&] { complete = procedures.readImage(side.program, image); });
            if (s.interrupted())
                return kExitFailure;
            if (!complete) {
                return CliFail(err, kExitFailure,
                               QStringLiteral("the unit at address %1 did not send all of %2")
                                   .arg(address)
                                   .arg(side.program == 0 ? QStringLiteral("its running settings")
                                                          : QStringLiteral("program %1").arg(side.program)));
            }
            // Decoded in place, so compare() sees file and unit sides alike.
            side.settings = DecodeImageParameters(image);
        }
        return compare();
    });
}

// The help entry: the usage line, then what diff accepts and its exit statuses.
QString DiffUsage()
{
    return QStringLiteral("  %1\n"
                          "      list the parameters in which A and B differ, one a line (--json: as JSON);\n"
                          "      A and B: FILE.T16, FILE.t16b:N (N = 1..16, or 0 for the running settings),\n"
                          "      unit (the unit's running settings) or unit:N (its program N; an empty one is\n"
                          "      refused, exit 2); a preset may come through a pipe, as <(...) gives it;\n"
                          "      exit 0 when equal, 1 when different\n")
        .arg(kDiffUsage);
}
