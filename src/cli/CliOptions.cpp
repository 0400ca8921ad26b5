/*
 * Implements CliOptions over QCommandLineParser. Every option any command knows is registered, so
 * values are split correctly. Each parsed name is then mapped to its long form and accepted only
 * when this command lists it or it is global. TOLVAN16_PORT and TOLVAN16_ADDRESS then fill options
 * the command takes but was not given. The validating accessors record a one-line message in
 * m_error on failure.
 */
#include "cli/CliOptions.h"

#include "model/PresetJson.h"

#include <QCommandLineParser>

CliOptions::CliOptions(QStringList valueOptions, QStringList flagOptions)
    : m_valueOptions(valueOptions.begin(), valueOptions.end()), m_flagOptions(flagOptions.begin(), flagOptions.end())
{
}

namespace {

// Every option some command takes, with its one-letter form. The parser needs them all to know
// which options take a value, also where it only looks for the command word.
struct KnownOption {
    const char* name;
    const char* letter; // empty: none
    bool takesValue;
};
constexpr KnownOption kKnownOptions[] = {
    {"port", "", true},     {"address", "", true}, {"model", "", true},    {"range", "", true},
    {"program", "", true},  {"name", "", true},    {"level", "", true},    {"password", "", true},
    {"output", "", true},   {"into", "", true},    {"programs", "", true}, {"trace", "", true},
    {"out", "o", true},     {"shadow", "", false}, {"json", "", false},    {"running", "", false},
    {"dry-run", "", false}, {"force", "", false},  {"strict", "", false},  {"verbose", "v", false},
    {"quiet", "q", false},  {"help", "h", false},  {"version", "", false}, {"exact", "", false},
};

// Matches the long name, or the one-letter form where the table has one. An empty letter never
// matches.
const KnownOption* findKnown(const QString& name)
{
    for (const KnownOption& k : kKnownOptions) {
        if (name == QLatin1String(k.name) || (*k.letter && name == QLatin1String(k.letter)))
            return &k;
    }
    return nullptr;
}

// For example, "o" becomes "-o" and "model" becomes "--model".
QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The option named between the quotes of one of the parser's messages ("Missing value after
// '--model'.").
QString quotedOption(const QString& message)
{
    const qsizetype first = message.indexOf(QLatin1Char('\''));
    const qsizetype last = message.lastIndexOf(QLatin1Char('\''));
    // For example, "Missing value after '--model'." gives "model", and '--model=x' gives "model".
    // A message without two quotes is used whole, less any leading dashes.
    QString name = first >= 0 && last > first ? message.mid(first + 1, last - first - 1) : message;
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    return eq >= 0 ? name.left(eq) : name;
}

void addKnownOptions(QCommandLineParser& parser)
{
    // "-qv" is read as -q -v. Options after FILE are still parsed as options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const KnownOption& k : kKnownOptions) {
        QStringList names{QLatin1String(k.name)};
        if (*k.letter)
            names << QLatin1String(k.letter);
        // A value name marks an option that takes a value. An empty one makes it a flag.
        parser.addOption(QCommandLineOption(names, QString(), k.takesValue ? QStringLiteral("value") : QString()));
    }
}

} // namespace

bool CliOptions::parse(const QStringList& args)
{
    // All results are cleared first, so a second parse keeps nothing from the first.
    m_values.clear();
    m_flags.clear();
    m_fromEnvironment.clear();
    m_positional.clear();
    m_error.clear();

    QCommandLineParser parser;
    addKnownOptions(parser);
    // QCommandLineParser takes the first argument as the program's name, so one is put in front.
    if (!parser.parse(QStringList{QStringLiteral("tolvan16ctl")} + args)) {
        const QStringList unknown = parser.unknownOptionNames();
        const QString text = parser.errorText();
        if (!unknown.isEmpty())
            m_error = QStringLiteral("unknown option %1").arg(dashed(unknown.first()));
        else if (text.startsWith(QLatin1String("Missing value")))
            m_error = QStringLiteral("option %1 needs a value").arg(dashed(quotedOption(text)));
        else if (text.startsWith(QLatin1String("Unexpected value")))
            m_error = QStringLiteral("option %1 takes no value").arg(dashed(quotedOption(text)));
        else
            m_error = text;
        return false;
    }
    // Names come back as typed, so "o" is mapped to "out" through the table before it is checked.
    for (const QString& given : parser.optionNames()) {
        const KnownOption* known = findKnown(given);
        const QString name = known ? QLatin1String(known->name) : given;
        const bool global = globalValueOptions().contains(name) || globalFlagOptions().contains(name);
        // A global name is always in the table, so `known` is not null here.
        if (m_valueOptions.contains(name) || (global && known->takesValue)) {
            m_values.insert(name, parser.value(name));
        } else if (m_flagOptions.contains(name) || global) {
            m_flags.insert(name);
        } else {
            m_error = QStringLiteral("unknown option %1").arg(dashed(given));
            return false;
        }
    }
    m_positional = parser.positionalArguments();
    for (const EnvironmentDefault& d : kEnvironmentDefaults) {
        const QString name = QLatin1String(d.option);
        const QString given = qEnvironmentVariable(d.variable);
        // The environment fills an option only when the command takes it, it was not given, and
        // the variable is not empty. m_fromEnvironment lets origin() name the variable.
        if (m_valueOptions.contains(name) && !m_values.contains(name) && !given.isEmpty()) {
            m_values.insert(name, given);
            m_fromEnvironment.insert(name);
        }
    }
    return true;
}

