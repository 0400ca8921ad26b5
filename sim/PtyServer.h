#pragma once
#include "sim/LineServer.h"

#include <QString>

// Serves a SimLine on a pseudo-terminal from its own thread. The host (the designer's
// QSerialPort, or any program) opens the slave device, or the symlink given to start(); the
// server reads the master side with a monotonic timestamp per read, feeds the line and writes
// the units' replies when they are due.
//
// The slave is put in raw mode (no echo, no newline translation) and the server keeps one slave
// descriptor open itself, so the line survives the host closing and reopening it. It watches the
// slave device for the host's opens and closes: replies that come due while no host has the
// device open are lost, as bytes sent to a closed serial port are, instead of waiting in the pty
// for the next open.
// hangUp() closes the master: the host's port sees a read error and must reopen; a new pty
// then takes over behind the same symlink (without a symlink the device path changes).
//
// All public calls may be made from any thread.
class PtyServer : public LineServer {
public:
    // Serves a line of its own.
    PtyServer();
    // Serves `line`, which must outlive the server.
    explicit PtyServer(SimLine& line);
    ~PtyServer() override;

    // Opens the pty, makes `linkPath` (if given) a symlink to the slave device and starts
    // serving. False (with errorString()) when the pty cannot be opened or the link cannot be
    // made; an existing file that is not a symlink is never replaced.
    bool start(const QString& linkPath = {});
    // Stops serving, closes the pty and removes the symlink. Also done by the destructor.
    void stop();

    // The symlink if one was given, else the current /dev/pts/N.
    QString devicePath() const;
    // The current /dev/pts/N.
    QString slavePath() const;

    // hangUp(downMs) closes the master and the server's own slave descriptor. After `downMs` a
    // new pty opens behind the symlink (during that time the symlink is gone, so opening it fails).

    // Whether a host has the device open now.
    bool hostPresent() const;

private:
    bool openPty(QString* error);
    void closePty();
    bool pointLink(QString* error);
    void removeLink();
    void serve() override;
    void readWatch(QByteArray& out);

    QString m_linkPath;

    // Guarded by m_mutex:
    int m_masterFd = -1;
    int m_slaveFd = -1;
    QString m_slavePath;
    std::int64_t m_reopenAtNs = -1;

    int m_watchFd = -1; // inotify: the host's opens and closes of the slave device
    int m_watch = -1;
    int m_hostOpens = 0;
};
