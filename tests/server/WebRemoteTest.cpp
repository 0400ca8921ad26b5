// The web remote in a real browser: Debian's chromium, headless, driven over the DevTools protocol,
// against tolvan16d in-process with a virtual unit on a TCP device server. The page is read the
// way a screen reader reads it (the browser's accessibility tree), moved with the mouse and the
// keyboard, and watched while changes arrive from elsewhere.
#include "server/WebRemote.h"
#include "HeadlessBrowser.h"
#include "ServerRig.h"
#include "programs/ProgramName.h"
#include "sim/UnitImage.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <set>

using namespace servertest;

namespace {

const QByteArray kAnna = "anna-installs";
const QByteArray kOtto = "otto-operates";
const QString kZoneMarkup = QStringLiteral("<img src=x onerror=alert(1)>");
// A program name is 12 characters on the unit: markup that would load an image if it were parsed.
const QString kProgramMarkup = QStringLiteral("<img src=x>");

void configure(ServerConfig& c)
{
    c.users = {user("anna", Role::Installer, kAnna), user("otto", Role::Operator, kOtto)};
    c.zones[{1, 1}] = kZoneMarkup;
    c.zones[{1, 2}] = QStringLiteral("Terrace");
}

// Output 4 of the unit at -7.5 dB: what the page must show from the start.
constexpr int kOutput4Word = 525;

void prepare(SimLine& line)
{
    VirtualUnit& u = *line.unit(1);
    UnitImage::setWord(u.running(), UnitImage::outputBlock(4) + UnitImage::kOutputGain, kOutput4Word);
    for (const auto& [p, name] : {std::pair{1, QStringLiteral("Bar")}, std::pair{3, kProgramMarkup}}) {
        u.program(p).image = u.running();
        ProgramName::applyTo(u.program(p).image, name);
        u.program(p).present = true;
    }
}

int levelWord(ServerRig& rig, int at)
{
    int word = 0;
    rig.lineServer().withLine([&](SimLine& l) {
        const MatrixImage& im = l.unit(1)->running();
        word = (im[std::size_t(at)] << 8) | im[std::size_t(at + 1)];
    });
    return word;
}
int outputWord(ServerRig& rig, int output)
{
    return levelWord(rig, UnitImage::outputBlock(output) + UnitImage::kOutputGain);
}
int codeOf(double db)
{
    return int(std::lround(600 + db * 10));
}

QString selector(const QString& label)
{
    return QStringLiteral("document.querySelector('[aria-label=\"%1\"]')").arg(label);
}

struct Remote {
    explicit Remote(std::function<void(ServerConfig&)> config = configure, std::function<void(SimLine&)> fill = prepare)
        : rig(Transport::Tcp, {1}, 3, std::move(config), std::move(fill))
    {
    }
    ServerRig rig;
    HeadlessBrowser browser;

    bool start()
    {
        EXPECT_TRUE(rig.started) << rig.startError.toStdString();
        EXPECT_TRUE(rig.waitOnline({1}));
        EXPECT_TRUE(browser.ready) << browser.error.toStdString();
        return rig.started && browser.ready && rig.unit(1).online() &&
               browser.open(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(rig.server->port())));
    }

    // Types into the fields the way a person does: found by their labels, focused, typed.
    bool logIn(const QString& name, const QByteArray& password)
    {
        const QList<HeadlessBrowser::Node> user = browser.find("User", "textbox");
        const QList<HeadlessBrowser::Node> pass = browser.find("Password", "textbox");
        const QList<HeadlessBrowser::Node> button = browser.find("Log in", "button");
        EXPECT_EQ(user.size(), 1);
        EXPECT_EQ(pass.size(), 1);
        EXPECT_EQ(button.size(), 1);
        if (user.size() != 1 || pass.size() != 1 || button.size() != 1)
            return false;
        browser.eval("document.getElementById('user').value = ''");
        browser.focus(user[0].backendId);
        browser.type(name);
        browser.focus(pass[0].backendId);
        browser.type(QString::fromUtf8(password));
        browser.click(button[0].backendId);
        return waitFor([&] { return !browser.find("Output 1 volume", "slider").isEmpty(); });
    }

    HeadlessBrowser::Node one(const QString& name, const QString& role = {})
    {
        const QList<HeadlessBrowser::Node> nodes = browser.find(name, role);
        EXPECT_EQ(nodes.size(), 1) << name.toStdString();
        return nodes.value(0);
    }

