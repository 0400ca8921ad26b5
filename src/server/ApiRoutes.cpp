/*
 * Serves the HTTP API under /api/v1 on top of ServerCore and AccessControl. handle checks the
 * rate, then the origin, and wraps the reply callback so that configured cross-origin callers get
 * CORS headers. It then answers preflights itself or passes the request to route. route splits the
 * path into segments, sends login on without a token, and requires a bearer token for everything
 * else. It then matches the segments, the method and the role. Quick core calls are answered at
 * once through fromResult; slower ones (backup, lock, unlock, recall, store) get a reply callback
 * that ServerCore calls with its Result.
 */
#include "server/ApiRoutes.h"

#include "server/PlainNumber.h"
#include "server/ServerLogging.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

int statusOf(ServerCore::Outcome outcome)
{
    // Maps each ServerCore outcome to its HTTP status.
    switch (outcome) {
    case ServerCore::Outcome::Ok: return 200;
    case ServerCore::Outcome::BadRequest: return 400;
    case ServerCore::Outcome::Forbidden: return 403;
    case ServerCore::Outcome::NotFound: return 404;
    case ServerCore::Outcome::Conflict: return 409;
    case ServerCore::Outcome::Unavailable: return 503;
    }
    // Reached only by an outcome value the switch does not list.
    return 500;
}

HttpResponse fromResult(const ServerCore::Result& r)
{
    if (r.outcome != ServerCore::Outcome::Ok)
        return HttpResponse::error(statusOf(r.outcome), r.message, r.field);
    // A Result that carries bytes is a file download: it is sent as a zip attachment named by
    // fileName instead of JSON.
    if (!r.bytes.isEmpty()) {
        HttpResponse f;
        f.contentType = "application/zip";
        f.body = r.bytes;
        f.addHeader("Content-Disposition", "attachment; filename=\"" + r.fileName.toLatin1() + '"');
        return f;
    }
    return HttpResponse::json(200, r.data);
}

