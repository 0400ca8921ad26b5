#pragma once
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <memory>

// tolvan16ctl report FILE.T16 -o OUT.pdf|OUT.html: the settings report of a preset.
bool IsReportCommand(const QString& command);
int RunReportCommand(const QStringList& args, QTextStream& out, QTextStream& err);
QString ReportUsage();

// Whether the command line asks for a report, which needs a GUI application (for fonts) instead
// of a core one; and that application.
bool ReportNeedsGui(int argc, char** argv);
std::unique_ptr<QCoreApplication> MakeReportApplication(int& argc, char** argv);
