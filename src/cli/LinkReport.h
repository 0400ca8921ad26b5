#pragma once
#include "link/SessionObserver.h"

// What tolvan16ctl keeps of the link's facts for its messages: whether the unit answered the
// handshake (its status reply, which reports the unit's lock, arrived).
class LinkReport : public SessionObserver {
public:
    void unitLockChanged(bool /*locked*/) override { m_unitAnswered = true; }

    bool unitAnswered() const { return m_unitAnswered; }

private:
    bool m_unitAnswered = false;
};
