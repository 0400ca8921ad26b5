/*
 * Carries out the commands that talk to a unit over the port. Each runner first checks its
 * arguments and any file, so most usage errors end the command (exit 2) before the port opens. It
 * then hands a body to OnlineSession::runOnUnit through online(), which opens the port, runs the
 * body and sends the closing Disconnect. Inside the body, each exchange with the unit goes through
 * s.run, and a false result is told apart from the operator's interruption by s.interrupted().
 * Common gathers the shared --port, --address, --model and --json options and prints the --json
 * result. search alone builds its own session around DeviceSearch.
 */
#include "cli/OnlineCommands.h"

#include "cli/CliExit.h"
#include "cli/CliFiles.h"
#include "cli/CliOptions.h"
#include "cli/OnlineSession.h"
#include "cli/StandardOutput.h"
#include "link/BannerSender.h"
#include "link/DeviceSearch.h"
#include "link/LockProcedures.h"
#include "link/UnitText.h"
#include "model/MatrixImageCodec.h"
#include "model/PresetJson.h"
#include "programs/PresetFile.h"
#include "programs/ProgramName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

// The unit's password length: a longer password is refused, never cut.
constexpr int kPasswordLength = 4;

// Appended to every online usage line but search's, which takes no --address or --model.
const QString kCommon =
    QStringLiteral("[--port PATH|COMn|tcp://HOST:PORT] [--address N] [--model 4x4..16x16] [--json]");
// Besides its own usage error, kSearchUsage is filled into OnlineUsage like the other usage lines.
const QString kSearchUsage = QStringLiteral(
    "tolvan16ctl search [--range 1-64|65-128|129-192|193-255] [--port PATH|COMn|tcp://HOST:PORT] [--json]");
const QString kPullUsage = QStringLiteral("tolvan16ctl pull FILE.T16 ") + kCommon;
const QString kPushUsage = QStringLiteral("tolvan16ctl push FILE.T16 --program N [--name NAME] [--force] ") + kCommon;
const QString kProgramsUsage = QStringLiteral("tolvan16ctl programs ") + kCommon;
const QString kRecallUsage = QStringLiteral("tolvan16ctl recall N ") + kCommon;
const QString kDeleteUsage = QStringLiteral("tolvan16ctl delete N|all ") + kCommon;
const QString kLockUsage =
    QStringLiteral("tolvan16ctl lock [--level change|change+view|change+mute|everything] --password P ") + kCommon;
const QString kUnlockUsage = QStringLiteral("tolvan16ctl unlock --password P ") + kCommon;
const QString kBannerUsage = QStringLiteral("tolvan16ctl banner LINE1 LINE2 ") + kCommon;

QString noAnswer(int address)
{
    return OnlineSession::noAnswerText(address);
}

// The options every online command takes, plus its own. Parses, then checks the common ones.
struct Common {
    CliOptions options;
    int address = 1;
    DeviceModel model = DeviceModel::fromCode(11);

    // `own` and `flags` are taken by value, so the common names can be appended without touching
    // the caller's lists; every online command thus takes --json as a flag.
    explicit Common(QStringList own, QStringList flags = {})
        : options((own << QStringLiteral("port") << QStringLiteral("address") << QStringLiteral("model")),
                  flags << QStringLiteral("json"))
    {
    }
    // The checks short-circuit, so options.error() holds the first failure only. address and model
    // start at 1 and code 11 before parsing.
    bool parse(const QStringList& rest, int positional, const QString& usage)
    {
        return options.parse(rest) && options.expectPositional(positional, usage) && options.address(address) &&
               options.deviceModel(model);
    }
    bool json() const { return options.isSet(QStringLiteral("json")); }
    // The configuration --model names, or 0: the unit's own.
    int modelOption() const { return options.isSet(QStringLiteral("model")) ? model.code : 0; }
    // With --json, the command's result: `fields` and the unit's address, as one JSON object.
    int result(QTextStream& out, QJsonObject fields) const
    {
        // Without --json nothing is printed, and the exit status is 0 either way.
        if (json()) {
            // The address is added to every result, so a script driving several units can tell the
            // replies apart.
            fields.insert(QStringLiteral("address"), address);
            out << QJsonDocument(fields).toJson(QJsonDocument::Compact) << '\n';
            out.flush();
        }
        return kExitOk;
    }
};

