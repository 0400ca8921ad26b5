#pragma once
#include <QLoggingCategory>

// Diagnostics of the matrix editor (repeated commands, the output copy), off below warnings unless QT_LOGGING_RULES
// turns them on (for instance QT_LOGGING_RULES="t16.editor.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcEditor)
