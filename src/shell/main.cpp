// tolvan16-designer: the editor and remote control for TOLVAN16 units.
#include "platform/DiskSync.h"
#include "platform/QtEventPump.h"
#include "platform/TerminationSignal.h"
#include "platform/gui/DesktopHelpViewer.h"
#include "shell/FirstShowReporter.h"
#include "shell/MainWindow.h"
#include "shell/StartupOptions.h"
#include "shell/VirtualUnitHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    // Started before anything else, so FirstShowReporter measures from the start of main.
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Help, the version and a mistyped option need no window system: answered before anything
    // looks for a display.
    if (const QString unknown = StartupOptions::unknownLongOption(argc, argv); !unknown.isEmpty()) {
        // Exit code 2 marks a usage error, here and after parse() below.
        std::fprintf(stderr, "tolvan16-designer: unknown option %s\n%s\n", qPrintable(unknown),
                     qPrintable(StartupOptions::usage()));
        return 2;
    }
    if (StartupOptions::asksForHelpOrVersion(argc, argv)) {
        // A QCoreApplication holds the name and version that the help and version texts use,
        // without needing a window system.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("tolvan16-designer"));
        QCoreApplication::setApplicationVersion(QStringLiteral(T16_VERSION));
        const bool help = StartupOptions::asksForHelp(argc, argv);
        // Only the version text gets a newline added here.
        const QString text = help ? StartupOptions::helpText() : StartupOptions::versionText() + QLatin1Char('\n');
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    // Both are called before the QApplication object is constructed.
    QtEventPump::preferLightDispatcher();
    DiskSync::reportFileSizeLimitAsWriteError();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvan16-designer"));
    QApplication::setApplicationVersion(QStringLiteral(T16_VERSION));
    QApplication::setOrganizationName(QStringLiteral("TOLVAN16"));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvan16-designer"));
    // The main window decides when the application ends (after its closing sequence).
    QApplication::setQuitOnLastWindowClosed(false);

    // A parse error also ends with the usage text and exit code 2, before any window exists.
    StartupOptions options = StartupOptions::parse(QApplication::arguments());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "tolvan16-designer: %s\n%s\n", qPrintable(options.error),
                     qPrintable(StartupOptions::usage()));
        return 2;
    }

    std::unique_ptr<VirtualUnitHost> virtualUnit;
    // The virtual unit starts before the window is built, so its device path is already in the
    // options the window receives. If it cannot start, the program exits with code 1.
    if (options.virtualUnit) {
        virtualUnit = std::make_unique<VirtualUnitHost>();
        if (!virtualUnit->start()) {
            std::fprintf(stderr, "tolvan16-designer: no virtual unit: %s\n", qPrintable(virtualUnit->errorString()));
            return 1;
        }
        options.virtualUnitPath = virtualUnit->devicePath();
        std::fprintf(stderr, "tolvan16-designer: virtual unit at address %d on %s (COM%d)\n", VirtualUnitHost::kAddress,
                     qPrintable(options.virtualUnitPath), MainWindow::kVirtualUnitCom);
    }

    // Declared before the block, so the help viewer outlives the main window.
    DesktopHelpViewer helpViewer;
    int exitCode = 0;
    {
        // The window and the signal handler live in this block and are destroyed before main
        // returns. That is why exec's result is kept in exitCode.
        MainWindow window(options, helpViewer);
        TerminationSignal termination;
        // A termination signal goes through the window's own shutdown sequence rather than
        // quitting the application directly.
        QObject::connect(&termination, &TerminationSignal::received, &window,
                         [&window](int) { window.requestShutdown(MainWindow::CloseReason::Signal); });
        QObject::connect(
            &window, &MainWindow::shutdownFinished, &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);

        std::unique_ptr<FirstShowReporter> reporter;
        // With quitAfterShow, the first show is reported and then the same shutdown is requested,
        // so the program starts and ends by itself.
        if (options.quitAfterShow) {
            reporter = std::make_unique<FirstShowReporter>(&window, sinceStart);
            QObject::connect(reporter.get(), &FirstShowReporter::reported, &window,
                             [&window] { window.requestShutdown(MainWindow::CloseReason::Signal); });
        }
        window.show();
        exitCode = app.exec();
    }
    return exitCode;
}
