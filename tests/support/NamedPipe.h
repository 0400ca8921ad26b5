#pragma once
// A named pipe (FIFO) in a test's folder, and a watchdog for code that must refuse it at once:
// opening a pipe for reading blocks until someone opens it for writing. Should the code under
// test block there, the watchdog opens the writing end after `deadlineMs` and closes it again, so
// the reader sees an end of file and the test fails on fired() instead of hanging.
#include <QByteArray>
#include <QString>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class NamedPipe {
public:
    explicit NamedPipe(const QString& path) : m_path(path.toLocal8Bit())
    {
        m_created = ::mkfifo(m_path.constData(), 0600) == 0;
    }
    bool created() const { return m_created; }
    QString path() const { return QString::fromLocal8Bit(m_path); }

    class Watchdog {
    public:
        Watchdog(const NamedPipe& pipe, int deadlineMs = 5000)
            : m_path(pipe.m_path), m_thread([this, deadlineMs] { run(deadlineMs); })
        {
        }
        ~Watchdog() { stop(); }
        Watchdog(const Watchdog&) = delete;
        Watchdog& operator=(const Watchdog&) = delete;

        // The code under test has returned: the watchdog ends. True when it had to release a
        // blocked reader.
        bool stop()
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done = true;
            }
            m_wake.notify_all();
            if (m_thread.joinable())
                m_thread.join();
            return m_fired;
        }

    private:
        void run(int deadlineMs)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(deadlineMs), [this] { return m_done; }))
                return;
            // A reader is blocked in open(): the writing end opens once it is there (ENXIO before).
            while (!m_done) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    m_fired = true;
                    ::close(fd);
                    return;
                }
                if (errno != ENXIO)
                    return;
                m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; });
            }
        }

        QByteArray m_path;
        std::mutex m_mutex;
        std::condition_variable m_wake;
        bool m_done = false;
        bool m_fired = false;
        std::thread m_thread;
    };

private:
    QByteArray m_path;
    bool m_created = false;
};
