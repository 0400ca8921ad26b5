#pragma once
#include <QLoggingCategory>

// Diagnostics of tolvan16d: the units and their line (t16.server), the HTTP listener
// (t16.server.http) and the event stream (t16.server.events). Warnings and above are on; the
// daemon turns info on for its own run, QT_LOGGING_RULES="t16.server*.debug=true" adds the rest.
// Passwords, hashes and tokens are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcServer)
Q_DECLARE_LOGGING_CATEGORY(lcHttp)
Q_DECLARE_LOGGING_CATEGORY(lcEvents)
