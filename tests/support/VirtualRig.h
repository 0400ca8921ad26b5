#pragma once
// A designer-side Session on a virtual clock, wired to virtual units on an in-process line, for
// procedure tests with long waits (a 36 s recall runs in milliseconds). Header only; tests only.
#include "link/FrameCodec.h"
#include "link/LinkSession.h"
#include "link/PortSettings.h"
#include "link/Session.h"
#include "sim/InProcessLine.h"
#include "sim/SimLine.h"
#include "sim/VirtualClockPump.h"
#include "support/RecordingObserver.h"

#include <QStringList>
#include <memory>
#include <vector>

struct VirtualRig {
    VirtualClockPump pump;
    SimLine sim;
    InProcessLine* line = nullptr;
    Session session{pump, [this](LinkState& l) {
                        auto p = std::make_unique<InProcessLine>(l, sim, pump);
                        line = p.get();
                        return std::unique_ptr<LineTransport>(std::move(p));
                    }};
    PortSettings ports;
    LinkSession link{session, ports};
    RecordingObserver seen;

    explicit VirtualRig(int modelCode = 11)
    {
        session.store.model = DeviceModel::fromCode(modelCode);
        ports.setOneRunPath(QStringLiteral("virtual"));
        session.addObserver(&seen);
    }
    ~VirtualRig() { session.removeObserver(&seen); }

    VirtualUnit& unit(int address, int modelCode = 11)
    {
        VirtualUnit& u = sim.addUnit(std::uint8_t(address));
        u.setModel(DeviceModel::fromCode(modelCode));
        return u;
    }
    // Sending on, as after a quick connect to `address`: the port open, and its quiet time after
    // the open over.
    void online(int address)
    {
        session.command.Address = std::uint8_t(address);
        session.link.SendEnabled = 1;
        session.link.LinkConnected = kSet;
        line->open();
        pump.wait(FrameCodec::kOpenQuietMs);
    }
    // Valid frames of one command seen on the line, in order.
    std::vector<SimFrame> frames(int command) const
    {
        std::vector<SimFrame> out;
        for (const SimFrame& f : sim.frames())
            if (f.valid && f.command == command)
                out.push_back(f);
        return out;
    }
    static double ms(std::int64_t ns) { return double(ns) / 1e6; }
};