QString CliOptions::origin(const QString& name) const
{
    if (m_fromEnvironment.contains(name)) {
        for (const EnvironmentDefault& d : kEnvironmentDefaults)
            if (name == QLatin1String(d.option))
                return QLatin1String(d.variable);
    }
    return dashed(name);
}

CliOptions CliOptions::acceptingAll()
{
    QStringList values;
    QStringList flags;
    for (const KnownOption& k : kKnownOptions)
        (k.takesValue ? values : flags) << QLatin1String(k.name);
    return CliOptions(values, flags);
}

int CliOptions::commandIndex(const QStringList& args)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // "--" makes the next argument the command, or -1 when nothing follows.
        if (arg == QLatin1String("--"))
            return i + 1 < args.size() ? i + 1 : -1;
        if (arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-')))
            return i;
        // "--port=COM3" carries its own value, so the next argument is not skipped.
        if (arg.contains(QLatin1Char('=')))
            continue;
        // "--name VALUE", "-o VALUE", and "-qo VALUE" (the last letter takes the value).
        const QString name = arg.startsWith(QLatin1String("--")) ? arg.mid(2) : arg.right(1);
        const KnownOption* known = findKnown(name);
        // For example, ["--port", "COM3", "backup", "f"] skips "COM3" and returns 2. An unknown
        // option is passed over without skipping anything.
        if (known && known->takesValue)
            ++i;
    }
    return -1;
}

bool CliOptions::isSet(const QString& name) const
{
    return m_values.contains(name) || m_flags.contains(name);
}

QString CliOptions::value(const QString& name) const
{
    // Returns an empty string when the option is absent.
    return m_values.value(name);
}

bool CliOptions::integer(const QString& name, int low, int high, int& out)
{
    if (!m_values.contains(name))
        return true;
    bool ok = false;
    // Base 10 with surrounding blanks trimmed: " 7" gives 7, while "0x10" and "7a" fail.
    const int v = m_values.value(name).trimmed().toInt(&ok, 10);
    if (!ok || v < low || v > high) {
        m_error = QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"")
                      .arg(origin(name))
                      .arg(low)
                      .arg(high)
                      .arg(m_values.value(name));
        return false;
    }
    out = v;
    return true;
}

bool CliOptions::deviceModel(DeviceModel& out)
{
    const QString name = QStringLiteral("model");
    if (!m_values.contains(name)) {
        // Code 11 is the default when --model is absent.
        out = DeviceModel::fromCode(11);
        return true;
    }
    const std::optional<int> code = modelCodeFromText(m_values.value(name));
    if (!code) {
        m_error = QStringLiteral("--model must be one of 4x4 4x8 4x16 8x4 8x8 8x16 16x4 16x8 16x16 or a code "
                                 "3..11, not \"%1\"")
                      .arg(m_values.value(name));
        return false;
    }
    out = DeviceModel::fromCode(*code);
    return true;
}

bool CliOptions::expectPositional(int count, const QString& usage)
{
    if (m_positional.size() == count)
        return true;
    // The message is the usage line alone, whichever count was wrong.
    m_error = QStringLiteral("usage: %1").arg(usage);
    return false;
}

std::optional<int> CliOptions::modelCodeFromText(const QString& text)
{
    return ConfigurationCodeFromText(text);
}

QString CliOptions::modelText(int code)
{
    return ConfigurationCodeText(code);
}

QList<std::pair<int, int>> CliOptions::addressSpans(const QString& text, QString* error)
{
    QList<std::pair<int, int>> spans;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        bool okFirst = false;
        bool okLast = false;
        const int first = ends.value(0).toInt(&okFirst);
        const int last = ends.size() == 2 ? ends.value(1).toInt(&okLast) : first;
        // For example, "1-64,200-255" gives {1,64} and {200,255}, and "7" gives {7,7}. "64-1",
        // "1-2-3", "0-5", an empty part and "-5" (which splits into "" and "5") are all refused.
        // Overlapping spans are kept as given.
        if (ends.size() > 2 || !okFirst || (ends.size() == 2 && !okLast) || first < 1 || last > 255 || first > last) {
            if (error)
                *error =
                    QStringLiteral("bad range %1 (addresses A-B within 1..255, a list such as 1-64,200-255)").arg(part);
            return {};
        }
        spans.append({first, last});
    }
    return spans;
}
