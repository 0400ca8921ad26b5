/*
 * Defines the t16.programs category, which shows warnings and above by default.
 */
#include "programs/ProgramsLogging.h"

Q_LOGGING_CATEGORY(lcPrograms, "t16.programs", QtWarningMsg)
