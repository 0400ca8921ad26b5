#pragma once
#include <QString>
#include <QStringList>
#include <QTextStream>

// diff: the parameters in which two sets of settings differ. Each side is a preset file, a
// program or the running settings inside a unit backup (FILE.t16b:N, N = 1..16, or 0 / running),
// or the connected unit: "unit" (its running settings) or "unit:N" (its program N).
bool IsDiffCommand(const QString& command);
// args[0] is the command word. Exit status 0 when equal, 1 when different (or a unit could not be
// read), 2 for bad usage or a bad file.
int RunDiffCommand(const QStringList& args, QTextStream& out, QTextStream& err);
QString DiffUsage();
