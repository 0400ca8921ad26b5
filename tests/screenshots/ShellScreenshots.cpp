// Screenshots of every window of the designer's shell, for docs/screenshots/. Not a test: run it
// under a real X server (scripts/screenshots uses Xvfb) so that fonts and styles are those
// an operator sees. Usage: t16_shell_screenshots OUTPUT_DIR
#include "editor/MatrixEdits.h"
#include "editor/widgets/EditorWindow.h"
#include "link/PortSettings.h"
#include "model/MatrixImageCodec.h"
#include "platform/gui/HelpViewer.h"
#include "programs/PresetFile.h"
#include "programs/ProgramName.h"
#include "shell/AboutDialog.h"
#include "shell/BannerDialog.h"
#include "shell/ComSetupDialog.h"
#include "shell/CompareWindow.h"
#include "shell/ConnectDialog.h"
#include "shell/LineMonitorWindow.h"
#include "shell/LockDialog.h"
#include "shell/MainWindow.h"
#include "shell/ManualWindow.h"
#include "shell/SearchDialog.h"
#include "shell/UnitBackupDialog.h"
#include "shell/UnlockDialog.h"
#include "sim/PtyServer.h"
#include "sim/UnitImage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdio>
#include <functional>

namespace {

struct NoViewer : HelpViewer {
    bool show(const QString&, QWidget*) override { return false; }
};

QString g_out;

void save(QWidget* w, const char* name)
{
    QApplication::processEvents();
    const QString path = QDir(g_out).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (!w->grab().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s %dx%d\n", qPrintable(path), w->width(), w->height());
}

// Shows `w`, lets it settle and saves it.
void shoot(QWidget* w, const char* name)
{
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    QTest::qWait(150);
    save(w, name);
}

// Runs `handle` on the next modal window other than `except`, once it is on screen.
void onModal(std::function<void(QWidget*)> handle, QWidget* except = nullptr)
{
    auto* t = new QTimer;
    t->setInterval(20);
    QObject::connect(t, &QTimer::timeout, t, [t, handle, except] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || m == except || !m->isVisible())
            return;
        t->stop();
        t->deleteLater();
        QTest::qWait(150);
        handle(m);
    });
    t->start();
}

// Saves the next modal window as `name` and closes it.
void shootNextModal(const char* name, QWidget* except = nullptr)
{
    onModal(
        [name](QWidget* m) {
            save(m, name);
            if (auto* d = qobject_cast<QDialog*>(m))
                d->accept();
        },
        except);
}

