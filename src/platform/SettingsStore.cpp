/*
 * Persists settings as ini files under one organisation name, opening a fresh QSettings on every
 * call. Reads go through readString() in the user scope, which falls back to the machine-wide
 * file; writeInt(), writeString() and remove() all go through write(), which tries the user file
 * and then the machine-wide file and stops at the first whose sync reports no error.
 */
#include "platform/SettingsStore.h"

#include "platform/PlatformLogging.h"
#include <QSettings>
#include <QVariant>

SettingsStore::SettingsStore(QString organisation) : m_organisation(std::move(organisation)) {}

std::optional<int> SettingsStore::readInt(const QString& group, const QString& key) const
{
    const std::optional<QString> text = readString(group, key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Whitespace around the number is dropped: " 42 " gives 42, while "4x" gives an empty result.
    const int n = text->trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<QString> SettingsStore::readString(const QString& group, const QString& key) const
{
    // A user-scope QSettings falls back to the machine-wide file for keys the user file lacks.
    QSettings s(QSettings::IniFormat, QSettings::UserScope, m_organisation);
    // An unreadable or malformed file reads as having no value.
    if (s.status() != QSettings::NoError)
        return std::nullopt;
    const QVariant v = s.value(group + QLatin1Char('/') + key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

bool SettingsStore::writeInt(const QString& group, const QString& key, int value)
{
    return write(group, key, value);
}

bool SettingsStore::writeString(const QString& group, const QString& key, const QString& value)
{
    return write(group, key, value);
}

bool SettingsStore::remove(const QString& group, const QString& key)
{
    // An invalid QVariant makes write() remove the key rather than store it.
    return write(group, key, QVariant());
}

QStringList SettingsStore::keys(const QString& group) const
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, m_organisation);
    s.beginGroup(group);
    return s.childKeys();
}

bool SettingsStore::hasGroup(const QString& group) const
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, m_organisation);
    return s.childGroups().contains(group);
}

bool SettingsStore::write(const QString& group, const QString& key, const QVariant& value)
{
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
        QSettings s(QSettings::IniFormat, scope, m_organisation);
        if (!s.isWritable())
            continue;
        // Without fallbacks this object works on its own scope's file only.
        s.setFallbacksEnabled(false);
        if (value.isValid())
            s.setValue(group + QLatin1Char('/') + key, value);
        else
            s.remove(group + QLatin1Char('/') + key);
        s.sync();
        if (s.status() == QSettings::NoError)
            return true;
    }
    qCWarning(lcPlatform) << "settings not written:" << group << key;
    return false;
}
