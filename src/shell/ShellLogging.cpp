/*
 * Defines the category that the shell's diagnostic messages are logged under.
 */
#include "shell/ShellLogging.h"

Q_LOGGING_CATEGORY(lcShell, "t16.shell", QtWarningMsg)
