/*
 * Defines the five logging categories the header declares, each showing warnings and above unless
 * logging rules change it.
 */
#include "server/ServerLogging.h"

Q_LOGGING_CATEGORY(lcServer, "t16.server", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHttp, "t16.server.http", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEvents, "t16.server.events", QtWarningMsg)
Q_LOGGING_CATEGORY(lcOsc, "t16.server.osc", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMqtt, "t16.server.mqtt", QtWarningMsg)
