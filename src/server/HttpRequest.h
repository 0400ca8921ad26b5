#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP/1.x request as the parser found it. Header names are lower case; values as sent,
// without the surrounding white space.
struct HttpRequest {
    QByteArray method;
    QByteArray target; // origin form: path and query, as sent
    QByteArray path;   // the target without the query
    QByteArray query;
    int minorVersion = 1; // HTTP/1.0 or HTTP/1.1
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 contentLength = 0;

    // The first value of a header (name in lower case), or an empty array.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first == name)
                return h.second;
        return {};
    }
    bool hasHeader(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first == name)
                return true;
        return false;
    }
    // HTTP/1.1 keeps the connection unless "Connection: close"; 1.0 closes unless "keep-alive".
    bool keepAlive() const
    {
        const QByteArray c = header("connection").toLower();
        return minorVersion == 1 ? !c.contains("close") : c.contains("keep-alive");
    }
    // A WebSocket upgrade (GET with "Upgrade: websocket" and "Connection: ... upgrade").
    bool isWebSocketUpgrade() const
    {
        return method == "GET" && header("upgrade").toLower() == "websocket" &&
               header("connection").toLower().contains("upgrade");
    }
};
