#include "shell/RecentFiles.h"

#include <QFileInfo>

namespace {
const QString kGroup = QStringLiteral("RECENT");

QString key(int index)
{
    return QStringLiteral("File%1").arg(index + 1);
}
} // namespace

void RecentFiles::load()
{
    m_files.clear();
    for (int i = 0; i < kMostFiles; ++i) {
        const QString path = m_settings.readString(kGroup, key(i)).value_or(QString());
        if (!path.isEmpty() && !m_files.contains(path))
            m_files << path;
    }
}

void RecentFiles::add(const QString& path)
{
    if (path.isEmpty())
        return;
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > kMostFiles)
        m_files.removeLast();
    store();
}

void RecentFiles::remove(const QString& path)
{
    if (m_files.removeAll(path) > 0)
        store();
}

void RecentFiles::clear()
{
    m_files.clear();
    store();
}

QString RecentFiles::menuText(int index, const QString& path)
{
    QString name = QFileInfo(path).fileName();
    // A single & would underline the next letter instead of showing.
    name.replace(QLatin1Char('&'), QLatin1String("&&"));
    return index < 9 ? QStringLiteral("&%1 %2").arg(index + 1).arg(name) : name;
}

void RecentFiles::store()
{
    // A settings file that cannot be written loses only the list, never a setting of the unit.
    for (int i = 0; i < kMostFiles; ++i) {
        if (i < m_files.size())
            m_settings.writeString(kGroup, key(i), m_files[i]);
        else
            m_settings.remove(kGroup, key(i));
    }
}
