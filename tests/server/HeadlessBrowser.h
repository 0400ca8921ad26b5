/*
 * Runs a headless chromium and exposes it to tests as plain blocking calls. The constructor starts
 * the browser on a new temporary profile, reads the DevTools port the browser picks, polls the
 * target list until a page exists and opens a WebSocket to that page. Each later method sends one
 * command through call, which gives it a fresh id and waits until received has filed the answer
 * under that id in m_results. Protocol events go through received as well, which appends them to
 * dialogs, exceptions and console. Callers check ready before using the object; when it is false,
 * error says why.
 */
#pragma once
// Debian's chromium, headless, driven over the DevTools protocol from the test's own event loop:
// started with a new empty profile and without any background traffic (the machine's network is
// closed), one page, JavaScript evaluation, the accessibility tree as the browser computes it,
// real mouse and key input, screenshots. Every dialog the page opens, every exception it throws
// and every console message it logs (CSP violations among them) is recorded. Header only; tests
// and benchmarks.
#include "ServerRig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QProcess>
#include <QRectF>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>
#include <cmath>
#include <map>

namespace servertest {

class HeadlessBrowser {
public:
    // One accessibility node as find reports it; properties the browser did not send keep these
    // defaults.
    struct Node {
        // The DOM backend node id, which box, click and focus take.
        int backendId = 0;
        QString role;
        QString name;
        bool disabled = false;
        bool focusable = false;
        QString valueText;
    };

