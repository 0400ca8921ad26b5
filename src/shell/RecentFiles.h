#pragma once
#include "platform/SettingsStore.h"

#include <QString>
#include <QStringList>

// The files opened or saved last, newest first, kept in the settings (group "RECENT", keys
// "File1".."File8") so the list outlives the run. Paths are compared as given (absolute paths);
// a file used again moves to the top instead of appearing twice. GUI thread only.
class RecentFiles {
public:
    static constexpr int kMostFiles = 8;

    explicit RecentFiles(SettingsStore& settings) : m_settings(settings) {}

    // Reads the stored list; unreadable or empty entries are left out.
    void load();
    const QStringList& files() const { return m_files; }
    void add(const QString& path);
    void remove(const QString& path);
    void clear();

    // The menu text of entry `index` (0-based): "&1 hall.T16"; the folder goes in the tooltip.
    static QString menuText(int index, const QString& path);

private:
    void store();
    SettingsStore& m_settings;
    QStringList m_files;
};
