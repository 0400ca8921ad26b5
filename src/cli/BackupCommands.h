#pragma once
#include <QString>
#include <QStringList>
#include <QTextStream>

// backup, restore and verify: whole units to and from backup files (.t16b), one unit or several.
bool IsBackupCommand(const QString& command);
// args[0] is the command word. Returns the exit status (CliExit.h).
int RunBackupCommand(const QStringList& args, QTextStream& out, QTextStream& err);
// The usage lines, in the form of OnlineUsage().
QString BackupUsage();