    // Each failure returns early with error set, so ready stays false unless every step below
    // succeeds.
    HeadlessBrowser()
    {
        QString binary = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        // Some installs ship the binary under this second name.
        if (binary.isEmpty())
            binary = QStandardPaths::findExecutable(QStringLiteral("chromium-browser"));
        if (binary.isEmpty()) {
            error = QStringLiteral("chromium is not installed (scripts/setup installs it)");
            return;
        }
        // Merged channels let the readAll below include the browser's stderr in the error text.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 makes the browser choose a free port, which is why the port is read back from the
        // profile afterwards.
        m_process.start(binary, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                 QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                                 QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                                 QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                                 QStringLiteral("--disable-dev-shm-usage"), QStringLiteral("--disable-extensions"),
                                 QStringLiteral("--no-default-browser-check"), QStringLiteral("--mute-audio"),
                                 QStringLiteral("--hide-scrollbars"), QStringLiteral("--font-render-hinting=none"),
                                 QStringLiteral("--remote-debugging-port=0"),
                                 QStringLiteral("--user-data-dir=") + m_profile.path(), QStringLiteral("about:blank")});
        if (!m_process.waitForStarted(kDeadlineMs)) {
            error = QStringLiteral("chromium did not start: ") + m_process.errorString();
            return;
        }
        // The browser writes its DevTools port into the profile once it listens.
        QByteArray active;
        // The wait also stops when the process exits, so a browser that dies at start does not
        // hold the test for the whole deadline.
        waitFor([&] {
            QFile f(m_profile.filePath(QStringLiteral("DevToolsActivePort")));
            if (f.open(QIODevice::ReadOnly))
                active = f.readAll();
            // The file may be read while it is still being written; a newline shows that the first
            // line, the port, is complete.
            return active.contains('\n') || m_process.state() == QProcess::NotRunning;
        });
        // A missing or unreadable port makes toInt give 0, which the check below refuses.
        const int port = active.split('\n').value(0).toInt();
        if (port <= 0) {
            error = QStringLiteral("chromium gave no DevTools port: ") + QString::fromUtf8(m_process.readAll());
            return;
        }
        QNetworkAccessManager net;
        QJsonArray targets;
        // The list may be empty, or hold no page, just after start, so each poll asks again until
        // a "page" target appears.
        waitFor([&] {
            QNetworkReply* r =
                net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))));
            // Each request gets its own 5 second limit inside the outer deadline.
            waitFor([&] { return r->isFinished(); }, 5000);
            targets = QJsonDocument::fromJson(r->readAll()).array();
            r->deleteLater();
            for (const QJsonValue t : targets)
                if (t.toObject().value("type").toString() == "page")
                    return true;
            return false;
        });
        QString pageUrl;
        // If several page targets exist, the last one listed is driven.
        for (const QJsonValue t : targets)
            if (t.toObject().value("type").toString() == "page")
                pageUrl = t.toObject().value("webSocketDebuggerUrl").toString();
        if (pageUrl.isEmpty()) {
            error = QStringLiteral("chromium has no page to drive");
            return;
        }
        // Raised to 256 MiB so that large answers, such as base64 screenshots or full
        // accessibility trees, fit in one message.
        m_socket.setMaxAllowedIncomingMessageSize(256 * 1024 * 1024);
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) { received(text); });
        m_socket.open(QUrl(pageUrl));
        if (!waitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState; })) {
            error = QStringLiteral("the DevTools connection failed");
            return;
        }
        // The browser sends page dialogs, exceptions and console and log events only for enabled
        // domains; DOM and Accessibility must be on for find and box.
        for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable", "DOM.enable", "Accessibility.enable"})
            call(domain);
        ready = true;
    }

    ~HeadlessBrowser()
    {
        // Aborting first stops more messages from reaching received while the browser shuts down.
        m_socket.abort();
        if (m_process.state() != QProcess::NotRunning) {
            // A polite terminate gets 5 seconds before the process is killed.
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    // One DevTools command; its result, or an object with "error".
    QJsonObject call(const QString& method, const QJsonObject& params = {}, int deadlineMs = kDeadlineMs)
    {
        // Ids start at 1 and share this counter with the dialog answers sent from received, so no
        // two requests get the same id.
        const int id = ++m_lastId;
        m_socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}})
                                  .toJson(QJsonDocument::Compact)));
        // A timed-out command returns an object carrying only "error", so callers that read result
        // fields get empty values.
        if (!waitFor([&] { return m_results.count(id) > 0; }, deadlineMs))
            return QJsonObject{{"error", QStringLiteral("%1 got no answer").arg(method)}};
        const QJsonObject r = m_results[id];
        // Erasing the answer keeps m_results limited to answers that nobody has collected yet.
        m_results.erase(id);
        return r;
    }

    // A script's value (awaiting a promise), or an invalid value when it threw.
    QJsonValue eval(const QString& expression)
    {
        // returnByValue brings objects back as JSON rather than as remote references, and
        // awaitPromise waits for a promise to settle; for example, "Promise.resolve(3)" yields 3.
        const QJsonObject r =
            call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
        // A thrown script and a protocol error are treated alike: the whole answer goes into
        // lastEvalError and the value is Undefined.
        if (r.contains("exceptionDetails") || r.contains("error")) {
            lastEvalError = QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact));
            return QJsonValue(QJsonValue::Undefined);
        }
        return r.value("result").toObject().value("value");
    }

    bool waitUntil(const QString& expression, int deadlineMs = kDeadlineMs)
    {
        // Undefined and other non-true values count as false, so a throwing expression is simply
        // polled again until the deadline.
        return waitFor([&] { return eval(expression).toBool(); }, deadlineMs);
    }

    bool open(const QUrl& url)
    {
        // The navigate answer is not checked; success is judged only by the readyState poll.
        call("Page.navigate", {{"url", url.toString()}});
        return waitUntil("document.readyState === 'complete'");
    }

    // The phone or tablet this page is shown on.
    void emulate(int width, int height, double scale, bool mobile)
    {
        call("Emulation.setDeviceMetricsOverride",
             {{"width", width}, {"height", height}, {"deviceScaleFactor", scale}, {"mobile", mobile}});
        // Touch emulation follows the mobile flag, so a mobile profile receives touch events as
        // well.
        call("Emulation.setTouchEmulationEnabled", {{"enabled", mobile}});
    }

    QByteArray screenshot(bool fullPage = false)
    {
        QJsonObject params{{"format", "png"}};
        // Without captureBeyondViewport the image holds only the visible viewport.
        if (fullPage)
            params.insert("captureBeyondViewport", true);
        // A failed capture has no "data", so the result is an empty array.
        return QByteArray::fromBase64(call("Page.captureScreenshot", params).value("data").toString().toLatin1());
    }

    // The nodes of the accessibility tree with this accessible name (and role, when given).
    QList<Node> find(const QString& name, const QString& role = {})
    {
        // Depth 0 is enough because only the document's root node id is needed, as the scope of
        // the query below.
        const int root = call("DOM.getDocument", {{"depth", 0}}).value("root").toObject().value("nodeId").toInt();
        QJsonObject params{{"nodeId", root}, {"accessibleName", name}};
        if (!role.isEmpty())
            params.insert("role", role);
        QList<Node> out;
        for (const QJsonValue v : call("Accessibility.queryAXTree", params).value("nodes").toArray()) {
            const QJsonObject n = v.toObject();
            // Ignored nodes are not exposed to assistive technology, so they are left out of the
            // result.
            if (n.value("ignored").toBool())
                continue;
            Node node;
            node.backendId = n.value("backendDOMNodeId").toInt();
            node.role = n.value("role").toObject().value("value").toString();
            node.name = n.value("name").toObject().value("value").toString();
            // Properties arrive as a list of name/value pairs; only these three are copied into
            // the Node.
            for (const QJsonValue p : n.value("properties").toArray()) {
                const QJsonObject prop = p.toObject();
                const QString key = prop.value("name").toString();
                const QJsonValue value = prop.value("value").toObject().value("value");
                if (key == "disabled")
                    node.disabled = value.toBool();
                else if (key == "focusable")
                    node.focusable = value.toBool();
                else if (key == "valuetext")
                    node.valueText = value.toString();
            }
            out << node;
        }
        return out;
    }

    // Every name of the accessibility tree (for "is this control there at all").
    QStringList names()
    {
        QStringList out;
        for (const QJsonValue v : call("Accessibility.getFullAXTree").value("nodes").toArray()) {
            const QString name = v.toObject().value("name").toObject().value("value").toString();
            // Nameless nodes and ignored nodes are skipped.
            if (!name.isEmpty() && !v.toObject().value("ignored").toBool())
                out << name;
        }
        return out;
    }

    // The centre and width of a node on the page, in CSS pixels.
    QRectF box(int backendId)
    {
        // Scrolling first keeps the returned coordinates inside the viewport, where the mouse
        // events of click land.
        call("DOM.scrollIntoViewIfNeeded", {{"backendNodeId", backendId}});
        const QJsonArray quad = call("DOM.getBoxModel", {{"backendNodeId", backendId}})
                                    .value("model")
                                    .toObject()
                                    .value("content")
                                    .toArray();
        // A node with no box, or a failed call, gives an empty rect.
        if (quad.size() < 8)
            return {};
        // The content quad lists four corners as x,y pairs; entries 0,1 and 4,5 are opposite
        // corners, e.g. [10,20,110,20,110,60,10,60] gives the rect from 10,20 to 110,60 with
        // centre 60,40.
        return QRectF(QPointF(quad[0].toDouble(), quad[1].toDouble()), QPointF(quad[4].toDouble(), quad[5].toDouble()));
    }

    void mouse(const QString& type, QPointF at, int buttons)
    {
        // The button is "none" only for a move with no button held, so a move during a drag
        // (buttons 1) still reports the left button; moves carry click count 0.
        call("Input.dispatchMouseEvent", {{"type", type},
                                          {"x", at.x()},
                                          {"y", at.y()},
                                          {"button", type == "mouseMoved" && buttons == 0 ? "none" : "left"},
                                          {"buttons", buttons},
                                          {"clickCount", type == "mouseMoved" ? 0 : 1}});
    }

    void click(int backendId)
    {
        const QPointF c = box(backendId).center();
        // Moving there first gives the page its hover and pointer-enter events before the press,
        // as a real pointer would.
        mouse("mouseMoved", c, 0);
        mouse("mousePressed", c, 1);
        mouse("mouseReleased", c, 0);
    }

    void key(const QString& key, const QString& code, int keyCode)
    {
        // Only key down and up are sent, with no character event, so text is entered with type
        // instead.
        for (const char* type : {"rawKeyDown", "keyUp"})
            call("Input.dispatchKeyEvent",
                 {{"type", type}, {"key", key}, {"code", code}, {"windowsVirtualKeyCode", keyCode}});
    }

    // Inserts text at the focused element without producing any key events.
    void type(const QString& text) { call("Input.insertText", {{"text", text}}); }

    void focus(int backendId) { call("DOM.focus", {{"backendNodeId", backendId}}); }

    // Set only at the end of a fully successful constructor.
    bool ready = false;
    QString error;
    // Overwritten by each failed eval and never cleared by a successful one.
    QString lastEvalError;
    QStringList dialogs;    // texts of alert/confirm/prompt the page opened
    QStringList exceptions; // uncaught exceptions
    QStringList console;    // console messages and browser log entries (CSP violations among them)

