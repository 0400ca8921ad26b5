/*
 * Registers the link category; messages below warning are off by default.
 */
#include "link/LinkLogging.h"

Q_LOGGING_CATEGORY(lcLink, "t16.link", QtWarningMsg)