// Runs `body` between opening the port and the closing Disconnect. With `quick`, the body runs
// only once the quick connect was answered.
int online(Common& c, QTextStream& err, bool quick, const std::function<int(OnlineSession&)>& body)
{
    return OnlineSession::runOnUnit(err, c.options.port(), c.address, c.modelOption(), quick, body);
}

int runSearch(const QStringList& rest, QTextStream& out, QTextStream& err)
{
    // search probes addresses itself, so it takes no --address or --model.
    CliOptions options({QStringLiteral("range"), QStringLiteral("port")}, {QStringLiteral("json")});
    if (!options.parse(rest) || !options.expectPositional(0, kSearchUsage))
        return CliFail(err, kExitUsage, options.error());
    // The index of the matching text is the DeviceSearch::Range. The text must match exactly: "1 -
    // 64" is refused.
    static const QString kRanges[4] = {QStringLiteral("1-64"), QStringLiteral("65-128"), QStringLiteral("129-192"),
                                       QStringLiteral("193-255")};
    const QString rangeText =
        options.isSet(QStringLiteral("range")) ? options.value(QStringLiteral("range")) : kRanges[0];
    int range = -1;
    for (int i = 0; i < 4; ++i)
        if (rangeText == kRanges[i])
            range = i;
    if (range < 0)
        return CliFail(err, kExitUsage,
                       QStringLiteral("bad range %1 (1-64, 65-128, 129-192 or 193-255)").arg(rangeText));

    // Built directly rather than through online(), so no quick connect is made and no unit has to
    // answer before the probe.
    OnlineSession s(err, 1, 11);
    QString error;
    // A port that cannot be chosen is a usage error (exit 2); one that cannot be opened is a
    // failure (exit 1).
    if (!s.selectPort(options.port(), error))
        return CliFail(err, kExitUsage, error);
    DeviceSearch search(s.session(), s.ports());
    bool opened = false;
    s.run([&] { opened = search.open(); });
    if (!opened)
        return CliFail(err, kExitFailure, s.portErrorText());
    // The calls keep the order open, dialogShown, search, close; the results stay in found() after
    // close.
    search.dialogShown();
    s.run([&] { search.search(DeviceSearch::Range(range)); });
    search.close();
    if (options.isSet(QStringLiteral("json"))) {
        QJsonArray found;
        for (int address : search.found())
            found.append(address);
        out << QJsonDocument(QJsonObject{{QStringLiteral("range"), rangeText}, {QStringLiteral("found"), found}})
                   .toJson(QJsonDocument::Compact)
            << '\n';
    } else {
        for (int address : search.found())
            out << address << '\n';
    }
    out.flush();
    // No unit found means exit 1. An interruption replaces that status with its own message, but
    // the addresses found so far have already been printed.
    int status = search.found().empty() ? kExitFailure : kExitOk;
    if (s.interrupted())
        status = CliFail(err, kExitFailure, QStringLiteral("interrupted"));
    else if (status != kExitOk)
        CliFail(err, status, QStringLiteral("no unit answered in %1").arg(rangeText));
    // The session is disconnected only after the results are out.
    s.disconnect();
    return status;
}

int runPull(const QStringList& rest, QTextStream& out, QTextStream& err)
{
    Common c({});
    if (!c.parse(rest, 1, kPullUsage))
        return CliFail(err, kExitUsage, c.options.error());
    const QString path = c.options.positional().first();
    // Both would go to standard output, so the preset must go to a named file when --json is
    // given.
    if (c.json() && CliFiles::isStdio(path))
        return CliFail(err, kExitUsage,
                       QStringLiteral("--json and a preset on standard output would mix; name a file"));
    // false: pull makes no quick connect; connect() is itself the handshake that reads the
    // settings.
    return online(c, err, false, [&](OnlineSession& s) {
        bool connected = false;
        s.run([&] { connected = s.link().connect(); });
        // Failures are sorted in order: a --model that disagrees with the unit is a usage error,
        // an interruption is exit 1 without a message, and otherwise the handshake's reply tells a
        // silent unit from one whose settings broke off.
        if (!connected) {
            if (!s.modelError().isEmpty())
                return CliFail(err, kExitUsage, s.modelError());
            if (s.interrupted())
                return kExitFailure;
            // The handshake's status reply tells an absent unit from one whose settings broke off.
            return CliFail(err, kExitFailure,
                           s.report().unitAnswered()
                               ? QStringLiteral("the unit at address %1 answered, but its settings did not arrive "
                                                "complete")
                                     .arg(c.address)
                               : noAnswer(c.address));
        }
        // What the unit runs, byte for byte (for a 4*4 unit bytes 448.. are the fixed prefill).
        const MatrixImage& image = s.session().store.loadImage;
        QString error;
        if (!CliFiles::writePreset(path, image, error))
            return CliFail(err, kExitFailure, error);
        // The configuration in the result is read from the image's own model byte, not from
        // --model.
        const int code = image[kImageModelOffset];
        return c.result(out, {{QStringLiteral("command"), QStringLiteral("pull")},
                              {QStringLiteral("file"), path},
                              {QStringLiteral("configuration"), ConfigurationCodeText(code)},
                              {QStringLiteral("name"), ProgramName::fromImageBytes(image.data())}});
    });
}

