#pragma once
#include "platform/SettingsStore.h"

#include <QList>
#include <QMap>
#include <QString>

class Session;

// The one serial port's number (1..120, shown as "COM" + n) and where it lives on this machine.
//
// Stored through the SettingsStore, group "PATH", integer "RS232" (the store falls back to the
// machine-wide file when the user's cannot be written). Tests point QSettings at their own folder
// (QSettings::setPath / XDG_CONFIG_HOME) before creating this.
//
// COM number -> device path, first match wins:
//   1. a port registered at run time with registerVirtualPort (the designer's virtual unit);
//   2. an override in the settings: group "PORTMAP", key "COM<n>", string value = any path;
//   3. on Windows "COM<n>" itself; on Linux the fixed table
//        COM1..COM32   -> /dev/ttyS0   .. /dev/ttyS31    (on-board serial ports)
//        COM33..COM64  -> /dev/ttyUSB0 .. /dev/ttyUSB31  (USB-serial adapters)
//        COM65..COM96  -> /dev/ttyACM0 .. /dev/ttyACM31  (USB modem-class devices)
//        COM97..COM120 -> no device (free for overrides and virtual ports).
// A one-run path (tolvan16ctl --port PATH, the designer's --port) replaces the mapped path of the
// current number without touching the stored number, until a port is chosen in COM Setup.
//
// Instead of a COM number the line may be a device path chosen in COM Setup (a port the system
// lists outside the COM table, or one typed in), or a network port: a raw TCP connection to a
// serial device server, "tcp://HOST:PORT". Which one is used is stored beside the number
// ("PATH"/"Line": "COM", "DEVICE" or "NETWORK"; "PATH"/"Device"; "NETWORK"/"Host" and "Port"), and the
// host and port stay remembered while a serial port is used.
//
// GUI thread only. Changing the number never opens the port: the next reopenPort() does.
class PortSettings {
public:
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 120;

    PortSettings() = default;

    // What the line is: a COM number, a device path or a network port.
    enum class Line { ComNumber, DevicePath, Network };
    Line line() const { return m_line; }

    int portNumber() const { return m_port; }
    // Any value; the stored number is its low byte (0..255) like the registry value it mirrors.
    // The line becomes that COM number.
    void setPortNumber(int n)
    {
        m_port = n;
        m_line = Line::ComNumber;
    }
    // The line becomes a device path (the COM number stays stored for a return to it).
    void setDevicePath(const QString& path);
    QString chosenDevicePath() const { return m_device; }
    // The line becomes the network port HOST:PORT.
    void setNetwork(const QString& host, quint16 port);
    QString networkHost() const { return m_host; }
    quint16 networkPort() const { return m_networkPort; }

    // The name of what the next reopenPort() opens, as the operator knows it: "COM3", a device
    // path, or "tcp://HOST:PORT".
    QString currentName() const;

    // LoadPortSetting: reads "RS232" (1 when missing or unreadable), keeps its low byte; also reads
    // the stored COM -> path overrides.
    void load();
    // SavePortSetting: writes the current number as "RS232" (0..255); failures are ignored.
    void save();

    // The device path of COM number n by the rules above; empty when n maps to nothing.
    QString devicePath(int n) const;
    // The path the next reopenPort() opens: the one-run path if set, else devicePath(portNumber()).
    QString currentDevicePath() const;
    // Empty: none (a port chosen in COM Setup drops it).
    void setOneRunPath(const QString& path) { m_oneRunPath = path; }
    QString oneRunPath() const { return m_oneRunPath; }

    // Makes COM number n stand for `path` for this run (not stored); an empty path removes it.
    // Registered ports win over stored overrides and the table.
    void registerVirtualPort(int n, const QString& path);
    // Stores an override COM n -> path in the settings ("PORTMAP"/"COM<n>"); empty removes it.
    void setStoredOverride(int n, const QString& path);

    // Presence test: the mapped device can be opened for reading and writing, or fails only because
    // someone else holds it. Numbers outside 1..120 and unmapped numbers are absent.
    bool isPresent(int n) const;

    // ReopenPort: closes the session's port, waits `waitMs` (PumpWait; may throw ProcedureAborted),
    // sets the port name from currentDevicePath() and opens it, waiting for the result with the
    // pump (a network port's connection takes up to 3 s). Returns whether it opened; the link
    // procedures that "ignore failures" simply drop the result.
    bool reopenPort(Session& session, int waitMs = 300) const;

    // A serial port the system lists, with the COM number that stands for it (0: none).
    struct SystemPort {
        int number = 0;
        QString path;
        QString name;
        QString description;
        QString manufacturer;
    };
    QList<SystemPort> systemPorts() const;

    // The port error box's text for what was just opened: the same words as openErrorText(n)
    // naming the network port or the device path chosen in COM Setup; openErrorText(n) of the
    // current number otherwise (also for a one-run device path).
    QString currentOpenErrorText() const;

    // "COM" + n.
    static QString portName(int n);
    // The port error box's text: "COM<n> connection failed.\r\rPlease select another COM port."
    static QString openErrorText(int n);
    static QString openErrorTitle() { return QStringLiteral("Open COM error"); }

private:
    SettingsStore m_store;
    int m_port = 1;
    Line m_line = Line::ComNumber;
    QString m_device;
    QString m_host;
    quint16 m_networkPort = 4001;
    QString m_oneRunPath;
    QMap<int, QString> m_virtualPorts;
    QMap<int, QString> m_overrides;
};