// The body as a JSON object; a response when it is not one.
std::optional<HttpResponse> jsonBody(const HttpRequest& request, QJsonObject* out, bool required)
{
    // An optional body that is absent gives an empty object; a required one goes on to the checks
    // and fails them as a missing Content-Type.
    if (request.body.isEmpty() && !required) {
        *out = {};
        return std::nullopt;
    }
    const QByteArray type = request.header("content-type").toLower();
    // Drops parameters: "Application/JSON; charset=utf-8" becomes "application/json".
    const QByteArray bare = type.left(type.indexOf(';') < 0 ? type.size() : type.indexOf(';')).trimmed();
    if (bare != "application/json")
        return HttpResponse::error(415, QStringLiteral("the body must be JSON (Content-Type: application/json)"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // The error names the parser's message and the byte offset where it failed.
    if (error.error != QJsonParseError::NoError)
        return HttpResponse::error(
            400, QStringLiteral("malformed JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        return HttpResponse::error(400, QStringLiteral("the body must be a JSON object"));
    *out = doc.object();
    // nullopt means success, with *out filled; any value is the response to send instead.
    return std::nullopt;
}

HttpResponse methodNotAllowed(const QByteArray& allow)
{
    auto r = HttpResponse::error(405, QStringLiteral("this path takes %1").arg(QString::fromLatin1(allow)));
    // The Allow header repeats the methods the path takes, as in the error text.
    r.addHeader("Allow", allow);
    return r;
}

} // namespace

void ApiRoutes::handle(const HttpRequest& request, const QHostAddress& peer, const HttpConnection::Respond& respond)
{
    int retryAfter = 0;
    // The rate is checked before anything else, so preflights and refused origins count against
    // the peer too.
    if (!m_access.admit(peer, &retryAfter)) {
        respond(HttpResponse::tooManyRequests(retryAfter));
        return;
    }
    const QByteArray origin = request.header("origin");
    // The origin is refused before any token is looked at.
    if (!AccessControl::originAllowed(origin, request.header("host"), m_tls, m_allowedOrigins)) {
        respond(HttpResponse::error(403, QStringLiteral("this origin may not use the API")));
        return;
    }
    // Cross-origin callers that were let in are told so; the server's own origin needs nothing.
    const bool crossOrigin = !origin.isEmpty() && m_allowedOrigins.contains(QString::fromLatin1(origin));
    // Captures respond by value, so the wrapper outlives this call for the callbacks of slow core
    // commands.
    auto withCors = [crossOrigin, origin, respond](HttpResponse r) {
        if (crossOrigin) {
            r.addHeader("Access-Control-Allow-Origin", origin);
            r.addHeader("Vary", "Origin");
        }
        respond(r);
    };
    // Preflights are answered 204 for any path, without a token; only allowed cross-origin callers
    // get the Allow headers.
    if (request.method == "OPTIONS") {
        HttpResponse r;
        r.status = 204;
        if (crossOrigin) {
            r.addHeader("Access-Control-Allow-Methods", "GET, POST, PATCH, OPTIONS");
            r.addHeader("Access-Control-Allow-Headers", "Authorization, Content-Type");
            r.addHeader("Access-Control-Max-Age", "600");
        }
        withCors(r);
        return;
    }
    route(request, peer, withCors);
}

void ApiRoutes::login(const HttpRequest& request, const QHostAddress& peer, const HttpConnection::Respond& respond)
{
    QJsonObject body;
    if (const auto refusal = jsonBody(request, &body, true)) {
        respond(*refusal);
        return;
    }
    const QJsonValue user = body.value(QStringLiteral("user"));
    const QJsonValue password = body.value(QStringLiteral("password"));
    if (!user.isString()) {
        respond(HttpResponse::error(400, QStringLiteral("user must be a text"), QStringLiteral("user")));
        return;
    }
    if (!password.isString()) {
        respond(HttpResponse::error(400, QStringLiteral("password must be a text"), QStringLiteral("password")));
        return;
    }
    const AccessControl::Login result = m_access.login(peer, user.toString(), password.toString().toUtf8());
    if (result.status != 200) {
        auto r = HttpResponse::error(result.status, result.error);
        if (result.retryAfter > 0)
            r.addHeader("Retry-After", QByteArray::number(result.retryAfter));
        respond(r);
        return;
    }
    respond(HttpResponse::json(200, QJsonObject{{QStringLiteral("token"), QString::fromLatin1(result.token)},
                                                {QStringLiteral("role"), RoleName(result.role)},
                                                {QStringLiteral("expiresIn"), result.expiresIn}}));
}

void ApiRoutes::route(const HttpRequest& request, const QHostAddress& peer, const HttpConnection::Respond& respond)
{
    const QByteArray& m = request.method;
    // HEAD is handled like GET throughout.
    const bool get = m == "GET" || m == "HEAD";
    if (!request.path.startsWith("/api/v1/")) {
        respond(HttpResponse::error(404, QStringLiteral("no such path: the API is under /api/v1")));
        return;
    }
    // Skipping the 8 bytes of "/api/v1/": "/api/v1/units/3/programs/2/recall" gives units, 3,
    // programs, 2, recall.
    const QList<QByteArray> s = request.path.mid(8).split('/');
    // Login is the one route reached without a token.
    if (s.size() == 1 && s[0] == "login") {
        if (m != "POST")
            respond(methodNotAllowed("POST"));
        else
            login(request, peer, respond);
        return;
    }
    // Everything else needs a valid token, checked before the path is looked at more closely.
    const std::optional<AccessControl::Grant> grant = m_access.authorize(request.header("authorization"));
    if (!grant) {
        auto r = HttpResponse::error(401, QStringLiteral("log in first: the token is missing, unknown or expired"));
        r.addHeader("WWW-Authenticate", "Bearer");
        respond(r);
        return;
    }
    const Role role = grant->role;
    // Sends 403 and returns true unless the caller is an installer; callers return at once when it
    // does.
    auto installerOnly = [&]() {
        if (role == Role::Installer)
            return false;
        respond(HttpResponse::error(403, QStringLiteral("this needs the installer role")));
        return true;
    };
    const auto notFound = [&] { respond(HttpResponse::error(404, QStringLiteral("no such path"))); };

    if (s.size() == 1 && s[0] == "logout") {
        if (m != "POST")
            return respond(methodNotAllowed("POST"));
        QByteArray token = request.header("authorization").trimmed();
        // Revokes what follows the first space, so "Bearer abc" revokes abc; with no space,
        // indexOf gives -1 and the whole value is used.
        m_access.revoke(token.mid(token.indexOf(' ') + 1).trimmed());
        return respond(HttpResponse::json(200, QJsonObject{}));
    }
    if (s.isEmpty() || s[0] != "units")
        return notFound();
    if (s.size() == 1) {
        if (!get)
            return respond(methodNotAllowed("GET"));
        return respond(HttpResponse::json(200, QJsonObject{{QStringLiteral("units"), m_core.unitsJson()}}));
    }
    // A negative result means s[1] is not a plain number in 1..255.
    const int address = PlainNumber(s[1], 1, 255);
    // A number in range still answers 404 if ServerCore has no such unit.
    if (address < 0 || !m_core.unit(address))
        return respond(HttpResponse::error(404, QStringLiteral("no such unit: %1").arg(QString::fromLatin1(s[1]))));

    if (s.size() == 2) {
        // GET reads the settings; PATCH hands the caller's role to ServerCore, which applies the
        // partial document.
        if (get)
            return respond(fromResult(m_core.settings(address)));
        if (m != "PATCH")
            return respond(methodNotAllowed("GET, PATCH"));
        QJsonObject patch;
        if (const auto refusal = jsonBody(request, &patch, true))
            return respond(*refusal);
        return respond(fromResult(m_core.patch(address, patch, role)));
    }
    // Callback for core commands that answer later, turning their Result into a response.
    auto reply = [respond](const ServerCore::Result& r) { respond(fromResult(r)); };
    const QByteArray& what = s[2];
    if (s.size() == 3 && what == "programs") {
        if (!get)
            return respond(methodNotAllowed("GET"));
        return respond(fromResult(m_core.programs(address)));
    }
    if (s.size() == 3 && what == "backup") {
        if (!get)
            return respond(methodNotAllowed("GET"));
        // The method is checked before the role, so a wrong method gets 405 even from an operator.
        if (installerOnly())
            return;
        return m_core.backup(address, reply);
    }
    if (s.size() == 3 && (what == "lock" || what == "unlock")) {
        if (m != "POST")
            return respond(methodNotAllowed("POST"));
        if (installerOnly())
            return;
        QJsonObject body;
        if (const auto refusal = jsonBody(request, &body, true))
            return respond(*refusal);
        const QJsonValue password = body.value(QStringLiteral("password"));
        if (!password.isString())
            return respond(
                HttpResponse::error(400, QStringLiteral("password must be a text"), QStringLiteral("password")));
        if (what == "unlock")
            return m_core.unlock(address, password.toString(), reply);
        // An absent or non-text level counts as "change".
        const QString levelText = body.value(QStringLiteral("level")).toString(QStringLiteral("change"));
        const std::optional<LockProcedures::Level> level = LockProcedures::levelNamed(levelText);
        if (!level)
            return respond(
                HttpResponse::error(400, QStringLiteral("level must be change, change+view, change+mute or everything"),
                                    QStringLiteral("level")));
        return m_core.lock(address, *level, password.toString(), reply);
    }
    if (s.size() == 5 && what == "programs" && (s[4] == "recall" || s[4] == "store")) {
        // A program outside 1..16 is a 404 path, checked before the method.
        const int program = PlainNumber(s[3], 1, 16);
        if (program < 0)
            return notFound();
        if (m != "POST")
            return respond(methodNotAllowed("POST"));
        if (s[4] == "recall") {
            QJsonObject ignored;
            // Recall takes no body, but one that is sent must still be a JSON object.
            if (const auto refusal = jsonBody(request, &ignored, false))
                return respond(*refusal);
            return m_core.recall(address, program, reply);
        }
        if (installerOnly())
            return;
        QJsonObject body;
        if (const auto refusal = jsonBody(request, &body, true))
            return respond(*refusal);
        const QJsonValue name = body.value(QStringLiteral("name"));
        if (!name.isString())
            return respond(HttpResponse::error(400, QStringLiteral("name must be a text"), QStringLiteral("name")));
        const QString text = name.toString();
        // At most 12 characters, each in 0x20..0x7E; "Hall A" passes, a name with é (0xE9) is
        // refused, and an empty name passes.
        bool ascii = text.size() <= 12;
        for (QChar c : text)
            ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
        if (!ascii)
            return respond(HttpResponse::error(
                400, QStringLiteral("name must be at most 12 printable ASCII characters"), QStringLiteral("name")));
        return m_core.store(address, program, text, reply);
    }
    // Any other combination of segments under a known unit.
    notFound();
}
