#pragma once
#include "server/AccessControl.h"
#include "server/HttpConnection.h"
#include "server/HttpRequest.h"

// The web remote: one page for phones and tablets (HTML, CSS and plain JavaScript compiled into
// the program as Qt resources under :/tolvan16d/web), served at / beside the API it uses. It
// loads nothing from elsewhere, and says so to the browser: every file goes out with a
// Content-Security-Policy that allows only the server's own scripts, styles, images and
// connections, no inline script or style, no framing and no form posts.
//
// The files are public (they hold no data); the page logs in through the API. Requests pass the
// access control's rate per client address like any other. GUI thread.
class WebRemote {
public:
    static const QByteArray kContentSecurityPolicy;

    explicit WebRemote(AccessControl& access) : m_access(access) {}

    // Whether `path` belongs to the page rather than to the API.
    static bool serves(const QByteArray& path);
    void handle(const HttpRequest& request, const QHostAddress& peer, const HttpConnection::Respond& respond);

private:
    AccessControl& m_access;
};
