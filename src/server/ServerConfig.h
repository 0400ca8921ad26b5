#pragma once
#include "server/AccessControl.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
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
//
// Lines starting with # or ; are comments. Every key is checked: an unknown key, a bad value or a
// user line that is not ROLE:HASH stops the start with a message naming the line.
struct ServerConfig {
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

    // Reads the file into this configuration; false with `error` (file and line named).
    bool readFile(const QString& path, QString* error);
    // The parsers the file and the command line share; false with `error`.
    static bool parseModel(const QString& text, int* code, QString* error);
    static bool parseAddresses(const QString& text, QList<int>* addresses, bool* all, QString* error);
    static bool parseListen(const QString& text, QHostAddress* address, quint16* port, QString* error);

    // Whether the listen address is a loopback address (open access is allowed only there).
    bool listensOnLoopback() const { return listenAddress.isLoopback(); }
};
