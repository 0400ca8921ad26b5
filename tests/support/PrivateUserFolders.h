#pragma once
// Gives a test process, and every program it starts, a home and XDG folders of its own, removed
// when it ends: no test reads or writes the settings, caches or recent files of the user who runs
// the suite. Both settings scopes (user and machine-wide) point into it as well; a fixture that
// needs fresh settings for one test still redirects them again (SettingsSandbox).
// Construct it first in main(), before the QCoreApplication: the environment must be in place
// before Qt and the libraries below it read it.
#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

class PrivateUserFolders {
public:
    PrivateUserFolders()
    {
        if (!m_dir.isValid())
            qFatal("no temporary folder for the test's home: %s", qPrintable(m_dir.errorString()));
        const auto use = [this](const char* variable, const QString& sub) {
            const QString path = m_dir.filePath(sub);
            QDir().mkpath(path);
            qputenv(variable, QFile::encodeName(path));
        };
        use("HOME", QStringLiteral("home"));
        use("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
        use("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
        use("XDG_STATE_HOME", QStringLiteral("home/.local/state"));
        use("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            use("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
            QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        use("XDG_CONFIG_DIRS", QStringLiteral("system"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("home/.config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_dir.filePath(QStringLiteral("system")));
        QStandardPaths::setTestModeEnabled(true);
    }

private:
    QTemporaryDir m_dir;
};
