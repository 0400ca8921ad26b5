/*
 * Reads the server's configuration file into ServerConfig's fields and parses the values it holds.
 * readFile walks the file line by line, keeps the current [group] and hands each KEY=VALUE to that
 * group's reader (users inline, readZone, readOsc, readMqtt) or, in [server], to the branch for
 * that key. The first bad line stops the read with an error naming the path and line number. The
 * parse helpers each check one kind of value (model, unit addresses, listen address, subnets) and
 * report a problem through the error string. After the last line, OSC and MQTT are checked for the
 * keys they cannot do without.
 */
#include "server/ServerConfig.h"

#include "model/PresetJson.h"
#include "server/PasswordHash.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

// ConfigurationCodeFromText decides which texts are accepted; code is written only on success, and
// the error quotes the text given.
bool ServerConfig::parseModel(const QString& text, int* code, QString* error)
{
    if (const std::optional<int> named = ConfigurationCodeFromText(text)) {
        *code = *named;
        return true;
    }
    *error = QStringLiteral("model must be one of 4x4 4x8 4x16 8x4 8x8 8x16 16x4 16x8 16x16 or a code 3..11, not "
                            "\"%1\"")
                 .arg(text);
    return false;
}

// After trimming, all sets the flag and empties the list. Otherwise each comma part must be an
// integer 1..255; duplicates are dropped keeping first order, so 5, 1,5 gives [5, 1]. An empty
// part, as in a trailing comma, fails, and outputs are written only on success.
bool ServerConfig::parseAddresses(const QString& text, QList<int>* addresses, bool* all, QString* error)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("all")) {
        *all = true;
        addresses->clear();
        return true;
    }
    QList<int> list;
    for (const QString& part : t.split(QLatin1Char(','))) {
        bool ok = false;
        const int a = part.trimmed().toInt(&ok);
        if (!ok || a < 1 || a > 255) {
            *error =
                QStringLiteral("address must be a list of unit addresses 1..255 (1,5,7) or all, not \"%1\"").arg(text);
            return false;
        }
        if (!list.contains(a))
            list << a;
    }
    *all = false;
    *addresses = list;
    return true;
}

// Splits at the last colon so an IPv6 host keeps its own colons: [::1]:8016 gives host [::1],
// stripped to ::1, and port 8016. Text without a colon, or with it first, leaves ok false and
// fails. The port check allows 0.
bool ServerConfig::parseListen(const QString& text, QHostAddress* address, quint16* port, QString* error)
{
    const QString t = text.trimmed();
    const qsizetype colon = t.lastIndexOf(QLatin1Char(':'));
    QString host = colon > 0 ? t.left(colon) : QString();
    bool ok = false;
    const int p = colon > 0 ? t.mid(colon + 1).toInt(&ok) : 0;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QHostAddress a;
    // localhost maps to the loopback address; any other named host must parse as an IP address,
    // since a host name leaves the address null and fails.
    if (host == QLatin1String("localhost"))
        a = QHostAddress(QHostAddress::LocalHost);
    else if (host == QLatin1String("*") || host.isEmpty())
        a = QHostAddress();
    else
        a = QHostAddress(host);
    if (!ok || p < 0 || p > 65535 || a.isNull()) {
        *error =
            QStringLiteral("listen must be HOST:PORT with an IP address (127.0.0.1:8016, [::1]:8016, 0.0.0.0:8016), "
                           "not \"%1\"")
                .arg(text);
        return false;
    }
    *address = a;
    *port = quint16(p);
    return true;
}

