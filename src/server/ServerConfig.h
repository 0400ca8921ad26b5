#pragma once
#include "server/AccessControl.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

// What tolvan16d runs with: the command line over the configuration file (an INI file).
//
//   [server]
//   port=/dev/ttyUSB0            the line: a device path or tcp://HOST:PORT
//   model=16x16                  the units' configuration: 4x4 .. 16x16, or the code 3..11
//   address=1,5,7                the units to serve, or "all" (the line is searched once)
//   listen=127.0.0.1:8016        HOST:PORT to listen on ([::1]:8016 for IPv6)
//   tls-cert=/etc/tolvan16d/cert.pem
//   tls-key=/etc/tolvan16d/key.pem
//   allow-origin=https://panel.example.org   a web origin that may call the API (CORS)
//   token-lifetime=43200         seconds a login token lasts
//   status-interval=2            seconds between two status reads of a unit (1 at least)
//   stalled-client=30            seconds a WebSocket client may leave its messages unread
//   [users]
//   anna=installer:$argon2id$...  NAME=ROLE:HASH, ROLE operator or installer
//   [zones]
//   1.3=Terrace                  the name the web remote shows for unit 1's output 3
//   [osc]                        OSC over UDP, off without this group
//   listen=9000                  PORT, or HOST:PORT (every address by default)
//   allow=192.168.1.20,10.0.7.0/24   the clients taken (addresses or subnets); they act as operators
//   installers=192.168.1.20      of those, the ones that act as installers
//   [mqtt]                       MQTT, off without this group
//   host=broker.example.org      the broker
//   port=1883                    (8883 with TLS)
//   user=tolvan16d               the broker's user and password, when it asks for them
//   password=...
//   tls=off                      off, on (the system's certificate authorities) or a CA file (PEM)
//   site=hall                    this server's part of the topics: tolvan16/SITE/UNIT/...
//   role=operator                what commands from the broker may do
//   discovery=homeassistant      the discovery prefix, or off
//
// Lines starting with # or ; are comments. Every key is checked: an unknown key, a bad value or a
// user line that is not ROLE:HASH stops the start with a message naming the line.
struct ServerConfig {
    using Subnet = std::pair<QHostAddress, int>;
    struct Osc {
        bool enabled = false;
        QHostAddress address{QHostAddress::Any};
        quint16 port = 0;
        QList<Subnet> allow;
        QList<Subnet> installers;
    };
    struct Mqtt {
        bool enabled = false;
        QString host;
        quint16 port = 0; // 0: 1883, or 8883 with TLS
        QString user;
        QString password;
        bool tls = false;
        QString caFile; // empty with tls: the system's authorities
        QString site;
        Role role = Role::Operator;
        QString discoveryPrefix = QStringLiteral("homeassistant"); // empty: no discovery
        quint16 effectivePort() const { return port != 0 ? port : tls ? 8883 : 1883; }
    };

    QString port;
    int modelCode = 11;
    bool searchAll = false;
    QList<int> addresses{1};
    QHostAddress listenAddress{QHostAddress::LocalHost};
    quint16 listenPort = 8016;
    QString tlsCert;
    QString tlsKey;
    QStringList allowOrigins;
    int tokenSeconds = 12 * 3600;
    int statusIntervalSeconds = 2;
    int stalledClientSeconds = 30;
    std::vector<AccessControl::User> users;
    // Zone names by unit and output.
    std::map<std::pair<int, int>, QString> zones;
    Osc osc;
    Mqtt mqtt;

    // Reads the file into this configuration; false with `error` (file and line named).
    bool readFile(const QString& path, QString* error);
    // The parsers the file and the command line share; false with `error`.
    static bool parseModel(const QString& text, int* code, QString* error);
    static bool parseAddresses(const QString& text, QList<int>* addresses, bool* all, QString* error);
    static bool parseListen(const QString& text, QHostAddress* address, quint16* port, QString* error);
    // A list of addresses and subnets (192.168.1.20, 10.0.7.0/24, ::1); false with `error`.
    static bool parseSubnets(const QString& text, QList<Subnet>* subnets, QString* error);

    // The name of a zone (an output) as the remotes show it: the configured one, or "Output 3".
    QString zoneName(int unit, int output) const;

    // Whether the listen address is a loopback address (open access is allowed only there).
    bool listensOnLoopback() const { return listenAddress.isLoopback(); }

private:
    bool readZone(const QString& key, const QString& value, QString* why);
    bool readOsc(const QString& key, const QString& value, QString* why);
    bool readMqtt(const QString& key, const QString& value, QString* why);
};
