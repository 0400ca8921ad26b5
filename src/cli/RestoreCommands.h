#pragma once
#include <QString>
#include <QStringList>
#include <QTextStream>

// restore and verify: a backup file (.t16b) written back to its units, or compared with them, one
// unit or several. RunBackupCommand (BackupCommands.h) hands these two commands on to here.

// The usage line of restore, or of verify.
QString RestoreCommandUsage(bool restore);
// `rest`: the arguments after the command word. Returns the exit status (CliExit.h).
int RunRestoreOrVerify(const QStringList& rest, QTextStream& out, QTextStream& err, bool restore);