// Fields are set as lines are read, so a read that fails part way leaves the earlier lines' values
// in place. A file over 1 MiB is refused before it is read.
bool ServerConfig::readFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > 1024 * 1024) {
        *error = QStringLiteral("%1: longer than 1 MiB; not a configuration file").arg(path);
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    QString group;
    int number = 0;
    for (QByteArray raw : lines) {
        ++number;
        const QString where = QStringLiteral("%1 line %2").arg(path).arg(number);
        // A trailing carriage return is dropped so files with CRLF line ends read the same; blank
        // lines and lines starting with # or ; are skipped after trimming.
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        // The name between brackets is trimmed, so [ osc ] is [osc]. A group may appear more than
        // once and its keys simply continue. Entering [osc] or [mqtt] enables that service even
        // before any of its keys.
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                *error = QStringLiteral("%1: a group must be written [NAME]").arg(where);
                return false;
            }
            group = line.mid(1, line.size() - 2).trimmed();
            static const QStringList groups{QStringLiteral("server"), QStringLiteral("users"), QStringLiteral("zones"),
                                            QStringLiteral("osc"), QStringLiteral("mqtt")};
            if (!groups.contains(group)) {
                *error = QStringLiteral("%1: unknown group [%2] (there are [server], [users], [zones], [osc] and "
                                        "[mqtt])")
                             .arg(where, group);
                return false;
            }
            if (group == QLatin1String("osc"))
                osc.enabled = true;
            if (group == QLatin1String("mqtt"))
                mqtt.enabled = true;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 rejects both a line without = and one with an empty key; a key before any group
        // header is rejected too.
        if (eq <= 0 || group.isEmpty()) {
            *error = QStringLiteral("%1: expected KEY=VALUE inside a group such as [server]").arg(where);
            return false;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        QString why;
        bool ok = true;
        // The value is ROLE:HASH split at the first colon; without a colon the role is None and
        // the line fails. The name is checked first, then role and hash, then duplicates, and a
        // user is added only when all pass.
        if (group == QLatin1String("users")) {
            const qsizetype colon = value.indexOf(QLatin1Char(':'));
            const Role role = colon > 0 ? RoleFromName(value.left(colon)) : Role::None;
            const QByteArray hash = value.mid(colon + 1).toUtf8();
            static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
            if (!name.match(key).hasMatch())
                why = QStringLiteral("a user name is 1..64 letters, digits, '.', '_' or '-'");
            else if (role == Role::None || !PasswordHash::looksValid(hash))
                why = QStringLiteral("a user is NAME=ROLE:HASH with ROLE operator or installer and HASH from "
                                     "tolvan16d --hash-password");
            if (why.isEmpty()) {
                for (const auto& u : users)
                    if (u.name == key)
                        why = QStringLiteral("the user %1 is listed twice").arg(key);
            }
            if (why.isEmpty())
                users.push_back({key, role, hash});
            ok = why.isEmpty();
        } else if (group == QLatin1String("zones")) {
            ok = readZone(key, value, &why);
        } else if (group == QLatin1String("osc")) {
            ok = readOsc(key, value, &why);
        } else if (group == QLatin1String("mqtt")) {
            ok = readMqtt(key, value, &why);
        } else if (key == QLatin1String("port")) {
            port = value;
        } else if (key == QLatin1String("model")) {
            ok = parseModel(value, &modelCode, &why);
        } else if (key == QLatin1String("address")) {
            ok = parseAddresses(value, &addresses, &searchAll, &why);
        } else if (key == QLatin1String("listen")) {
            ok = parseListen(value, &listenAddress, &listenPort, &why);
        } else if (key == QLatin1String("tls-cert")) {
            tlsCert = value;
        } else if (key == QLatin1String("tls-key")) {
            tlsKey = value;
        } else if (key == QLatin1String("allow-origin")) {
            const QUrl url(value);
            ok = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
                 !url.host().isEmpty() && url.path().isEmpty();
            if (ok)
                allowOrigins << value;
            else
                why = QStringLiteral("allow-origin must be an origin such as https://panel.example.org");
        } else if (key == QLatin1String("token-lifetime") || key == QLatin1String("status-interval") ||
                   key == QLatin1String("stalled-client")) {
            // Each of these is 1..2592000 seconds, thirty days; a value outside that range or not
            // a number fails.
            const int n = value.toInt(&ok);
            ok = ok && n >= 1 && n <= 30 * 24 * 3600;
            if (!ok)
                why = QStringLiteral("%1 must be a number of seconds").arg(key);
            else if (key == QLatin1String("token-lifetime"))
                tokenSeconds = n;
            else if (key == QLatin1String("status-interval"))
                statusIntervalSeconds = n;
            else
                stalledClientSeconds = n;
        } else {
            ok = false;
            why = QStringLiteral("unknown key %1 in [server]").arg(key);
        }
        if (!ok) {
            *error = QStringLiteral("%1: %2").arg(where, why);
            return false;
        }
    }
    // Checked only after the last line because a group's keys may be spread over several sections;
    // OSC needs a port and at least one allowed subnet, MQTT a host and a site.
    if (osc.enabled && osc.port == 0) {
        *error = QStringLiteral("%1: [osc] needs listen=PORT").arg(path);
        return false;
    }
    if (osc.enabled && osc.allow.isEmpty()) {
        *error = QStringLiteral("%1: [osc] needs allow=ADDRESS,... (OSC has no login: only the clients listed are "
                                "taken)")
                     .arg(path);
        return false;
    }
    if (mqtt.enabled && (mqtt.host.isEmpty() || mqtt.site.isEmpty())) {
        *error = QStringLiteral("%1: [mqtt] needs host= (the broker) and site= (this server's part of the topics)")
                     .arg(path);
        return false;
    }
    return true;
}

// Falls back like the zones in the unit JSON: output 3 with no zone set reads Output 3.
QString ServerConfig::zoneName(int unit, int output) const
{
    const auto it = zones.find({unit, output});
    return it != zones.end() ? it->second : QStringLiteral("Output %1").arg(output);
}

