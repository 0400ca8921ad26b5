/*
 * Sets up one in-process server test harness. Virtual units are placed on a simulated line, which
 * is exposed through either a pseudo-terminal or a TCP device server, and a NetworkServer is
 * started against that line on a loopback port the system chooses. Tests drive the server over
 * HTTP through request and its helpers, wait on conditions with waitFor while the Qt event loop
 * runs, and check what reached the line through frames. The constructor's order matters: units are
 * added before the line server starts, and the line server starts before the network server, so
 * config.port names a device that already exists. The server's clock is MonotonicClock plus
 * clockOffsetMs, so a test can move time forward without sleeping.
 */
#pragma once
// tolvan16d in-process against virtual units on a real line (a pty, or a TCP device server),
// with real HTTP and WebSocket clients on loopback. Header only; tests and benchmarks.
#include "link/PacedWriter.h"
#include "platform/MonotonicClock.h"
#include "platform/QtEventPump.h"
#include "server/NetworkServer.h"
#include "server/PasswordHash.h"
#include "server/ServedUnit.h"
#include "server/UnitLine.h"
#include "sim/PtyServer.h"
#include "sim/SimFrame.h"
#include "sim/TcpServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace servertest {

// The default deadline for waitFor, and so for every request made through the rig.
constexpr int kDeadlineMs = 30000;

// Runs the event loop until `done` or the deadline; whether `done` became true.
inline bool waitFor(const std::function<bool()>& done, int deadlineMs = kDeadlineMs)
{
    const qint64 end = MonotonicClock::nowMs() + deadlineMs;
    while (!done()) {
        if (MonotonicClock::nowMs() > end)
            return false;
        // Each round handles events for up to 5 ms and then sleeps 1 ms. The deadline is checked
        // only between rounds, so a wait can run past it by about one round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// status stays 0 when no HTTP status arrived. json is an empty object when the body is not a JSON
// object.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QJsonObject json;
    QList<QNetworkReply::RawHeaderPair> headers;
    // Header names are compared without regard to case, and the first match wins. A missing header
    // gives an empty array.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.toLower() == name.toLower())
                return h.second;
        return {};
    }
};

enum class Transport { Pty, Tcp };

class ServerRig {
public:
    // Units at `addresses` (4x4 units by default: their settings read in a fraction of 16x16's time).
    // `prepare` fills the units (programs, settings) before the server first reads them.
    explicit ServerRig(Transport transport, QList<int> addresses = {1, 5}, int modelCode = 3,
                       std::function<void(ServerConfig&)> configure = {}, std::function<void(SimLine&)> prepare = {})
    {
        for (int a : addresses)
            line.addUnit(std::uint8_t(a)).setModel(DeviceModel::fromCode(modelCode));
        if (prepare)
            prepare(line);
        // The pty is created under the rig's temporary directory, so its path goes away with the
        // rig.
        if (transport == Transport::Pty) {
            pty = std::make_unique<PtyServer>(line);
            started = pty->start(dir.filePath(QStringLiteral("line")));
            port = pty->devicePath();
        } else {
            tcp = std::make_unique<TcpServer>(line);
            // Port 0 lets the system pick a free port; devicePath then names the device the server
            // connects to.
            started = tcp->start(0);
            port = tcp->devicePath();
        }
        config.port = port;
        config.modelCode = modelCode;
        config.addresses = addresses;
        config.listenAddress = QHostAddress(QHostAddress::LocalHost);
        config.listenPort = 0;
        config.statusIntervalSeconds = 1;
        // configure runs after every default above is set, so it can override any of them.
        if (configure)
            configure(config);
        server = std::make_unique<NetworkServer>(
            pump, config, [this](LinkState& l) { return std::make_unique<PacedWriter>(l); },
            [this] { return MonotonicClock::nowMs() + clockOffsetMs; });
        QString error;
        // started stays false if the line server failed, even when the network server starts.
        started = started && server->start(&error);
        startError = error;
    }
    // Stopping is asynchronous. The destructor runs the event loop for up to 10 s until stop
    // reports back, and only then destroys the server. Remaining members are destroyed in reverse
    // order of declaration, so the line servers go before line, and dir goes last.
    ~ServerRig()
    {
        if (server) {
            bool stopped = false;
            server->stop([&] { stopped = true; });
            waitFor([&] { return stopped; }, 10000);
            server.reset();
        }
    }

    // The constructor creates exactly one of pty and tcp, and this returns whichever one exists.
    LineServer& lineServer() { return pty ? static_cast<LineServer&>(*pty) : static_cast<LineServer&>(*tcp); }
    ServerCore& core() { return server->core(); }
    // The result is dereferenced without a check, so address must be one the rig was built with.
    ServedUnit& unit(int address) { return *core().unit(address); }

