#pragma once
#include <QLoggingCategory>

// Diagnostics of the designer's main window (port choice, start-up, shutdown), off below warnings unless
// QT_LOGGING_RULES turns them on (for instance QT_LOGGING_RULES="t16.shell.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcShell)
