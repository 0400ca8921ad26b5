#pragma once
#include <QLoggingCategory>

// Diagnostics of tolvan16ctl (port choice, interruptions), off below warnings unless QT_LOGGING_RULES turns them on
// (for instance QT_LOGGING_RULES="t16.cli.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcCli)