    bool waitOnline(const QList<int>& addresses, int deadlineMs = 60000)
    {
        // A unit counts as ready only when it exists, is online and has its programs known.
        return waitFor(
            [&] {
                for (int a : addresses) {
                    ServedUnit* u = core().unit(a);
                    if (!u || !u->online() || !u->programsKnown())
                        return false;
                }
                return true;
            },
            deadlineMs);
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server->port()).arg(path));
    }

    HttpAnswer request(const QByteArray& method, const QString& path, const QByteArray& body = {},
                       const QList<QPair<QByteArray, QByteArray>>& headers = {},
                       const QByteArray& contentType = "application/json")
    {
        QNetworkRequest r(url(path));
        // Content-Type is sent only with a body; an empty contentType leaves it out entirely.
        if (!body.isEmpty() && !contentType.isEmpty())
            r.setRawHeader("Content-Type", contentType);
        if (!token.isEmpty())
            r.setRawHeader("Authorization", "Bearer " + token);
        // Extra headers are set last, so they replace Content-Type or Authorization if they name
        // either one.
        for (const auto& h : headers)
            r.setRawHeader(h.first, h.second);
        QNetworkReply* reply = net.sendCustomRequest(r, method, body);
        // If the deadline passes first, the answer is built from the unfinished reply.
        waitFor([&] { return reply->isFinished(); });
        HttpAnswer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.json = QJsonDocument::fromJson(a.body).object();
        a.headers = reply->rawHeaderPairs();
        // The reply belongs to net, and deleteLater frees it the next time events are processed.
        reply->deleteLater();
        return a;
    }
    HttpAnswer get(const QString& path) { return request("GET", path); }
    HttpAnswer patch(const QString& path, const QJsonObject& o)
    {
        return request("PATCH", path, QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    HttpAnswer post(const QString& path, const QJsonObject& o = {})
    {
        // Posting an empty object sends no body, so no Content-Type header goes out either.
        return request("POST", path, o.isEmpty() ? QByteArray() : QJsonDocument(o).toJson(QJsonDocument::Compact));
    }

    // Valid frames of `command` (0: every edit command 21..42) to `address` (0: any).
    std::vector<SimFrame> frames(int command = 0, int address = 0) const
    {
        std::vector<SimFrame> out;
        for (const SimFrame& f : line.frames()) {
            // With command 0, a frame with command 22 matches and one with command 205 does not;
            // with command 205, only 205 matches.
            const bool edit = command == 0 ? (f.command >= 21 && f.command <= 42) : f.command == command;
            if (f.valid && edit && (address == 0 || f.address == address))
                out.push_back(f);
        }
        return out;
    }

    // dir is declared first so it outlives the pty whose path lies inside it.
    QTemporaryDir dir;
    SimLine line;
    std::unique_ptr<PtyServer> pty;
    std::unique_ptr<TcpServer> tcp;
    QString port;
    QtEventPump pump;
    ServerConfig config;
    std::unique_ptr<NetworkServer> server;
    QNetworkAccessManager net;
    // When token is empty, requests carry no Authorization header.
    QByteArray token;
    qint64 clockOffsetMs = 0;
    bool started = false;
    QString startError;
};

// A user line for the configuration: NAME, ROLE and the hash of PASSWORD.
inline AccessControl::User user(const QString& name, Role role, const QByteArray& password)
{
    // The cache is static, so it is kept across all rigs and tests in the process.
    static QHash<QByteArray, QByteArray> hashes; // hashing costs a tenth of a second
    if (!hashes.contains(password))
        hashes.insert(password, PasswordHash::hash(password));
    return AccessControl::User{name, role, hashes.value(password)};
}

// The milliseconds from each change's start (by the level code it sets) to the first byte of the
// first output gain frame to `address` that carries that level, sorted: the benchmarks' latency.
inline std::vector<double> firstGainFrameDelaysMs(const std::vector<SimFrame>& frames, int address,
                                                  const std::map<int, std::int64_t>& startNs)
{
    std::vector<double> ms;
    std::map<int, bool> seen;
    for (const SimFrame& f : frames) {
        // Only valid gain frames (command 22) to address that carry at least the two level bytes
        // are counted.
        if (!f.valid || f.command != 22 || f.address != address || f.payload.size() < 2)
            continue;
        // The level is big-endian with the top bit masked off. For example, bytes 0x82 0x0D give
        // 0x820D & 0x7FFF = 525.
        const int code = ((std::uint8_t(f.payload[0]) << 8) | std::uint8_t(f.payload[1])) & 0x7FFF;
        const auto start = startNs.find(code);
        // Only the first frame carrying each code is counted. Codes with no recorded start are
        // skipped.
        if (seen[code] || start == startNs.end())
            continue;
        seen[code] = true;
        // Nanoseconds are turned into milliseconds: a gap of 2,500,000 ns gives 2.5.
        ms.push_back(double(f.startNs() - start->second) / 1e6);
    }
    // The delays are returned in ascending order.
    std::sort(ms.begin(), ms.end());
    return ms;
}

} // namespace servertest
