#pragma once
// The editor's logic on the in-process virtual line (virtual clock): a connected unit at address 1
// and the deferred send, its ticks driven by the test. EditorWindowFixture.h adds the window.
#include "editor/DeferredSend.h"
#include "editor/MatrixCommands.h"
#include "link/Session.h"
#include "sim/InProcessLine.h"
#include "sim/SimLine.h"
#include "sim/VirtualClockPump.h"

#include <gtest/gtest.h>
#include <memory>
#include <tuple>
#include <vector>

// Command, selector and channel of a frame, to compare whole sequences of frames at once.
using FrameKey = std::tuple<int, int, int>;

inline std::vector<FrameKey> keysOf(const std::vector<SimFrame>& frames)
{
    std::vector<FrameKey> keys;
    for (const auto& f : frames)
        keys.emplace_back(f.command, f.selector, f.channel);
    return keys;
}

// A session on the virtual line, sending on, as after a connect to the unit at address 1.
struct VirtualLineFixture : ::testing::Test {
    SimLine line;
    VirtualClockPump pump;
    std::unique_ptr<Session> session;

    void SetUp() override
    {
        line.addUnit(1);
        session = std::make_unique<Session>(
            pump, [this](LinkState& link) { return std::make_unique<InProcessLine>(link, line, pump); });
        ASSERT_TRUE(session->line().open());
        session->link.SendEnabled = 1;
        session->link.LinkConnected = 100;
        session->command.Address = 1;
    }

    // Lets the virtual line finish everything handed over (and the unit answer), then returns
    // the frames it saw since the last call.
    std::vector<SimFrame> drain()
    {
        pump.waitFor(400);
        auto frames = line.frames();
        line.clearLog();
        return frames;
    }
};

// The deferred send on its own, its ticks driven by the test.
struct EditorLineFixture : VirtualLineFixture {
    std::unique_ptr<DeferredSend> deferred;

    void SetUp() override
    {
        VirtualLineFixture::SetUp();
        deferred = std::make_unique<DeferredSend>(*session, DeferredSend::Clocking::Manual);
    }
};