int runPush(const QStringList& rest, QTextStream& out, QTextStream& err)
{
    // program and name take a value; force is a flag.
    Common c({QStringLiteral("program"), QStringLiteral("name")}, {QStringLiteral("force")});
    int program = 0;
    if (!c.parse(rest, 1, kPushUsage))
        return CliFail(err, kExitUsage, c.options.error());
    // --program is required, and it must be 1..16.
    if (!c.options.isSet(QStringLiteral("program")))
        return CliFail(err, kExitUsage, QStringLiteral("usage: %1").arg(kPushUsage));
    if (!c.options.integer(QStringLiteral("program"), 1, 16, program))
        return CliFail(err, kExitUsage, c.options.error());
    MatrixImage image{};
    const QString path = c.options.positional().first();
    QString readError;
    // The preset is read, and its values warned about, before the port is opened.
    if (!CliFiles::readPresetAndWarn(path, image, readError, err))
        return CliFail(err, kExitUsage, readError);
    // A program of another configuration would run on the unit with channels it does not have.
    const int fileModel = image[kImageModelOffset];
    const bool force = c.options.isSet(QStringLiteral("force"));
    // `said` names where the unit's configuration came from: " (--model)" before connecting,
    // nothing once the unit has told it. A file code with no text is shown as "configuration N".
    auto otherConfiguration = [&](int unitModel, const QString& said) {
        const QString fileText = ConfigurationCodeText(fileModel);
        return CliFail(err, kExitUsage,
                       QStringLiteral("%1 is a preset of a %2 unit, the unit is %3%4; --force stores it all the same")
                           .arg(CliFiles::inputName(path),
                                fileText.isEmpty() ? QStringLiteral("configuration %1").arg(fileModel) : fileText,
                                ConfigurationCodeText(unitModel), said));
    };
    // First check, made before connecting, against a --model that was given; the check after the
    // quick connect uses the configuration the unit reports.
    if (c.modelOption() != 0 && fileModel != c.modelOption() && !force)
        return otherConfiguration(c.modelOption(), QStringLiteral(" (--model)"));
    // Without --name the file's own name bytes are the name, as File Down offers them.
    const QString name = c.options.isSet(QStringLiteral("name")) ? c.options.value(QStringLiteral("name"))
                                                                 : ProgramName::fromImageBytes(image.data());
    // The name is checked before connecting, whether it came from --name or from the file.
    if (!ProgramName::isAcceptable(name))
        return CliFail(err, kExitUsage, QStringLiteral("a program name takes ASCII characters only"));
    return online(c, err, true, [&](OnlineSession& s) {
        // After the quick connect, store.model holds the unit's own configuration.
        if (fileModel != s.session().store.model.code && !force)
            return otherConfiguration(s.session().store.model.code, QString());
        // The image and name go into the session's staging image first, since writeProgram is
        // given only the program number.
        MatrixImage& staging = s.session().store.stagingImage;
        staging = image;
        ProgramName::applyTo(staging, name);
        bool stored = false;
        s.run([&] { stored = s.memory().writeProgram(program); });
        // A failed store is exit 1: with no message when interrupted, otherwise naming the
        // program.
        if (!stored)
            return s.interrupted()
                       ? kExitFailure
                       : CliFail(err, kExitFailure,
                                 QStringLiteral("program %1 was not stored: the unit did not acknowledge every chunk")
                                     .arg(program));
        return c.result(out, {{QStringLiteral("command"), QStringLiteral("push")},
                              {QStringLiteral("file"), path},
                              {QStringLiteral("program"), program},
                              {QStringLiteral("name"), name}});
    });
}

