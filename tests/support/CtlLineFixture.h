#pragma once
// tolvan16ctl as the built program (T16_CTL_PATH) against virtual units that the test serves on a
// pseudo-terminal. Tests only.
#include "support/FileSizeLimit.h"
#include "support/PtyRig.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

struct CtlRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// tolvan16ctl run as the built program against units served on a pseudo-terminal by the test.
struct CtlLineFixture : ::testing::Test {
    QTemporaryDir dir;
    PtyServer server;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.start(dir.filePath("line"))) << server.errorString().toStdString();
    }
    VirtualUnit& addUnit(int address, int modelCode) { return AddServedUnit(server, address, modelCode); }
    // With `fileSizeLimit`, no file of the program can grow beyond that many bytes: a full disk.
    // `setup` prepares the process before it starts (after the environment is set).
    CtlRun run(QStringList args, bool withPort = true, rlim_t fileSizeLimit = 0,
               const std::function<void(QProcess&)>& setup = {})
    {
        if (withPort)
            args << "--port" << server.devicePath();
        QProcess p;
        if (fileSizeLimit > 0)
            p.setChildProcessModifier([fileSizeLimit] { FileSizeLimit::applyInChild(fileSizeLimit); });
        p.setProcessEnvironment(environment());
        if (setup)
            setup(p);
        p.start(QStringLiteral(T16_CTL_PATH), args);
        CtlRun r;
        if (!p.waitForFinished(180000)) // a failing connect runs all ten attempts: ~30 s unloaded
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    // The program's environment: the test's own, with a settings folder of the test's.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.remove("TOLVAN16_PORT");
        env.remove("TOLVAN16_ADDRESS");
        return env;
    }
    std::vector<SimFrame> frames(int command, int selector = -1) { return ServedFramesOf(server, command, selector); }
    // Every online command ends with the Disconnect: its frame twice, the last one on the line.
    void expectClosingDisconnect()
    {
        const auto all = server.line().frames();
        ASSERT_GE(all.size(), 2u);
        const SimFrame& last = all.back();
        const SimFrame& before = all[all.size() - 2];
        EXPECT_EQ(last.command, 230);
        EXPECT_EQ(last.selector, 80);
        EXPECT_EQ(before.command, 230);
        EXPECT_EQ(before.selector, 80);
    }
};
