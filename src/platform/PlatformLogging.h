#pragma once
#include <QLoggingCategory>

// Diagnostics of the adapters to the system (serial ports, settings), off below warnings unless QT_LOGGING_RULES turns
// them on (for instance QT_LOGGING_RULES="t16.platform.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