    double sliderValue(const QString& label) { return browser.eval(selector(label) + ".valueAsNumber").toDouble(); }

    // The page's own state is clean: no dialog opened, nothing thrown, nothing refused by the policy.
    void expectClean()
    {
        EXPECT_TRUE(browser.dialogs.isEmpty()) << browser.dialogs.join('\n').toStdString();
        EXPECT_TRUE(browser.exceptions.isEmpty()) << browser.exceptions.join('\n').toStdString();
        for (const QString& line : browser.console)
            EXPECT_FALSE(line.contains("Content Security Policy") || line.contains("Refused")) << line.toStdString();
    }
};

} // namespace

TEST(WebRemote, ServesThePageWithItsPolicyAndNothingElse)
{
    ServerRig rig(Transport::Tcp, {1}, 3, configure);
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    const HttpAnswer page = rig.get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Content-Type").startsWith("text/html"));
    EXPECT_EQ(page.header("Content-Security-Policy"), WebRemote::kContentSecurityPolicy);
    EXPECT_TRUE(page.body.contains("<script src=\"remote.js\""));
    // Nothing of the page comes from elsewhere, and no script or style is inline.
    EXPECT_FALSE(page.body.contains("http:") || page.body.contains("https:") || page.body.contains("//"));
    EXPECT_FALSE(page.body.contains("<script>") || page.body.contains("style="));
    for (const char* path : {"/remote.js", "/remote.css", "/icon.svg"}) {
        const HttpAnswer a = rig.get(path);
        EXPECT_EQ(a.status, 200) << path;
        EXPECT_EQ(a.header("Content-Security-Policy"), WebRemote::kContentSecurityPolicy) << path;
        EXPECT_FALSE(a.body.isEmpty()) << path;
    }
    EXPECT_FALSE(rig.get("/remote.js").body.contains("innerHTML"));
    EXPECT_EQ(rig.get("/../etc/passwd").status, 404);
    EXPECT_EQ(rig.get("/remote.js.map").status, 404);
    EXPECT_EQ(rig.request("POST", "/", "{}").status, 405);
    // The page holds no data: the API behind it still asks for a token.
    EXPECT_EQ(rig.get("/api/v1/units").status, 401);
}

