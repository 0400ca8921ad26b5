/*
 * Parses an HTTP/1.x request head from the bytes received so far, returning NeedMore, a Complete
 * head with its HttpRequest and byte length, or an Error with a status and message. parseHead
 * finds the blank line, splits the head into CRLF lines, checks the request line, then each header
 * field in turn; the helpers above it classify bytes and build error results.
 */
#include "server/HttpRequestParser.h"

namespace {

using Head = HttpRequestParser::Head;

Head error(int status, const QString& message)
{
    Head h;
    h.state = Head::State::Error;
    h.status = status;
    h.message = message;
    return h;
}

// Token characters for header names are digits, letters and the listed punctuation; OR-ing 0x20
// folds upper-case letters onto lower case, so one range check covers both, and no other byte
// folds into a to z.
bool isTokenChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9')
        return true;
    if ((u | 0x20) >= 'a' && (u | 0x20) <= 'z')
        return true;
    switch (u) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
    }
}

// Field values: visible characters, spaces and tabs, and bytes above 127 (opaque).
bool isValueChar(char c)
{
    // Accepts tab and everything from space upward except DEL; CR, LF and NUL fall below 0x20 and
    // are refused.
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7F);
}

QByteArray trimmed(const QByteArray& v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && (v[b] == ' ' || v[b] == '\t'))
        ++b;
    while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\t'))
        --e;
    return v.mid(b, e - b);
}

} // namespace

