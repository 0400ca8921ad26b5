#pragma once
#include "sim/SimLine.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Serves a SimLine on a TCP port of the loopback address, as a serial device server offers a
// line on the network: raw bytes both ways, one client at a time (a newer client takes the line
// over from an older one). Runs its own thread; every read is stamped with the monotonic clock,
// so byte gaps are measured as over the pseudo-terminal.
//
// hangUp() drops the client's connection (the client sees the far end close and must reconnect);
// the frame in progress ends as "cut" and queued replies are lost. With downMs > 0 the server also
// stops listening for that long, so reconnects are refused until it is back.
//
// All public calls may be made from any thread.
class TcpServer {
public:
    // Serves a line of its own.
    TcpServer();
    // Serves `line`, which must outlive the server.
    explicit TcpServer(SimLine& line);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on 127.0.0.1:`port` (0: a free port the system picks) and starts serving. False
    // (with errorString()) when the port cannot be had.
    bool start(quint16 port = 0);
    void stop();

    // The port listened on (the one picked when 0 was asked for).
    quint16 port() const;
    // "tcp://127.0.0.1:<port>": what the designer and tolvan16ctl take as --port.
    QString devicePath() const;
    QString errorString() const;

    void hangUp(int downMs = 0);
    // How many hang-ups were completed (listening again).
    int hangUps() const;
    // Connections accepted so far.
    int accepted() const;
    // Whether a client is connected now.
    bool hostPresent() const;

    SimLine& line() { return *m_line; }
    void withLine(const std::function<void(SimLine&)>& block);

private:
    bool listenOn(quint16 port, QString* error);
    void closeClient();
    void serve();
    void wake();

    std::unique_ptr<SimLine> m_ownLine;
    SimLine* m_line;

    mutable std::mutex m_mutex; // guards the fields below
    std::condition_variable m_changed;
    int m_listenFd = -1;
    int m_clientFd = -1;
    quint16 m_port = 0;
    QString m_error;
    int m_hangUpRequestMs = -1;
    int m_hangUpsClosed = 0;
    int m_hangUps = 0;
    int m_accepted = 0;
    std::int64_t m_relistenAtNs = -1;
    bool m_stopRequested = false;

    int m_wakeFd = -1;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};
