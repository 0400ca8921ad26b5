#include "server/ServerConfig.h"

#include "model/PresetJson.h"
#include "server/PasswordHash.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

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
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                *error = QStringLiteral("%1: a group must be written [NAME]").arg(where);
                return false;
            }
            group = line.mid(1, line.size() - 2).trimmed();
            if (group != QLatin1String("server") && group != QLatin1String("users")) {
                *error = QStringLiteral("%1: unknown group [%2] (there are [server] and [users])").arg(where, group);
                return false;
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || group.isEmpty()) {
            *error = QStringLiteral("%1: expected KEY=VALUE inside [server] or [users]").arg(where);
            return false;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        QString why;
        bool ok = true;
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
    return true;
}
