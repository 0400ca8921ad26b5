/*
 * Defines the editor's logging category, reporting warnings and above by default.
 */
#include "editor/EditorLogging.h"

Q_LOGGING_CATEGORY(lcEditor, "t16.editor", QtWarningMsg)
