#pragma once
// A disk that fills up, for tests of saving: while a FileSizeLimit lives, no file of this process
// can grow beyond `bytes` (RLIMIT_FSIZE). A write past the limit fails with EFBIG instead of
// raising SIGXFSZ, which is ignored meanwhile. Works for every user, root included, and needs no
// special file system. For a child process, applyInChild() does the same between fork and exec
// (QProcess::setChildProcessModifier); an ignored signal stays ignored across exec.
#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_active = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (m_active) {
            rlimit lowered = m_old;
            lowered.rlim_cur = bytes; // only the soft limit: it can be raised back without privilege
            m_active = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        }
    }
    ~FileSizeLimit()
    {
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set: the test cannot show what it is about.
    bool active() const { return m_active; }

    // Async-signal-safe; for the child of a fork before it execs.
    static void applyInChild(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
            limit.rlim_cur = bytes;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_active = false;
};
