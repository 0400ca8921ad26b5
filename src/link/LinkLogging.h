#pragma once
#include <QLoggingCategory>

// Diagnostics of the link (sends refused, connects, disconnects, the unit's status), off below warnings unless
// QT_LOGGING_RULES turns them on (for instance QT_LOGGING_RULES="t16.link.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcLink)
