/*
 * Implements the ports command: it recognises the command word, gives its usage text, and lists
 * the ports ListPresentPorts finds for the loaded settings, either as plain text lines or as one
 * compact JSON object.
 */
#include "cli/PortsCommand.h"

#include "cli/CliExit.h"
#include "cli/CliOptions.h"
#include "link/PortList.h"
#include "link/PortSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Shared by the usage text and the option error, so both show the same syntax.
const QString kPortsUsage = QStringLiteral("tolvan16ctl ports [--json]");
} // namespace

bool IsPortsCommand(const QString& command)
{
    return command == QLatin1String("ports");
}

QString PortsUsage()
{
    return QStringLiteral("  %1\n"
                          "      list the serial ports as COM Setup offers them, one a line: the name --port\n"
                          "      takes (COMn, or a device path), then what the system says of the device\n"
                          "      (--json: also each one's device path, and which one COM Setup chose)\n")
        .arg(kPortsUsage);
}

int RunPortsCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    CliOptions options({}, {QStringLiteral("json")});
    // args[0] is the command word, so only what follows is parsed; json is the only flag and
    // expectPositional(0) rejects any positional argument.
    if (!options.parse(args.mid(1)) || !options.expectPositional(0, kPortsUsage))
        return CliFail(err, kExitUsage, options.error());
    PortSettings ports;
    ports.load();
    // Compared with each listed name to mark the port the settings select; it may match none of
    // them.
    const QString chosen = ports.currentName();
    const QList<ListedPort> listed = ListPresentPorts(ports);
    if (options.isSet(QStringLiteral("json"))) {
        QJsonArray list;
        for (const ListedPort& p : listed) {
            QJsonObject o{{QStringLiteral("name"), p.name()},
                          {QStringLiteral("path"), p.path},
                          {QStringLiteral("text"), p.text()},
                          {QStringLiteral("chosen"), p.name() == chosen}};
            // A port without a positive number gets JSON null; an empty description or
            // manufacturer is left out entirely.
            o.insert(QStringLiteral("number"), p.number > 0 ? QJsonValue(p.number) : QJsonValue());
            if (!p.description.isEmpty())
                o.insert(QStringLiteral("description"), p.description);
            if (!p.manufacturer.isEmpty())
                o.insert(QStringLiteral("manufacturer"), p.manufacturer);
            list.append(o);
        }
        // The whole list is written as one line, with the chosen name repeated at the top level.
        out << QJsonDocument(QJsonObject{{QStringLiteral("ports"), list}, {QStringLiteral("chosen"), chosen}})
                   .toJson(QJsonDocument::Compact)
            << '\n';
        return kExitOk;
    }
    for (const ListedPort& p : listed)
        out << p.text() << '\n';
    return kExitOk;
}
