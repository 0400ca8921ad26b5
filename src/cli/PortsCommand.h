#pragma once
#include <QStringList>
#include <QTextStream>

// tolvan16ctl ports: the serial ports the designer's COM Setup offers, one a line as it lists them.
bool IsPortsCommand(const QString& command);
int RunPortsCommand(const QStringList& args, QTextStream& out, QTextStream& err);
QString PortsUsage();
