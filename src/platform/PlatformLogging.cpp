/*
 * Defines the platform log category, shown from warnings up by default.
 */
#include "platform/PlatformLogging.h"

Q_LOGGING_CATEGORY(lcPlatform, "t16.platform", QtWarningMsg)
