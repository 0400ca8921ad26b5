/*
 * Implements the load scope. The constructor flushes pending marks before silencing the link, and
 * the destructor discards marks before restoring the saved value.
 */
#include "editor/LoadWithoutSending.h"

#include "editor/DeferredSend.h"
#include "link/Session.h"

LoadWithoutSending::LoadWithoutSending(DeferredSend& deferred)
    : m_session(deferred.session()), m_deferred(deferred), m_linkConnected(m_session.link.LinkConnected)
{
    m_deferred.sendPendingNow();
    m_session.link.LinkConnected = 0;
}

LoadWithoutSending::~LoadWithoutSending()
{
    m_deferred.ClearDirtyCounters();
    m_session.link.LinkConnected = m_linkConnected;
}
