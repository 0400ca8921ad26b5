/*
 * Serves the web remote's fixed files from compiled-in resources. handle() first charges the
 * request to the client's rate, then looks the path up in a table by exact match, allows only GET
 * and HEAD, reads the resource whole and sends it with headers that forbid framing, referrers and
 * outside content.
 */
#include "server/WebRemote.h"

#include "server/HttpResponse.h"

#include <QFile>

namespace {

struct StaticFile {
    const char* path;
    const char* resource;
    const char* type;
};

// Exact paths only: both / and /index.html give the same page, and anything else, such as
// /index.htm, gets 404.
constexpr StaticFile kFiles[] = {
    {"/", ":/tolvan16d/web/index.html", "text/html; charset=utf-8"},
    {"/index.html", ":/tolvan16d/web/index.html", "text/html; charset=utf-8"},
    {"/remote.js", ":/tolvan16d/web/remote.js", "text/javascript; charset=utf-8"},
    {"/remote.css", ":/tolvan16d/web/remote.css", "text/css; charset=utf-8"},
    {"/icon.svg", ":/tolvan16d/web/icon.svg", "image/svg+xml"},
};

} // namespace

const QByteArray WebRemote::kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

bool WebRemote::serves(const QByteArray& path)
{
    // Everything outside /api/ is the page's, including unknown paths, which handle() answers with
    // 404; "/api" without its slash is the page's too.
    return !path.startsWith("/api/");
}

void WebRemote::handle(const HttpRequest& request, const QHostAddress& peer, const HttpConnection::Respond& respond)
{
    int retryAfter = 0;
    // Checked before the lookup, so unknown paths and wrong methods count against the client's
    // rate as well.
    if (!m_access.admit(peer, &retryAfter)) {
        respond(HttpResponse::tooManyRequests(retryAfter));
        return;
    }
    const StaticFile* file = nullptr;
    for (const StaticFile& f : kFiles)
        if (request.path == f.path)
            file = &f;
    if (!file) {
        respond(HttpResponse::error(404, QStringLiteral("no such page: the remote is at / and the API under /api/v1")));
        return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        auto r = HttpResponse::error(405, QStringLiteral("this path takes GET"));
        r.addHeader("Allow", "GET, HEAD");
        respond(r);
        return;
    }
    QFile resource(QString::fromLatin1(file->resource));
    if (!resource.open(QIODevice::ReadOnly)) {
        respond(HttpResponse::error(500, QStringLiteral("the page is missing from this build")));
        return;
    }
    HttpResponse r;
    r.contentType = file->type;
    r.body = resource.readAll();
    r.addHeader("Content-Security-Policy", kContentSecurityPolicy);
    r.addHeader("X-Frame-Options", "DENY");
    r.addHeader("Referrer-Policy", "no-referrer");
    r.addHeader("Cross-Origin-Opener-Policy", "same-origin");
    respond(r);
}
