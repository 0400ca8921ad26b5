#pragma once
#include <QLoggingCategory>

// Diagnostics of the program memory and preset files, off below warnings unless QT_LOGGING_RULES turns them on
// (for instance QT_LOGGING_RULES="t16.programs.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPrograms)
