#pragma once
#include "server/AccessControl.h"
#include "server/HttpConnection.h"
#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "server/ServerCore.h"

#include <QStringList>

// The HTTP adapter: the routes under /api/v1, translated into ServerCore commands.
//
//   POST  /api/v1/login                              {"user", "password"} -> {"token", "role", "expiresIn"}
//   POST  /api/v1/logout
//   GET   /api/v1/units                              every unit's state
//   GET   /api/v1/units/{a}                          the running settings (tolvan16ctl show's JSON)
//   PATCH /api/v1/units/{a}                          a partial settings document -> the new settings
//   GET   /api/v1/units/{a}/programs
//   POST  /api/v1/units/{a}/programs/{n}/recall      -> the new settings
//   POST  /api/v1/units/{a}/programs/{n}/store       {"name"} (installer)
//   POST  /api/v1/units/{a}/lock                     {"password", "level"} (installer)
//   POST  /api/v1/units/{a}/unlock                   {"password"} (installer)
//   GET   /api/v1/units/{a}/backup                   a .t16b file (installer)
//
// Before a route is looked at, every request passes the access control: its rate per client
// address (429), its origin (403; CORS preflights are answered for the configured origins), and,
// except for login, its bearer token (401) and the route's role (403). Bodies are JSON objects
// (415 for another content type, 400 for malformed JSON); errors are JSON with the status.
class ApiRoutes {
public:
    ApiRoutes(ServerCore& core, AccessControl& access, const QStringList& allowedOrigins, bool tls)
        : m_core(core), m_access(access), m_allowedOrigins(allowedOrigins), m_tls(tls)
    {
    }

    void handle(const HttpRequest& request, const QHostAddress& peer, const HttpConnection::Respond& respond);

private:
    void route(const HttpRequest& request, const QHostAddress& peer, const HttpConnection::Respond& respond);
    void login(const HttpRequest& request, const QHostAddress& peer, const HttpConnection::Respond& respond);

    ServerCore& m_core;
    AccessControl& m_access;
    QStringList m_allowedOrigins;
    bool m_tls;
};
