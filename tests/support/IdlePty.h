#pragma once
// A pseudo-terminal whose slave side exists as long as the object: a present serial device with
// no unit behind it. Tests only.
#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

class IdlePty {
public:
    IdlePty()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_path = QString::fromLocal8Bit(ptsname(m_master));
    }
    ~IdlePty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    QString path() const { return m_path; }

private:
    int m_master = -1;
    QString m_path;
};