void click(QWidget* root, const char* name)
{
    for (auto* b : root->findChildren<QAbstractButton*>()) {
        if (b->accessibleName() == QLatin1String(name)) {
            b->click();
            return;
        }
    }
    std::fprintf(stderr, "no button %s\n", name);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: t16_shell_screenshots OUTPUT_DIR\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.filePath(QStringLiteral("user")));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, settings.filePath(QStringLiteral("system")));
    QDir::setCurrent(settings.path()); // no help file here

    PtyServer server;
    server.withLine([](SimLine& line) {
        line.addUnit(1);
        line.addUnit(5);
    });
    if (!server.start()) {
        std::fprintf(stderr, "no pty: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    NoViewer viewer;
    StartupOptions options;
    options.virtualUnitPath = server.devicePath();
    MainWindow w(options, viewer);
    w.resize(1000, 700);
    shoot(&w, "main-window-4x4");

    // Closed-dialog shots.
    shoot(w.aboutDialog(), "about");
    w.aboutDialog()->hide();
    shoot(w.connectDialog(), "connect");
    w.connectDialog()->hide();
    w.ports().registerVirtualPort(12, server.devicePath());
    shoot(w.comSetupDialog(), "com-setup");
    {
        // The port list open: a grab of the screen, since the list is a window of its own.
        auto* list = w.comSetupDialog()->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        list->showPopup();
        QTest::qWait(300);
        const QRect r = w.comSetupDialog()->frameGeometry().adjusted(-4, -4, 4, 260);
        const QString path = QDir(g_out).filePath(QStringLiteral("com-setup-port-list.png"));
        if (QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(path))
            std::printf("%s\n", qPrintable(path));
        list->hidePopup();
        QTest::qWait(100);
        for (auto* e : w.comSetupDialog()->findChildren<QLineEdit*>())
            if (e->accessibleName() == QLatin1String("Network host"))
                e->setText(QStringLiteral("192.168.1.50"));
        click(w.comSetupDialog(), "Network");
        QTest::qWait(150);
        save(w.comSetupDialog(), "com-setup-network");
        click(w.comSetupDialog(), "Serial port");
    }
    w.comSetupDialog()->hide();
    shoot(w.bannerDialog(), "banner");
    w.bannerDialog()->hide();
    shoot(w.lockDialog(), "lock-4x4");
    w.lockDialog()->hide();
    shoot(w.unlockDialog(), "unlock");
    w.unlockDialog()->hide();

    // Help without a help file and without the manual: the warning box.
    const QString manual = ManualWindow::findManual();
    w.setManualPath(QString());
    shootNextModal("help-missing");
    w.showHelp();
    // With the manual that comes with the designer, Help > Content shows it.
    w.setManualPath(manual);
    w.showHelp();
    if (w.manualWindow()) {
        w.manualWindow()->resize(980, 760);
        QTest::qWait(300);
        save(w.manualWindow(), "manual");
        w.manualWindow()->browser()->scrollToAnchor(QStringLiteral("connecting"));
        QTest::qWait(200);
        save(w.manualWindow(), "manual-connecting");
        w.manualWindow()->hide();
    }

    // The File menu with two recent files.
    {
        QTemporaryDir files;
        for (const char* name : {"Chapel.T16", "Main hall.T16"}) {
            const QString path = files.filePath(QString::fromLatin1(name));
            QString error;
            PresetFile::writeFile(path, BuildMatrixImage(w.session().store.params, w.session().store.model), &error);
            w.recentFiles().add(path);
        }
        QMenu* fileMenu = w.findChild<QMenu*>(QStringLiteral("FileMenu"));
        w.menuBar()->setActiveAction(fileMenu->menuAction());
        QTest::qWait(200);
        fileMenu->setActiveAction(w.recentFilesMenu()->menuAction());
        w.recentFilesMenu()->popup(
            fileMenu->mapToGlobal(fileMenu->actionGeometry(w.recentFilesMenu()->menuAction()).topRight()));
        QTest::qWait(300);
        // The menu and its submenu together, as they stand on the screen.
        const QRect both = fileMenu->geometry().united(w.recentFilesMenu()->geometry());
        const QPixmap shot =
            QApplication::primaryScreen()->grabWindow(0, both.x(), both.y(), both.width(), both.height());
        const QString path = QDir(g_out).filePath(QStringLiteral("file-menu.png"));
        if (shot.save(path))
            std::printf("%s %dx%d\n", qPrintable(path), both.width(), both.height());
        w.recentFilesMenu()->hide();
        fileMenu->hide();
        w.recentFiles().clear();
    }

    // 16*16, connecting: the gauge fills while the settings are read.
    w.selectConfiguration(11);
    shoot(&w, "main-window-16x16");
    shoot(w.lockDialog(), "lock");
    w.lockDialog()->hide();

    // The line monitor, open during the connect.
    w.findChild<QAction*>(QStringLiteral("ShowLineMonitor"))->trigger();
    w.lineMonitor()->resize(1200, 520);
    w.lineMonitor()->move(40, 380);
    onModal([&](QWidget* d) {
        QTimer::singleShot(2500, [&] {
            save(&w, "main-window-connecting");
            w.lineMonitor()->flushPending();
            save(w.lineMonitor(), "line-monitor-connecting");
        });
        click(d, "Connect");
    });
    w.action(MainWindow::Action::Connect)->trigger();
    QTest::qWait(300);
    save(&w, "main-window-online");

    // A saved trace longer than the monitor keeps, being opened and once it is shown.
    {
        LineMonitorWindow* monitor = w.lineMonitor();
        monitor->flushPending();
        QTemporaryDir traces;
        const QString path = traces.filePath(QStringLiteral("evening-show.jsonl"));
        QFile f(path);
        const int kept = monitor->model().rowCount();
        if (kept > 0 && f.open(QIODevice::WriteOnly)) {
            for (int i = 0; i < 180000; ++i) {
                LineItem item = monitor->model().row(i % kept).item;
                item.timeMs = 2.5 * i;
                f.write(QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact) + '\n');
            }
            f.close();
            monitor->beginOpenTrace(path);
            QTest::qWait(400);
            save(monitor, "line-monitor-opening");
            for (int i = 0; i < 600 && monitor->traceLoading(); ++i)
                QTest::qWait(100);
            QTest::qWait(150);
            save(monitor, "line-monitor-opened");
        }
        monitor->clear();
        monitor->setPaused(false);
    }
    w.lineMonitor()->hide();

    // Tools > Back up unit: the dialog while it reads, and its result.
    server.withLine([](SimLine& line) {
        VirtualUnit& u = *line.unit(1);
        for (int p : {3, 7}) {
            MatrixImage im = UnitImage::plainDefault(u.model());
            ProgramName::applyTo(im, p == 3 ? QStringLiteral("Chapel") : QStringLiteral("Hall stage"));
            u.program(p).image = im;
            u.program(p).present = true;
        }
    });
    const QString backupPath = settings.filePath(QStringLiteral("unit.t16b"));
    {
        int frames = 0;
        auto shot = QObject::connect(&w.session(), &Session::frameSubmitted, &w, [&] {
            if (++frames == 150)
                save(w.unitBackupDialog(), "backup-progress");
        });
        w.backUpUnitTo(backupPath);
        QObject::disconnect(shot);
        save(w.unitBackupDialog(), "backup-result");
        w.unitBackupDialog()->accept();
    }
    // Tools > Restore unit: what would be overwritten, then the verification per slot.
    server.withLine([](SimLine& line) {
        MatrixImage im = UnitImage::plainDefault(line.unit(1)->model());
        ProgramName::applyTo(im, QStringLiteral("Rehearsal"));
        line.unit(1)->program(3).image = im;
        line.unit(1)->program(7) = VirtualUnit::Program{};
    });
    w.restoreUnitFrom(backupPath);
    save(w.unitBackupDialog(), "restore-preview");
    click(w.unitBackupDialog(), "Restore");
    save(w.unitBackupDialog(), "restore-result");
    w.unitBackupDialog()->accept();

    // Three edits in the editor, not yet sent: Edit > Undo names the last one, and "Verify with
    // unit" finds the unit disagreeing and lists the three.
    {
        EditorWindow* editor = w.ensureEditor();
        MatrixEdits& edits = editor->edits();
        PeqBand band = w.session().store.params.peq[3][2];
        band.gain += 60;
        band.flags = 0;
        edits.peqBand(3, 2, band);
        edits.delay(2, w.session().store.params.delay[2] + 150);
        edits.inputGain(1, LevelWord(w.session().store.params.inputGain[1] - 35));
        QMenu* editMenu = w.findChild<QMenu*>(QStringLiteral("EditMenu"));
        w.menuBar()->setActiveAction(editMenu->menuAction());
        QTest::qWait(300);
        save(editMenu, "edit-menu");
        editMenu->hide();
        w.verifyWithUnit();
        QTest::qWait(200);
        save(&w, "main-window-unit-disagrees");
        w.compareWindow()->resize(720, 420);
        w.compareWindow()->rowOf({ParameterKind::Delay, 2, 0})->setCheckState(0, Qt::Checked);
        save(w.compareWindow(), "compare-window");
        w.compareWindow()->hide();
        edits.delay(2, w.session().store.params.delay[2] - 150);
    }

    // A search of 1..64 stopped after address 6: the units at 1 and 5 are listed.
    onModal([&](QWidget* modal) {
        auto* d = qobject_cast<SearchDialog*>(modal);
        if (!d)
            return;
        QObject::connect(&w.session(), &Session::frameSubmitted, d, [d](const QByteArray& f) {
            if (f.size() > 1 && quint8(f[1]) == 231 && quint8(f[0]) == 6)
                click(d, "Stop");
        });
        click(d, "Search");
        save(d, "search-devices");
        d->accept();
    });
    w.action(MainWindow::Action::Search)->trigger();

    // Lock with a success message, the locked main window, then unlock.
    server.withLine([](SimLine& line) { line.unit(1)->lockState = 0; });
    onModal([&](QWidget* d) {
        shootNextModal("lock-succeeded", d);
        click(d, "Lock");
    });
    w.action(MainWindow::Action::Lock)->trigger();
    // The unit reports its lock at the next connect.
    onModal([&](QWidget* d) { click(d, "Quick Connect"); });
    w.action(MainWindow::Action::Connect)->trigger();
    QTest::qWait(300);
    save(&w, "main-window-locked");

    // An unopenable port.
    w.ports().setOneRunPath(settings.filePath(QStringLiteral("no-such-tty")));
    shootNextModal("open-com-error");
    w.action(MainWindow::Action::Connect)->trigger();
    w.ports().setOneRunPath({});

    QObject::connect(&w, &MainWindow::shutdownFinished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    w.requestShutdown(MainWindow::CloseReason::Signal);
    app.exec();
    return 0;
}
