// The signals that end a run in order: each reaches the event loop as received(signal), and a
// program started to ignore hang-ups (nohup) keeps ignoring them.
#include "platform/TerminationSignal.h"
#include "support/Deadline.h"

#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(TerminationSignal, TermIntAndHangUpReachTheEventLoop)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        TerminationSignal termination;
        ASSERT_TRUE(termination.installed());
        int seen = 0;
        QObject::connect(&termination, &TerminationSignal::received, [&](int s) { seen = s; });
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_TRUE(Eventually([&] { return seen == signalNumber; })) << signalNumber;
    }
}

TEST(TerminationSignal, HangUpsIgnoredAtTheStartStayIgnored)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        TerminationSignal termination;
        struct sigaction now = {};
        ::sigaction(SIGHUP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
    }
    struct sigaction after = {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    ::sigaction(SIGHUP, &before, nullptr);
}

} // namespace