HttpRequestParser::Head HttpRequestParser::parseHead(const QByteArray& received, qint64 maxBody)
{
    // end is the index of the first CRLF CRLF and the head counts those four bytes too, so a
    // terminator found at 16380 gives 16384, which is still within kMaxHeadBytes.
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0 || end + 4 > kMaxHeadBytes) {
        // Without a terminator, 16384 or more buffered bytes can no longer hold a head that fits,
        // so waiting longer cannot help.
        if (received.size() >= kMaxHeadBytes || (end >= 0 && end + 4 > kMaxHeadBytes))
            return error(431, QStringLiteral("the request head is longer than %1 bytes").arg(kMaxHeadBytes));
        // A bare LF line end is refused as soon as it shows, rather than waiting for a CRLF pair.
        const qsizetype lf = received.indexOf('\n');
        if (lf >= 0 && (lf == 0 || received[lf - 1] != '\r'))
            return error(400, QStringLiteral("a line of the request does not end with CRLF"));
        return Head{};
    }
    Head head;
    // For a head made of "GET / HTTP/1.1", CRLF, "Host: x" and CRLF CRLF, end is 23 and length is
    // 27; the caller skips this many bytes before it reads the body.
    head.length = int(end + 4);
    HttpRequest& r = head.request;
    // Lines: split at CRLF; a lone CR or LF inside a line is refused below.
    QList<QByteArray> lines;
    {
        qsizetype from = 0;
        while (from < end) {
            // Clamping at end keeps the split inside the head; the loop stops before the blank
            // line, so lines holds the request line and the fields only.
            qsizetype at = received.indexOf("\r\n", from);
            if (at < 0 || at > end)
                at = end;
            lines.append(received.mid(from, at - from));
            from = at + 2;
        }
    }
    if (lines.isEmpty())
        return error(400, QStringLiteral("the request line is missing"));

    // Request line: METHOD SP TARGET SP HTTP/1.x
    const QByteArray& line = lines.front();
    for (char c : line)
        if (c == '\r' || c == '\n' || c == '\0')
            return error(400, QStringLiteral("the request line holds a control character"));
    const qsizetype sp1 = line.indexOf(' ');
    const qsizetype sp2 = sp1 < 0 ? -1 : line.indexOf(' ', sp1 + 1);
    // Requires exactly two spaces: sp1 of zero means a leading space, and a missing second space
    // or any third one refuses the line.
    if (sp1 <= 0 || sp2 < 0 || line.indexOf(' ', sp2 + 1) >= 0)
        return error(400, QStringLiteral("the request line is not METHOD TARGET VERSION"));
    r.method = line.left(sp1);
    if (r.method.size() > 16)
        return error(400, QStringLiteral("the method is too long"));
    for (char c : r.method)
        if (c < 'A' || c > 'Z')
            return error(400, QStringLiteral("the method is not an upper-case token"));
    r.target = line.mid(sp1 + 1, sp2 - sp1 - 1);
    if (r.target.isEmpty() || r.target[0] != '/')
        return error(400, QStringLiteral("the request target must be a path starting with /"));
    if (r.target.size() > kMaxTargetBytes)
        return error(414, QStringLiteral("the request target is longer than %1 bytes").arg(kMaxTargetBytes));
    for (char c : r.target) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F)
            return error(400, QStringLiteral("the request target holds a character that is not printable ASCII"));
    }
    // The query starts after the first '?': "/a?b?c" gives path "/a" and query "b?c", and a target
    // without '?' leaves the query empty.
    const qsizetype q = r.target.indexOf('?');
    r.path = q < 0 ? r.target : r.target.left(q);
    r.query = q < 0 ? QByteArray() : r.target.mid(q + 1);
    const QByteArray version = line.mid(sp2 + 1);
    if (version == "HTTP/1.1")
        r.minorVersion = 1;
    else if (version == "HTTP/1.0")
        r.minorVersion = 0;
    else if (version.startsWith("HTTP/"))
        return error(505, QStringLiteral("only HTTP/1.0 and HTTP/1.1 are spoken"));
    else
        return error(400, QStringLiteral("the request line does not end with an HTTP version"));

    // Header fields.
    if (lines.size() - 1 > kMaxHeaders)
        return error(431, QStringLiteral("more than %1 header fields").arg(kMaxHeaders));
    bool haveLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& field = lines[i];
        if (field.isEmpty())
            return error(400, QStringLiteral("an empty header line"));
        if (field[0] == ' ' || field[0] == '\t')
            return error(400, QStringLiteral("folded header lines are not accepted"));
        const qsizetype colon = field.indexOf(':');
        if (colon <= 0)
            return error(400, QStringLiteral("a header line without a name and a colon"));
        const QByteArray name = field.left(colon).toLower();
        for (char c : name)
            if (!isTokenChar(c))
                return error(400, QStringLiteral("a header name holds a character that is not allowed"));
        const QByteArray raw = field.mid(colon + 1);
        // A CR or NUL inside a value is caught here, because the split at CRLF leaves a lone one
        // inside the field.
        for (char c : raw)
            if (!isValueChar(c))
                return error(400,
                             QStringLiteral("the header %1 holds a control character").arg(QString::fromLatin1(name)));
        const QByteArray value = trimmed(raw);
        // Refused whatever its value, so a body is never framed by both Transfer-Encoding and
        // Content-Length.
        if (name == "transfer-encoding")
            return error(501, QStringLiteral("Transfer-Encoding is not accepted; send the body with Content-Length"));
        if (name == "content-length") {
            // At most 12 digits keeps n below 10^12, far from overflowing qint64; a sign or an
            // inner space fails the digit check below.
            if (value.isEmpty() || value.size() > 12)
                return error(400, QStringLiteral("Content-Length is not a number"));
            qint64 n = 0;
            for (char c : value) {
                if (c < '0' || c > '9')
                    return error(400, QStringLiteral("Content-Length is not a number"));
                n = n * 10 + (c - '0');
            }
            // A repeated Content-Length with the same value passes, and both copies stay in
            // headers.
            if (haveLength && n != r.contentLength)
                return error(400, QStringLiteral("Content-Length is given twice with different values"));
            haveLength = true;
            r.contentLength = n;
        }
        r.headers.append({name, value});
    }
    if (r.minorVersion == 1 && !r.hasHeader("host"))
        return error(400, QStringLiteral("an HTTP/1.1 request must carry Host"));
    // Checked only after every field has passed, so a 413 goes out before any body byte is read.
    if (r.contentLength > maxBody)
        return error(413, QStringLiteral("the body is longer than %1 bytes").arg(maxBody));
    head.state = Head::State::Complete;
    return head;
}
