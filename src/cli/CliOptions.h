#pragma once
#include "model/DeviceModel.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The port a command uses: as given, and where it was given ("--port", or the environment variable
// TOLVAN16_PORT); an empty name stands for the port chosen in the designer's COM Setup.
struct PortChoice {
    QString name;
    QString from = QStringLiteral("--port");

    PortChoice() = default;
    PortChoice(QString given) : name(std::move(given)) {} // NOLINT: a plain --port value
    PortChoice(QString given, QString source) : name(std::move(given)), from(std::move(source)) {}
};

// Command-line options of one tolvan16ctl command, read with QCommandLineParser: "--name value",
// "--name=value", "--flag" and the one-letter forms ("-o FILE", "-q", "-v"), before or after the
// positional arguments; "--" ends the options, and "-" alone is a positional argument (standard
// input or output). Each command names the options it takes, so an option another command uses is
// refused as unknown; the global ones (--trace, --verbose, --quiet) are taken by every command.
// Validating accessors for the options shared by the commands: --model (configuration), --port
// (serial device), --address (unit 1..255). Every failure leaves a one-line message in error().
// The environment gives defaults below the options: TOLVAN16_PORT for --port and TOLVAN16_ADDRESS
// for --address, taken by the commands that take the option when it is not given (a message about
// such a value names the variable).
class CliOptions {
public:
    CliOptions(QStringList valueOptions, QStringList flagOptions = {});

    // args: everything but the command word. False with error() set on an unknown option or an
    // option value that is missing.
    bool parse(const QStringList& args);

    // Where the command word stands in a whole command line (the program's name left out): the
    // first argument that is neither an option nor the value of one. -1 when there is none.
    static int commandIndex(const QStringList& args);
    // Options every command takes, whatever it is: --trace FILE, -v/--verbose, -q/--quiet.
    static QStringList globalValueOptions() { return {QStringLiteral("trace")}; }
    static QStringList globalFlagOptions() { return {QStringLiteral("verbose"), QStringLiteral("quiet")}; }
    // Options that accept every option any command takes (to read the global ones before the
    // command is known).
    static CliOptions acceptingAll();

    const QString& error() const { return m_error; }
    const QStringList& positional() const { return m_positional; }
    bool isSet(const QString& name) const;
    QString value(const QString& name) const;
    // How a message names where option `name` came from: "--address", or "TOLVAN16_ADDRESS" when
    // the environment gave it.
    QString origin(const QString& name) const;
    // The option and the environment variable that gives its default.
    struct EnvironmentDefault {
        const char* option;
        const char* variable;
    };
    static constexpr EnvironmentDefault kEnvironmentDefaults[] = {{"port", "TOLVAN16_PORT"},
                                                                  {"address", "TOLVAN16_ADDRESS"}};

    // A whole number option within low..high; false with error() set when it is given but is not
    // one. Absent: out keeps its value and true is returned.
    bool integer(const QString& name, int low, int high, int& out);
    // --model: "4x4" .. "16x16" (also written with "*") or the code 3..11; 16x16 when absent.
    bool deviceModel(DeviceModel& out);
    // --address 1..255; absent: out unchanged.
    bool address(int& out) { return integer(QStringLiteral("address"), 1, 255, out); }
    // --port (or TOLVAN16_PORT): a device path, "COM"n or tcp://HOST:PORT, passed on as given; an
    // empty name when absent.
    PortChoice port() const { return PortChoice(value(QStringLiteral("port")), origin(QStringLiteral("port"))); }

    // Exactly `count` positional arguments, else false with error() naming `usage`.
    bool expectPositional(int count, const QString& usage);

    void setError(const QString& message) { m_error = message; }

    static std::optional<int> modelCodeFromText(const QString& text);
    // "A-B,C,D-E": spans of addresses 1..255, in the order given. Empty with `error` set when any
    // part is not one.
    static QList<std::pair<int, int>> addressSpans(const QString& text, QString* error);
    // "4*4" .. "16*16" for codes 3..11, empty otherwise.
    static QString modelText(int code);

private:
    QSet<QString> m_valueOptions;
    QSet<QString> m_flagOptions;
    QHash<QString, QString> m_values;
    QSet<QString> m_flags;
    QSet<QString> m_fromEnvironment;
    QStringList m_positional;
    QString m_error;
};
