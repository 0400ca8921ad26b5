// The abort rule of PumpWait, on the real pump (monotonic clock, Qt event loop) and on the
// virtual clock: an abort ends the next wait at once, unless an AbortDeferral lives, which lets
// an aborted procedure finish its own short ending in full.
#include "platform/QtEventPump.h"
#include "sim/VirtualClockPump.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct PumpCase {
    const char* name;
    std::function<std::unique_ptr<EventPump>()> make;
};

class PumpAbort : public ::testing::TestWithParam<PumpCase> {};

TEST_P(PumpAbort, AnAbortEndsTheNextWaitUnlessADeferralLives)
{
    const std::unique_ptr<EventPump> pump = GetParam().make();
    pump->requestAbort();
    EXPECT_THROW(pump->wait(5), ProcedureAborted);
    {
        const EventPump::AbortDeferral ending(*pump);
        const std::int64_t before = pump->nowMs();
        EXPECT_NO_THROW(pump->wait(30));
        pump->waitNoThrow(20);
        EXPECT_GE(pump->nowMs() - before, 50) << "the waits were cut short";
        EXPECT_TRUE(pump->abortRequested()); // the request stays
    }
    EXPECT_THROW(pump->wait(1), ProcedureAborted);
    const std::int64_t before = pump->nowMs();
    pump->waitNoThrow(1000);
    EXPECT_LT(pump->nowMs() - before, 1000);
    pump->clearAbort();
    EXPECT_NO_THROW(pump->wait(1));
}

INSTANTIATE_TEST_SUITE_P(
    Pumps, PumpAbort,
    ::testing::Values(PumpCase{"Qt", [] { return std::unique_ptr<EventPump>(std::make_unique<QtEventPump>()); }},
                      PumpCase{"VirtualClock",
                               [] { return std::unique_ptr<EventPump>(std::make_unique<VirtualClockPump>()); }}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