int runPrograms(const QStringList& rest, QTextStream& out, QTextStream& err)
{
    Common c({});
    if (!c.parse(rest, 0, kProgramsUsage))
        return CliFail(err, kExitUsage, c.options.error());
    return online(c, err, true, [&](OnlineSession& s) {
        QJsonArray list;
        // The loop stops at an interruption or at a run that fails; with --json the programs
        // listed so far are then not printed.
        for (int p = 1; p <= 16 && !s.interrupted(); ++p) {
            ProgramNameResult r;
            if (!s.run([&] { r = s.memory().readProgramName(p); }))
                break;
            // Only an answered, in-use program has a name; an empty or silent one prints none.
            const QString name = r.answered && r.inUse ? ProgramName::fromImageBytes(r.name) : QString();
            if (c.json()) {
                // The words of backup's JSON; the name as shown, and as stored (12 characters, padded).
                const QString state = !r.answered ? QStringLiteral("no answer")
                                      : !r.inUse  ? QStringLiteral("empty")
                                                  : QStringLiteral("in use");
                QJsonObject o{{QStringLiteral("program"), p}, {QStringLiteral("state"), state}};
                if (!name.isEmpty()) {
                    // "name" is the trimmed name; "storedName" keeps the padding exactly as
                    // stored.
                    o.insert(QStringLiteral("name"), name.trimmed());
                    o.insert(QStringLiteral("storedName"), name);
                }
                list.append(o);
                continue;
            }
            // One word each, so that a line splits at its blanks.
            const QString state = !r.answered ? QStringLiteral("no-answer")
                                  : !r.inUse  ? QStringLiteral("empty")
                                              : QStringLiteral("in-use");
            // In text, each line is printed as soon as it is read, for example "5 empty" or "3
            // in-use" followed by the padded name.
            out << p << ' ' << state;
            if (!name.isEmpty())
                out << ' ' << name;
            out << '\n';
            out.flush();
            // Nobody reads on (a pipe into head): the rest is not read, the unit is disconnected.
            if (StandardOutput::broken(out))
                return kExitOk;
        }
        // An interrupted listing ends with exit 1 and no JSON result.
        if (s.interrupted())
            return kExitFailure;
        // With --json the whole list is printed once, at the end, as a single object.
        return c.result(out,
                        {{QStringLiteral("command"), QStringLiteral("programs")}, {QStringLiteral("programs"), list}});
    });
}

// A program number 1..16, or "all" (40) where allowed.
std::optional<int> programArgument(const QString& text, bool allowAll)
{
    // "all" is accepted only where allowAll is set, which is for delete.
    if (allowAll && text == QLatin1String("all"))
        return ProgramMemory::kAllPrograms;
    bool ok = false;
    const int n = text.toInt(&ok);
    // "0", "17" and "x" all give nullopt, which the caller turns into its usage message.
    if (!ok || n < 1 || n > 16)
        return std::nullopt;
    return n;
}

int runRecall(const QStringList& rest, QTextStream& out, QTextStream& err)
{
    Common c({});
    if (!c.parse(rest, 1, kRecallUsage))
        return CliFail(err, kExitUsage, c.options.error());
    const auto program = programArgument(c.options.positional().first(), false);
    if (!program)
        return CliFail(err, kExitUsage, QStringLiteral("usage: %1 (N = 1..16)").arg(kRecallUsage));
    return online(c, err, true, [&](OnlineSession& s) {
        // A recall of an empty slot is answered like any other and changes nothing: said at once.
        ProgramNameResult name;
        // The name is read first, only to learn whether the program is in use.
        if (!s.run([&] { name = s.memory().readProgramName(*program); }))
            return kExitFailure;
        // A name read that gets no answer means the unit is silent, and recall stops with exit 1.
        if (!name.answered)
            return CliFail(err, kExitFailure, noAnswer(c.address));
        // Unlike diff, recall treats an empty program as a failure (exit 1), not as bad usage.
        if (!name.inUse)
            return CliFail(err, kExitFailure,
                           QStringLiteral("program %1 of the unit at address %2 is empty: there is nothing to recall")
                               .arg(*program)
                               .arg(c.address));
        bool answered = false;
        // Reached only for a program in use; a false result is an interruption or no answer.
        s.run([&] { answered = s.memory().recallProgram(*program); });
        if (!answered)
            return s.interrupted() ? kExitFailure : CliFail(err, kExitFailure, noAnswer(c.address));
        return c.result(out,
                        {{QStringLiteral("command"), QStringLiteral("recall")}, {QStringLiteral("program"), *program}});
    });
}