TEST(WebRemote, AnOperatorLogsInMovesAFaderAndFollowsChangesFromElsewhere)
{
    Remote remote;
    ASSERT_TRUE(remote.start());
    HeadlessBrowser& b = remote.browser;
    ServerRig& rig = remote.rig;
    b.emulate(390, 844, 2, true);
    ASSERT_TRUE(remote.logIn("otto", kOtto)) << b.lastEvalError.toStdString();
    // The unit's values, from the first moment (the page was opened a moment ago).
    EXPECT_TRUE(b.waitUntil(selector("Output 4 volume") + ".valueAsNumber === -7.5", 5000));
    EXPECT_TRUE(b.waitUntil(selector("Output 4 mute") + ".getAttribute('aria-pressed') === 'false'", 5000));

    // Names from the configuration and from the unit are shown as the characters they are.
    EXPECT_TRUE(b.waitUntil(
        QStringLiteral("[...document.querySelectorAll('h3')].some(h => h.textContent === '%1')").arg(kZoneMarkup)));
    EXPECT_TRUE(
        b.waitUntil(QStringLiteral("[...document.querySelectorAll('.recall .name')].some(s => s.textContent === '%1')")
                        .arg(kProgramMarkup)));
    EXPECT_EQ(b.eval("document.querySelectorAll('img').length").toInt(), 1) << "only the page's own icon";
    EXPECT_TRUE(b.dialogs.isEmpty());

    // Every control has its accessible name, as a screen reader hears it.
    for (int o = 1; o <= 4; ++o) {
        const HeadlessBrowser::Node fader = remote.one(QStringLiteral("Output %1 volume").arg(o), "slider");
        EXPECT_TRUE(fader.focusable);
        EXPECT_FALSE(fader.disabled);
        remote.one(QStringLiteral("Output %1 mute").arg(o), "button");
    }
    remote.one("Recall program 1", "button");
    remote.one("Recall program 3", "button");
    EXPECT_TRUE(b.find("Recall program 2").isEmpty()) << "an empty program is offered";
    // An operator never sees an installer's controls.
    for (const QString& name : b.names())
        EXPECT_FALSE(name.startsWith("Input ") || name.contains("Matrix")) << name.toStdString();
    EXPECT_EQ(b.eval("document.querySelectorAll('details.installer').length").toInt(), 0);

    // The fader is dragged with the mouse: the unit follows, and ends at the last position.
    rig.line.clearLog();
    const HeadlessBrowser::Node terrace = remote.one("Output 2 volume", "slider");
    const QRectF track = b.box(terrace.backendId);
    ASSERT_GT(track.width(), 100);
    QPointF at(track.left() + track.width() * 0.8, track.center().y());
    b.mouse("mouseMoved", at, 0);
    b.mouse("mousePressed", at, 1);
    for (int step = 1; step <= 20; ++step) {
        at.setX(track.left() + track.width() * (0.8 - 0.03 * step));
        b.mouse("mouseMoved", at, 1);
        const qint64 until = MonotonicClock::nowMs() + 40;
        waitFor([&] { return MonotonicClock::nowMs() >= until; });
    }
    b.mouse("mouseReleased", at, 0);
    const double last = remote.sliderValue("Output 2 volume");
    EXPECT_LT(last, -10.0);
    EXPECT_TRUE(waitFor([&] { return (outputWord(rig, 2) & 0x7FFF) == codeOf(last); }))
        << "the unit holds " << (outputWord(rig, 2) & 0x7FFF) << ", the page shows " << last;
    std::set<int> levels;
    for (const SimFrame& f : rig.frames(22, 1))
        if (f.channel == 2 && f.payload.size() >= 2)
            levels.insert(((std::uint8_t(f.payload[0]) << 8) | std::uint8_t(f.payload[1])) & 0x7FFF);
    EXPECT_GE(levels.size(), 3u) << "the fader sent only when it stopped";

    // A change made through the API moves the page's controls.
    rig.token = [&] {
        rig.token.clear();
        return rig.post("/api/v1/login", QJsonObject{{"user", "anna"}, {"password", QString::fromUtf8(kAnna)}})
            .json.value("token")
            .toString()
            .toLatin1();
    }();
    ASSERT_EQ(
        rig.patch("/api/v1/units/1",
                  QJsonObject{{"outputs", QJsonArray{QJsonObject{
                                              {"output", 1}, {"gain", QJsonObject{{"db", -20.0}, {"muted", true}}}}}}})
            .status,
        200);
    EXPECT_TRUE(b.waitUntil(selector("Output 1 volume") + ".valueAsNumber === -20"));
    EXPECT_TRUE(b.waitUntil(selector("Output 1 volume") + ".getAttribute('aria-valuetext') === '-20.0 dB'"));
    EXPECT_TRUE(b.waitUntil(selector("Output 1 mute") + ".getAttribute('aria-pressed') === 'true'"));

    // The mute, pressed on the page, reaches the unit.
    b.click(remote.one("Output 1 mute", "button").backendId);
    EXPECT_TRUE(waitFor([&] { return (outputWord(rig, 1) & 0x8000) == 0; }));

    // The keyboard moves a fader too, a tenth of a dB per arrow.
    b.focus(remote.one("Output 3 volume", "slider").backendId);
    const double before = remote.sliderValue("Output 3 volume");
    for (int i = 0; i < 5; ++i)
        b.key("ArrowLeft", "ArrowLeft", 37);
    EXPECT_TRUE(waitFor([&] { return (outputWord(rig, 3) & 0x7FFF) == codeOf(before - 0.5); }));
    remote.expectClean();
}

