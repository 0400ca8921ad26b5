// The designer's command line: its options, a file to open, and help and version without a display.
#include "shell/StartupOptions.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "programs/PresetFile.h"
#include "shell/MainWindow.h"
#include "sim/UnitImage.h"
#include "support/Deadline.h"
#include "support/ShellTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The designer's parser is checked on a table of argument lists, the two flags with no column in
// the table, help and version run as a child process with no display, and a preset path handed to
// a new window.
TEST(StartupOptions, ReadsTheOptionsAndOneFileAndRefusesTheRest)
{
    // Each case lists the arguments after the program name and what parse should give. A case with
    // a non-empty error piece checks only that the message contains it and skips the other fields.
    // For example, "COM3" gives portNumber 3 with portPath left empty, a device path or a
    // scheme-prefixed port is kept whole in portPath, and "COM121" is refused with a message
    // naming the 1..120 range.
    const struct {
        QStringList args;
        QString portPath;
        int portNumber;
        QString file;
        const char* error; // a piece of the error, or empty
    } cases[] = {
        {{}, {}, 0, {}, ""},
        {{"hall.T16"}, {}, 0, "hall.T16", ""},
        {{"--port", "COM3", "hall.T16"}, {}, 3, "hall.T16", ""},
        {{"hall.T16", "--port=tcp://10.0.0.9:4001"}, "tcp://10.0.0.9:4001", 0, "hall.T16", ""},
        {{"--port", "/dev/ttyUSB0"}, "/dev/ttyUSB0", 0, {}, ""},
        {{"--port", "COM121"}, {}, 0, {}, "1..120"},
        {{"--port"}, {}, 0, {}, "port"},
        {{"--colour"}, {}, 0, {}, "colour"},
        {{"a.T16", "b.T16"}, {}, 0, {}, "one file"},
    };
    for (const auto& c : cases) {
        // parse takes the whole argument list with the program name first, so each case's
        // arguments are appended after it.
        const StartupOptions o = StartupOptions::parse(QStringList{"tolvan16-designer"} + c.args);
        // The joined arguments label every failure, so a failing row can be found in the table.
        const std::string what = c.args.join(' ').toStdString();
        // Only the first character is tested, so an empty piece means the case must parse with no
        // error at all.
        if (*c.error) {
            EXPECT_TRUE(o.error.contains(QLatin1String(c.error))) << what << ": " << o.error.toStdString();
            continue;
        }
        EXPECT_TRUE(o.error.isEmpty()) << what << ": " << o.error.toStdString();
        EXPECT_EQ(o.portPath, c.portPath) << what;
        EXPECT_EQ(o.portNumber, c.portNumber) << what;
        EXPECT_EQ(o.presetPath, c.file) << what;
    }
    // The two flags are checked apart from the table, which has no columns for them.
    const StartupOptions v = StartupOptions::parse({"tolvan16-designer", "--virtual-unit", "--quit-after-show"});
    EXPECT_TRUE(v.virtualUnit);
    EXPECT_TRUE(v.quitAfterShow);
}

TEST(StartupOptions, HelpAndVersionNeedNoDisplay)
{
    // The environment is copied and stripped of the variables Qt uses to pick or reach a display.
    // The run then passes only if these options are answered with none.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(T16_DESIGNER_PATH), args);
        // The 30 s bound makes a child that hangs fail here instead of blocking the test run.
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // Standard error is only attached to the exit-code check, and standard output is what the
        // caller compares.
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    };
    const QString help = run({QStringLiteral("--help")});
    EXPECT_TRUE(help.contains(QLatin1String("--port <port>"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QLatin1String("[file]"))) << help.toStdString();
    // -h must print exactly the same text as --help.
    EXPECT_EQ(run({QStringLiteral("-h")}), help);
    const QString version = run({QStringLiteral("--version")});
    // The version output is the program name, a space, the build's T16_VERSION and a single
    // newline, with nothing more.
    EXPECT_EQ(version, QStringLiteral("tolvan16-designer %1\n").arg(QStringLiteral(T16_VERSION)));

    // A mistyped option is bad usage, said without a display.
    QProcess bad;
    bad.setProcessEnvironment(env);
    bad.start(QStringLiteral(T16_DESIGNER_PATH),
              {QStringLiteral("--port"), QStringLiteral("COM3"), QStringLiteral("--colour")});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_EQ(bad.exitStatus(), QProcess::NormalExit);
    // Exit code 2 marks bad usage, apart from the 0 of help and version. The unknown option comes
    // after a valid --port COM3, so an earlier good option must not hide a later bad one.
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("unknown option --colour"));
}

TEST(StartupOptions, AFileOnTheCommandLineIsOpenedOnceTheWindowIsUp)
{
    SettingsSandbox settings;
    RecordingHelpViewer viewer;
    const DeviceModel model = DeviceModel::fromCode(3); // the configuration of a first run
    MatrixParameters params;
    ResetMatrixDefaults(params);
    // Two bytes at one crosspoint's offset are set to marked values, so the window's loaded
    // parameters can be recognised once they are rebuilt into an image with the same model.
    MatrixImage image = BuildMatrixImage(params, model);
    const auto at = std::size_t(UnitImage::crosspoint(2, 3));
    image[at] = 0x01;
    image[at + 1] = 0xC2;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hall.T16"));
    QString error;
    ASSERT_TRUE(PresetFile::writeFile(path, image, &error)) << error.toStdString();

    // Only presetPath is set, and every other option keeps its default.
    StartupOptions o;
    o.presetPath = path;
    MainWindow window(o, viewer);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // opened rebuilds an image from the session's current parameters and turns true only when both
    // marked bytes match, that is once the file's contents are in the store.
    auto opened = [&] {
        const MatrixImage now = BuildMatrixImage(window.session().store.params, model);
        return now[at] == 0x01 && now[at + 1] == 0xC2;
    };
    // The check is polled because the file is expected to open after the window is up, not at
    // once.
    ASSERT_TRUE(Eventually([&] { return opened(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // no dialog asked for a file
    cancelModalWatchers();
}

} // namespace
