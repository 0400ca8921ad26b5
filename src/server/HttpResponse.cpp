/*
 * Builds responses and turns them into HTTP/1.1 bytes: json and error make a compact JSON body,
 * tooManyRequests adds Retry-After to an error, and serialize writes the status line, fixed
 * headers, extra headers, Connection and then the body.
 */
#include "server/HttpResponse.h"

#include <QJsonDocument>

HttpResponse HttpResponse::json(int status, const QJsonObject& object)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json";
    // Compact JSON plus a trailing newline, so {"error":"x"} is sent as 14 bytes.
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    r.body.append('\n');
    return r;
}

HttpResponse HttpResponse::error(int status, const QString& message, const QString& field)
{
    QJsonObject o{{QStringLiteral("error"), message}};
    if (!field.isEmpty())
        o.insert(QStringLiteral("field"), field);
    return json(status, o);
}

HttpResponse HttpResponse::tooManyRequests(int retryAfterS)
{
    HttpResponse r = error(429, QStringLiteral("too many requests from this address"));
    r.addHeader("Retry-After", QByteArray::number(retryAfterS));
    return r;
}

QByteArray HttpResponse::reason(int status)
{
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // A status missing from the table still gets a complete status line, with the reason "Status".
    default: return "Status";
    }
}

QByteArray HttpResponse::serialize(bool keepAlive, bool withBody) const
{
    QByteArray out;
    out.reserve(256 + body.size());
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    // Content-Length is the body size even when withBody is false, so a HEAD answer announces the
    // length a GET would carry.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    // Extra headers are written as given, after the fixed ones and before Connection.
    for (const auto& h : headers)
        out += h.first + ": " + h.second + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (withBody)
        out += body;
    return out;
}