TEST(WebRemote, TheInstallerSeesInputsAndTheMatrixAndEveryoneSeesTheUnitsState)
{
    Remote remote;
    ASSERT_TRUE(remote.start());
    HeadlessBrowser& b = remote.browser;
    ServerRig& rig = remote.rig;
    b.emulate(820, 1180, 1, true);
    ASSERT_TRUE(remote.logIn("anna", kAnna));
    // The inputs and the matrix are folded away until opened.
    EXPECT_TRUE(b.find("Input 1 gain").isEmpty());
    for (const char* section : {"Inputs", "Matrix"})
        b.click(remote.one(section, "DisclosureTriangle").backendId);
    for (int i = 1; i <= 4; ++i) {
        remote.one(QStringLiteral("Input %1 gain").arg(i), "slider");
        remote.one(QStringLiteral("Input %1 mute").arg(i), "button");
    }
    remote.one("Matrix output", "combobox");
    // The crosspoints of output 1: input 2's is moved with the keyboard.
    const HeadlessBrowser::Node point = remote.one("Input 2 to output 1 gain", "slider");
    const int crosspoint = UnitImage::crosspoint(1, 2);
    const double before = remote.sliderValue("Input 2 to output 1 gain");
    b.focus(point.backendId);
    for (int i = 0; i < 3; ++i)
        b.key("ArrowRight", "ArrowRight", 39);
    EXPECT_TRUE(waitFor([&] { return (levelWord(rig, crosspoint) & 0x7FFF) == codeOf(std::min(6.0, before + 0.3)); }));

    // A unit that stops answering is shown offline, its controls disabled; back online, usable.
    rig.lineServer().withLine([](SimLine& l) { l.unit(1)->faults().silent = true; });
    EXPECT_TRUE(b.waitUntil("document.querySelector('.badge').textContent === 'Offline'"));
    EXPECT_TRUE(waitFor([&] { return remote.one("Output 1 volume", "slider").disabled; }));
    rig.lineServer().withLine([](SimLine& l) { l.unit(1)->faults().silent = false; });
    EXPECT_TRUE(b.waitUntil("document.querySelector('.badge').textContent === 'Online'", 60000));
    EXPECT_TRUE(waitFor([&] { return !remote.one("Output 1 volume", "slider").disabled; }));

    // A lost connection is shown, the controls wait, and the page connects again by itself.
    rig.server->events().closeAll();
    EXPECT_TRUE(b.waitUntil("document.getElementById('link').textContent.startsWith('Connection lost')"));
    EXPECT_TRUE(b.waitUntil("document.getElementById('link').textContent === 'Live'"));
    EXPECT_FALSE(remote.one("Output 1 volume", "slider").disabled);
    remote.expectClean();
}

// Not a test: writes the pictures of the manual into T16_SCREENSHOT_DIR (scripts/screenshots runs it).
TEST(WebRemote, DISABLED_Screenshots)
{
    const QString dir = qEnvironmentVariable("T16_SCREENSHOT_DIR");
    ASSERT_FALSE(dir.isEmpty()) << "T16_SCREENSHOT_DIR names the folder for the pictures";
    Remote remote(
        [](ServerConfig& c) {
            configure(c);
            const char* names[] = {"Terrace", "Bar", "Restaurant", "Lobby"};
            for (int o = 1; o <= 4; ++o)
                c.zones[{1, o}] = QString::fromLatin1(names[o - 1]);
        },
        [](SimLine& line) {
            VirtualUnit& u = *line.unit(1);
            const char* names[] = {"Day", "Evening", "Night", "Party"};
            for (int p = 1; p <= 4; ++p) {
                u.program(p).image = u.running();
                ProgramName::applyTo(u.program(p).image, QString::fromLatin1(names[p - 1]));
                u.program(p).present = true;
            }
            // Zones at the levels of an evening, the lobby muted.
            const int words[] = {codeOf(-12.5), codeOf(-6.0), codeOf(-18.0), codeOf(-30.0) | 0x8000};
            for (int o = 1; o <= 4; ++o) {
                const int at = UnitImage::outputBlock(o) + UnitImage::kOutputGain;
                u.running()[std::size_t(at)] = std::uint8_t(words[o - 1] >> 8);
                u.running()[std::size_t(at + 1)] = std::uint8_t(words[o - 1] & 0xFF);
            }
        });
    ASSERT_TRUE(remote.start());
    HeadlessBrowser& b = remote.browser;
    b.emulate(390, 844, 2, true);
    ASSERT_TRUE(remote.logIn("otto", kOtto));
    b.eval("document.activeElement.blur()");
    QFile phone(QDir(dir).filePath("remote-phone.png"));
    ASSERT_TRUE(phone.open(QIODevice::WriteOnly));
    phone.write(b.screenshot());
    phone.close();
    b.eval("document.getElementById('logout').click()");
    ASSERT_TRUE(b.waitUntil("!document.getElementById('login').hidden"));
    b.emulate(1180, 820, 1, true);
    ASSERT_TRUE(remote.logIn("anna", kAnna));
    b.eval("document.querySelectorAll('details.installer')[1].open = true; document.activeElement.blur()");
    QFile tablet(QDir(dir).filePath("remote-tablet.png"));
    ASSERT_TRUE(tablet.open(QIODevice::WriteOnly));
    tablet.write(b.screenshot());
}
