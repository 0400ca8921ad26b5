/*
 * Defines the cli logging category, shown from warnings up by default.
 */
#include "cli/CliLogging.h"

Q_LOGGING_CATEGORY(lcCli, "t16.cli", QtWarningMsg)
