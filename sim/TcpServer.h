#pragma once
#include "sim/LineServer.h"

#include <QString>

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
class TcpServer : public LineServer {
public:
    // Serves a line of its own.
    TcpServer();
    // Serves `line`, which must outlive the server.
    explicit TcpServer(SimLine& line);
    ~TcpServer() override;

    // Listens on 127.0.0.1:`port` (0: a free port the system picks) and starts serving. False
    // (with errorString()) when the port cannot be had.
    bool start(quint16 port = 0);
    void stop();

    // The port listened on (the one picked when 0 was asked for).
    quint16 port() const;
    // "tcp://127.0.0.1:<port>": what the designer and tolvan16ctl take as --port.
    QString devicePath() const;

    // Connections accepted so far.
    int accepted() const;
    // Whether a client is connected now.
    bool hostPresent() const;

private:
    bool listenOn(quint16 port, QString* error);
    void closeClient();
    void serve() override;

    // Guarded by m_mutex:
    int m_listenFd = -1;
    int m_clientFd = -1;
    quint16 m_port = 0;
    int m_accepted = 0;
    std::int64_t m_relistenAtNs = -1;
};