int runDelete(const QStringList& rest, QTextStream& out, QTextStream& err)
{
    Common c({});
    if (!c.parse(rest, 1, kDeleteUsage))
        return CliFail(err, kExitUsage, c.options.error());
    const auto program = programArgument(c.options.positional().first(), true);
    if (!program)
        return CliFail(err, kExitUsage, QStringLiteral("usage: %1 (N = 1..16)").arg(kDeleteUsage));
    return online(c, err, true, [&](OnlineSession& s) {
        bool answered = false;
        // No emptiness check comes first: deleting an empty program is simply sent, and "all" is
        // passed on as kAllPrograms.
        s.run([&] { answered = s.memory().deleteWithRetry(*program); });
        if (!answered)
            return s.interrupted() ? kExitFailure : CliFail(err, kExitFailure, noAnswer(c.address));
        // In the result, "all" appears as a string and a single program as a number.
        return c.result(out, {{QStringLiteral("command"), QStringLiteral("delete")},
                              {QStringLiteral("program"), *program == ProgramMemory::kAllPrograms
                                                              ? QJsonValue(QStringLiteral("all"))
                                                              : QJsonValue(*program)}});
    });
}

int runLock(const QStringList& rest, QTextStream& out, QTextStream& err, bool lock)
{
    // lock takes --level and --password; unlock takes only --password.
    Common c(lock ? QStringList{QStringLiteral("level"), QStringLiteral("password")}
                  : QStringList{QStringLiteral("password")});
    const QString& usage = lock ? kLockUsage : kUnlockUsage;
    if (!c.parse(rest, 0, usage))
        return CliFail(err, kExitUsage, c.options.error());
    if (!c.options.isSet(QStringLiteral("password")))
        return CliFail(err, kExitUsage, QStringLiteral("usage: %1").arg(usage));
    // Without --level, lock uses Level::Change.
    LockProcedures::Level level = LockProcedures::Level::Change;
    if (lock && c.options.isSet(QStringLiteral("level"))) {
        // Lowercased first, so "Everything" is accepted; a bad level is reported in lowercase.
        const QString t = c.options.value(QStringLiteral("level")).toLower();
        const std::optional<LockProcedures::Level> named = LockProcedures::levelNamed(t);
        if (!named)
            return CliFail(err, kExitUsage,
                           QStringLiteral("bad level %1 (change, change+view, change+mute or everything)").arg(t));
        level = *named;
    }
    // Refused, never changed, when the unit cannot receive it or it is longer than the box's four
    // characters.
    const QString given = c.options.value(QStringLiteral("password"));
    // Characters are checked before length, so a password both too long and unsendable is refused
    // for its characters.
    if (!UnitText::isSendable(given))
        return CliFail(err, kExitUsage, UnitText::refusal(QStringLiteral("--password"), given));
    // Never cut: a shorter password would lock the unit, and the one given would not unlock it.
    if (given.size() > kPasswordLength)
        return CliFail(err, kExitUsage,
                       QStringLiteral("--password has %1 characters; the unit takes at most %2")
                           .arg(given.size())
                           .arg(kPasswordLength));
    const QString& password = given;
    return online(c, err, true, [&](OnlineSession& s) {
        LockProcedures procedures(s.session());
        bool done = false;
        s.run([&] {
            // Both calls are given the address along with the password.
            done = lock ? procedures.lock(level, password, c.address) : procedures.unlock(password, c.address);
        });
        // A failure is exit 1: with no message when interrupted, otherwise a message that depends
        // on whether this was a lock or an unlock.
        if (!done)
            return s.interrupted()
                       ? kExitFailure
                       : CliFail(
                             err, kExitFailure,
                             lock ? QStringLiteral("the unit did not confirm the lock")
                                  : QStringLiteral("the unit refused the unlock (wrong password?) or did not answer"));
        return c.result(out, {{QStringLiteral("command"), lock ? QStringLiteral("lock") : QStringLiteral("unlock")}});
    });
}