// Empty parts are skipped, but a text with no parts at all fails. A part with / is parsed as a
// subnet; a bare address becomes a one-host subnet, prefix 32 for IPv4 or 128 for IPv6. subnets is
// written only on success.
bool ServerConfig::parseSubnets(const QString& text, QList<Subnet>* subnets, QString* error)
{
    QList<Subnet> list;
    for (const QString& raw : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString part = raw.trimmed();
        Subnet subnet = QHostAddress::parseSubnet(part);
        if (!part.contains(QLatin1Char('/'))) {
            const QHostAddress a(part);
            subnet = {a, a.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        }
        // A failed subnet parse or a bare text that is no address leaves a null address, so either
        // is reported here.
        if (subnet.first.isNull() || subnet.second < 0) {
            *error = QStringLiteral("\"%1\" is not an IP address or a subnet such as 192.168.1.0/24").arg(part);
            return false;
        }
        list << subnet;
    }
    if (list.isEmpty()) {
        *error = QStringLiteral("the list of addresses is empty");
        return false;
    }
    *subnets = list;
    return true;
}

// The key is UNIT.OUTPUT with one to three and one to two digits; 12.3 gives unit 12, output 3,
// while 0.3 or 1.17 fail the range check and 1.3.4 the shape. A later line for the same zone
// replaces the earlier name.
bool ServerConfig::readZone(const QString& key, const QString& value, QString* why)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,3})\\.(\\d{1,2})$"));
    const QRegularExpressionMatch m = shape.match(key);
    const int unit = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int output = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (unit < 1 || unit > 255 || output < 1 || output > 16) {
        *why = QStringLiteral("a zone is UNIT.OUTPUT=NAME, such as 1.3=Terrace (unit 1..255, output 1..16)");
        return false;
    }
    // 1..64 characters counted as QString units, each of them printable.
    bool printable = !value.isEmpty() && value.size() <= 64;
    for (const QChar c : value)
        printable = printable && c.isPrint();
    if (!printable) {
        *why = QStringLiteral("a zone name is 1..64 printable characters");
        return false;
    }
    zones[{unit, output}] = value;
    return true;
}

bool ServerConfig::readOsc(const QString& key, const QString& value, QString* why)
{
    // A bare number listens on every interface at that port, 1..65535; anything else goes through
    // parseListen and must name a non-zero port.
    if (key == QLatin1String("listen")) {
        bool number = false;
        const int p = value.toInt(&number);
        if (number) {
            if (p < 1 || p > 65535) {
                *why = QStringLiteral("listen must be a UDP port 1..65535 or HOST:PORT");
                return false;
            }
            osc.address = QHostAddress(QHostAddress::Any);
            osc.port = quint16(p);
            return true;
        }
        return parseListen(value, &osc.address, &osc.port, why) && osc.port != 0;
    }
    if (key == QLatin1String("allow"))
        return parseSubnets(value, &osc.allow, why);
    if (key == QLatin1String("installers"))
        return parseSubnets(value, &osc.installers, why);
    *why = QStringLiteral("unknown key %1 in [osc] (there are listen, allow and installers)").arg(key);
    return false;
}

bool ServerConfig::readMqtt(const QString& key, const QString& value, QString* why)
{
    // What goes into a topic must not change the topic's levels or match as a wildcard.
    static const QRegularExpression topicWord(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    // host is stored before it is checked; it must be 1..253 characters with no space.
    if (key == QLatin1String("host")) {
        mqtt.host = value;
        if (value.isEmpty() || value.size() > 253 || value.contains(QLatin1Char(' '))) {
            *why = QStringLiteral("host must be the broker's name or address");
            return false;
        }
    } else if (key == QLatin1String("port")) {
        bool ok = false;
        const int p = value.toInt(&ok);
        if (!ok || p < 1 || p > 65535) {
            *why = QStringLiteral("port must be a TCP port 1..65535");
            return false;
        }
        mqtt.port = quint16(p);
    } else if (key == QLatin1String("user")) {
        mqtt.user = value;
    } else if (key == QLatin1String("password")) {
        mqtt.password = value;
    } else if (key == QLatin1String("tls")) {
        // off disables TLS; on enables it with no CA file; any other value enables it and names a
        // CA certificate file that must exist.
        mqtt.tls = value != QLatin1String("off");
        mqtt.caFile = value == QLatin1String("on") || value == QLatin1String("off") ? QString() : value;
        if (!mqtt.caFile.isEmpty() && !QFile::exists(mqtt.caFile)) {
            *why = QStringLiteral("tls must be off, on, or a CA certificate file (PEM); %1 does not exist")
                       .arg(mqtt.caFile);
            return false;
        }
    } else if (key == QLatin1String("site")) {
        mqtt.site = value;
        // site and a discovery prefix both go into topics, so both must match the topic word
        // pattern above.
        if (!topicWord.match(value).hasMatch()) {
            *why = QStringLiteral("site must be 1..32 letters, digits, '_' or '-' (it is part of every topic)");
            return false;
        }
    } else if (key == QLatin1String("role")) {
        mqtt.role = RoleFromName(value);
        if (mqtt.role == Role::None) {
            *why = QStringLiteral("role must be operator or installer");
            return false;
        }
    } else if (key == QLatin1String("discovery")) {
        // off turns discovery off by clearing the prefix.
        mqtt.discoveryPrefix = value == QLatin1String("off") ? QString() : value;
        if (!mqtt.discoveryPrefix.isEmpty() && !topicWord.match(value).hasMatch()) {
            *why = QStringLiteral("discovery must be off or a topic prefix of letters, digits, '_' or '-'");
            return false;
        }
    } else {
        *why = QStringLiteral("unknown key %1 in [mqtt] (there are host, port, user, password, tls, site, role and "
                              "discovery)")
                   .arg(key);
        return false;
    }
    return true;
}
