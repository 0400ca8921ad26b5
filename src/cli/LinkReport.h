#pragma once
#include "link/SessionObserver.h"

// What tolvan16ctl keeps of the link's facts for its messages: whether the unit answered the
// handshake (its status reply arrived) and whether it reported its front panel locked.
class LinkReport : public SessionObserver {
public:
    void unitLockChanged(bool locked) override
    {
        m_unitAnswered = true;
        m_locked = locked;
    }
    void connectionChanged(bool connected) override { m_connected = connected; }

    bool unitAnswered() const { return m_unitAnswered; }
    bool unitLocked() const { return m_locked; }
    bool connected() const { return m_connected; }

private:
    bool m_unitAnswered = false;
    bool m_locked = false;
    bool m_connected = false;
};
