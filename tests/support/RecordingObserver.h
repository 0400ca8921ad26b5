#pragma once
// Every fact the link reports to a session's observers, recorded in order. Tests only.
#include "link/SessionObserver.h"

#include <utility>
#include <vector>

// Records every fact the link reports, in order.
struct RecordingObserver : SessionObserver {
    std::vector<int> progress;
    std::vector<int> framesSentTo;
    std::vector<int> handshakes;
    std::vector<std::pair<int, LineActivity>> activity;
    std::vector<bool> connection;
    std::vector<bool> connectRunningSeen;
    int disconnectStarts = 0;
    std::vector<int> disconnectedFrom;
    std::vector<bool> unitLock;
    std::vector<bool> lockSeen;
    std::vector<bool> textRefreshes;
    int linesUnavailable = 0;

    void progressChanged(int v) override { progress.push_back(v); }
    void frameSent(int address) override { framesSentTo.push_back(address); }
    void handshakeTried(int address) override { handshakes.push_back(address); }
    void lineActivity(int address, LineActivity a) override { activity.emplace_back(address, a); }
    void connectionChanged(bool c) override { connection.push_back(c); }
    void connectRunning(bool r) override { connectRunningSeen.push_back(r); }
    void disconnectStarted() override { ++disconnectStarts; }
    void disconnected(int address) override { disconnectedFrom.push_back(address); }
    void unitLockChanged(bool locked) override { unitLock.push_back(locked); }
    void lockStateSeen(bool locked) override { lockSeen.push_back(locked); }
    void refreshTexts(bool online) override { textRefreshes.push_back(online); }
    void lineUnavailable() override { ++linesUnavailable; }

    // The gauge as it stands: the last progress reported, 0 before any.
    int lastProgress() const { return progress.empty() ? 0 : progress.back(); }
    // Whether the last connect or quick connect ended connected (false before any).
    bool connected() const { return !connection.empty() && connection.back(); }
    // The unit's lock as last reported (false before any report).
    bool locked() const { return !unitLock.empty() && unitLock.back(); }
};
