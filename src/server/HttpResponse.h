#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// One HTTP response. Errors are JSON: {"error": "...", "field": "..."} (field only when a field
// of the request is to blame).
struct HttpResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static HttpResponse json(int status, const QJsonObject& object);
    static HttpResponse error(int status, const QString& message, const QString& field = {});
    // 429 for an address that asks too often, with the seconds until it may ask again.
    static HttpResponse tooManyRequests(int retryAfterS);
    static QByteArray reason(int status);

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }
    // Status line, headers (with Content-Length and Connection) and body.
    QByteArray serialize(bool keepAlive, bool withBody = true) const;
};