int runBanner(const QStringList& rest, QTextStream& out, QTextStream& err)
{
    Common c({});
    if (!c.parse(rest, 2, kBannerUsage))
        return CliFail(err, kExitUsage, c.options.error());
    // Both lines are checked in full before they are cut, so a bad character beyond the cut is
    // still refused.
    for (int i = 0; i < 2; ++i) {
        const QString& line = c.options.positional().at(i);
        if (!UnitText::isSendable(line))
            return CliFail(err, kExitUsage, UnitText::refusal(QStringLiteral("LINE%1").arg(i + 1), line));
    }
    // Longer lines are cut to kMaxLineLength without notice, unlike a password, which is refused.
    const QString line1 = c.options.positional().at(0).left(BannerSender::kMaxLineLength);
    const QString line2 = c.options.positional().at(1).left(BannerSender::kMaxLineLength);
    return online(c, err, true, [&](OnlineSession& s) {
        BannerSender banner(s.session());
        // Progress is reported through the session while the banner is sent, and the observer is
        // detached again before the sender goes away.
        banner.setObserver(&s.progress());
        s.run([&] { banner.send(line1, line2, c.address); });
        banner.setObserver(nullptr);
        // Nothing is awaited: the banner is sent, not confirmed.
        return c.result(out, {{QStringLiteral("command"), QStringLiteral("banner")},
                              {QStringLiteral("lines"), QJsonArray{line1, line2}}});
    });
}

} // namespace

int runOnlineCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // value(0) gives an empty word for an empty list, which is reported as unknown command "".
    const QString command = args.value(0);
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("search"))
        return runSearch(rest, out, err);
    if (command == QLatin1String("pull"))
        return runPull(rest, out, err);
    if (command == QLatin1String("push"))
        return runPush(rest, out, err);
    if (command == QLatin1String("programs"))
        return runPrograms(rest, out, err);
    if (command == QLatin1String("recall"))
        return runRecall(rest, out, err);
    if (command == QLatin1String("delete"))
        return runDelete(rest, out, err);
    if (command == QLatin1String("lock"))
        return runLock(rest, out, err, true);
    if (command == QLatin1String("unlock"))
        return runLock(rest, out, err, false);
    if (command == QLatin1String("banner"))
        return runBanner(rest, out, err);
    return CliFail(err, kExitUsage,
                   QStringLiteral("unknown command \"%1\" (tolvan16ctl --help lists the commands)").arg(command));
}

// %7 and %8, lock and unlock, share one description; the remaining lines describe options common
// to all these commands.
QString OnlineUsage()
{
    return QStringLiteral("  %1\n"
                          "      probe a quarter of the addresses; prints each address that answered (exit 1: none)\n"
                          "  %2\n"
                          "      connect, read the settings the unit runs and write them as a preset file\n"
                          "  %3\n"
                          "      store a preset file as program N (name: NAME, else the file's own); a preset of\n"
                          "      another configuration than the unit's is refused unless --force\n"
                          "  %4\n"
                          "      list programs 1..16: number, in-use / empty / no-answer, name (--json: the\n"
                          "      states \"in use\", \"empty\", \"no answer\"; the name, and as stored: storedName)\n"
                          "  %5\n"
                          "      make program N the running settings (about 12 s); an empty program is refused\n"
                          "  %6\n"
                          "      delete program N, or all programs\n"
                          "  %7\n"
                          "  %8\n"
                          "      lock or unlock the unit's front panel with a password of up to four characters\n"
                          "      (a longer one is refused, exit 2)\n"
                          "  %9\n"
                          "      write the two banner lines (20 characters each are sent)\n"
                          "  passwords and banner lines take printable ASCII only; any other character is\n"
                          "  refused (exit 2), never replaced.\n"
                          "  every command but search and pull first makes a quick connect; every one ends with\n"
                          "  a disconnect. --port defaults to TOLVAN16_PORT, else the port chosen in COM Setup\n"
                          "  (tolvan16ctl ports lists the ports); --address to TOLVAN16_ADDRESS, else 1.\n"
                          "  the unit's configuration is the one it says it is; a --model that disagrees with it\n"
                          "  stops the command before anything is written (exit 2).\n"
                          "  --json prints the result as one JSON object.\n")
        .arg(kSearchUsage, kPullUsage, kPushUsage, kProgramsUsage, kRecallUsage, kDeleteUsage, kLockUsage, kUnlockUsage,
             kBannerUsage);
}