private:
    // Messages with an id answer call; messages without one are events.
    void received(const QString& text)
    {
        const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
        if (m.contains("id")) {
            QJsonObject r = m.value("result").toObject();
            // A protocol error is merged into the result under "error", which is the key call and
            // eval check.
            if (m.contains("error"))
                r.insert("error", m.value("error"));
            m_results[m.value("id").toInt()] = r;
            return;
        }
        const QString method = m.value("method").toString();
        const QJsonObject p = m.value("params").toObject();
        if (method == "Page.javascriptDialogOpening") {
            dialogs << p.value("message").toString();
            // Answered without waiting: the page would stop until it is.
            m_socket.sendTextMessage(
                QString::fromUtf8(QJsonDocument(QJsonObject{{"id", ++m_lastId},
                                                            {"method", "Page.handleJavaScriptDialog"},
                                                            {"params", QJsonObject{{"accept", true}}}})
                                      .toJson(QJsonDocument::Compact)));
        } else if (method == "Runtime.exceptionThrown") {
            // The whole event is kept as compact JSON, including the exception details and the
            // stack when the browser sends them.
            exceptions << QString::fromUtf8(QJsonDocument(p).toJson(QJsonDocument::Compact));
        } else if (method == "Runtime.consoleAPICalled") {
            // Only the arguments of the console call are kept, as a JSON array.
            console << QString::fromUtf8(QJsonDocument(p.value("args").toArray()).toJson(QJsonDocument::Compact));
        } else if (method == "Log.entryAdded") {
            console << p.value("entry").toObject().value("text").toString();
        }
    }

    // A new empty directory per browser, removed with the object.
    QTemporaryDir m_profile;
    QProcess m_process;
    QWebSocket m_socket;
    int m_lastId = 0;
    // Answers keyed by id until call collects them.
    std::map<int, QJsonObject> m_results;
};

} // namespace servertest
