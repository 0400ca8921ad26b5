#pragma once
// The designer's side of a real line: the virtual unit served on a pseudo-terminal, the real paced
// writer on a QSerialPort, a Session on the real event pump, the port open and sending on.
// Derive a fixture from it (with ::testing::Test) or hold one; start() in SetUp.
//
// Waiting: every wait here is for a condition, with a deadline of seconds (kDeadlineMs) that a
// healthy run never comes near, so a loaded machine makes a test slower, never red. Timing rules
// belong on the virtual clock (VirtualRig); over the pty only the writer's own clock is exact.
#include "link/PacedWriter.h"
#include "link/Session.h"
#include "model/DeviceModel.h"
#include "platform/QtEventPump.h"
#include "sim/PtyServer.h"
#include "sim/SimLine.h"
#include "support/Deadline.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// A unit of configuration `modelCode` added to a line while `server` serves it.
inline VirtualUnit& AddServedUnit(PtyServer& server, int address, int modelCode)
{
    VirtualUnit* u = nullptr;
    server.withLine([&](SimLine& l) {
        u = &l.addUnit(std::uint8_t(address));
        u->setModel(DeviceModel::fromCode(modelCode));
    });
    return *u;
}

// Valid frames of `command` (and `selector`, unless -1) the served line has seen, in order.
inline std::vector<SimFrame> ServedFramesOf(PtyServer& server, int command, int selector = -1)
{
    std::vector<SimFrame> out;
    for (const SimFrame& f : server.line().frames())
        if (f.valid && f.command == command && (selector < 0 || f.selector == selector))
            out.push_back(f);
    return out;
}

struct PtyRig {
    QTemporaryDir dir;
    PtyServer server;
    QtEventPump pump;
    std::unique_ptr<Session> session;
    PacedWriter* writer = nullptr;

    PtyRig() = default;
    PtyRig(const PtyRig&) = delete;
    PtyRig& operator=(const PtyRig&) = delete;
    ~PtyRig() { stopRig(); }

    // How far startRig() takes the designer's side.
    enum class Line {
        Closed, // the port not opened: a procedure under test opens it
        Open,   // the port open and sending on
        Online, // and connected to the first unit, as after a quick connect
    };

    // Serves units at `addresses` (of configuration `modelCode`) and brings the session to `line`.
    ::testing::AssertionResult startRig(std::initializer_list<int> addresses = {1}, int modelCode = 11,
                                        Line line = Line::Online)
    {
        if (!dir.isValid())
            return ::testing::AssertionFailure() << "no temporary folder";
        for (int a : addresses)
            server.line().addUnit(std::uint8_t(a)).setModel(DeviceModel::fromCode(modelCode));
        if (!server.start(dir.filePath(QStringLiteral("line"))))
            return ::testing::AssertionFailure() << "pty: " << server.errorString().toStdString();
        session = std::make_unique<Session>(pump, [this](LinkState& link) {
            auto w = std::make_unique<PacedWriter>(link);
            writer = w.get();
            return w;
        });
        session->store.model = DeviceModel::fromCode(modelCode);
        writer->setPortName(server.devicePath());
        if (line == Line::Closed)
            return ::testing::AssertionSuccess();
        if (!writer->open())
            return ::testing::AssertionFailure() << "the writer could not open " << server.devicePath().toStdString();
        session->link.SendEnabled = 1;
        if (line == Line::Online && addresses.size() > 0) {
            session->link.LinkConnected = 100;
            session->command.Address = std::uint8_t(*addresses.begin());
        }
        return ::testing::AssertionSuccess();
    }

    // A unit added while the line is served.
    VirtualUnit& addUnit(int address, int modelCode) { return AddServedUnit(server, address, modelCode); }

    // Lets frames already handed over reach the line, then closes the session before the line.
    void stopRig()
    {
        if (writer)
            writer->drain(2000);
        session.reset();
        writer = nullptr;
        server.stop();
    }

    // Runs the event loop until `done` holds or `ms` pass; returns whether it holds.
    bool waitUntil(const std::function<bool()>& done, int ms = kDeadlineMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms)
                return done();
            pump.wait(5);
        }
        return true;
    }
    // Until the unit has seen `n` frames (valid or not) since its log was last cleared.
    bool waitFrames(std::size_t n, int ms = kDeadlineMs)
    {
        return waitUntil([&] { return server.line().frameCount() >= n; }, ms);
    }
    // Until the unit has seen `n` valid frames of `command`.
    bool waitFramesOf(int command, std::size_t n, int ms = kDeadlineMs)
    {
        return waitUntil([&] { return framesOf(command).size() >= n; }, ms);
    }
    // Until every frame handed over has left the writer.
    bool waitIdle(int ms = kDeadlineMs)
    {
        return waitUntil([&] { return session->link.PendingFrames.load() == 0; }, ms);
    }
    // The one-second resend repeats the last frame when its answer has not been parsed yet, which
    // a loaded machine can make happen at any time; such a repeat is the same frame straight after
    // itself. Fold adjacent copies only where the flushes themselves never send the same frame
    // twice in a row (several marks, or a value changed between the two ticks).
    static std::vector<SimFrame> foldRepeats(const std::vector<SimFrame>& frames)
    {
        std::vector<SimFrame> out;
        for (const SimFrame& f : frames)
            if (out.empty() || out.back().wire != f.wire)
                out.push_back(f);
        return out;
    }

    // Valid frames of one command the unit has seen, in order.
    std::vector<SimFrame> framesOf(int command) { return ServedFramesOf(server, command); }
};
