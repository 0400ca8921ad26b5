#pragma once
#include "server/HttpRequest.h"

#include <QByteArray>
#include <QString>

// A strict parser of the head of an HTTP/1.1 request (request line and header fields), bounded
// before anything is kept: the head must end within kMaxHeadBytes, a line is CRLF-terminated,
// no more than kMaxHeaders fields, no folded lines, header names are tokens and values hold no
// control characters. The body is announced only by Content-Length (a single value, at most
// maxBody); a Transfer-Encoding is refused, so no request is ever read two ways. HTTP/1.1
// requests must carry Host. The request target is in origin form ("/api/v1/units?x"), printable
// ASCII, at most kMaxTargetBytes.
//
// Pure: parseHead looks at the bytes received so far and says whether the head is complete;
// it keeps no state between calls, so a connection may call it on what it has buffered.
class HttpRequestParser {
public:
    static constexpr int kMaxHeadBytes = 16 * 1024;
    static constexpr int kMaxHeaders = 64;
    static constexpr int kMaxTargetBytes = 4096;
    static constexpr qint64 kDefaultMaxBody = 64 * 1024;

    struct Head {
        enum class State { NeedMore, Complete, Error };
        State state = State::NeedMore;
        int status = 0;  // the error's status: 400, 413, 414, 431, 501, 505
        QString message; // what was wrong, for the error body
        int length = 0;  // bytes of the head, the blank line included
        HttpRequest request;
    };

    static Head parseHead(const QByteArray& received, qint64 maxBody = kDefaultMaxBody);
};
