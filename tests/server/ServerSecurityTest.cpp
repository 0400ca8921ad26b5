// Who may do what: each refused request gets its status and changes nothing on the unit.
#include "ServerRig.h"

#include <gtest/gtest.h>

using namespace servertest;

namespace {

const QByteArray kAnna = "anna-installs";
const QByteArray kOtto = "otto-operates";

// The rig's token is cleared for the login request and then put back, so logging in never changes
// whose token later requests carry. When the login fails, the result is empty because the answer
// has no token.
QByteArray login(ServerRig& rig, const QString& name, const QByteArray& password, HttpAnswer* answer = nullptr)
{
    const QByteArray saved = rig.token;
    rig.token.clear();
    const HttpAnswer a =
        rig.post("/api/v1/login", QJsonObject{{"user", name}, {"password", QString::fromUtf8(password)}});
    rig.token = saved;
    if (answer)
        *answer = a;
    return a.json.value("token").toString().toLatin1();
}

// These are the two edits used in the cases. The delay edit is refused for an operator with the
// field "outputs[0].delay".
const QJsonObject kGain{{"outputs", QJsonArray{QJsonObject{{"output", 1}, {"gain", QJsonObject{{"db", -20.0}}}}}}};
const QJsonObject kDelay{{"outputs", QJsonArray{QJsonObject{{"output", 1}, {"delay", QJsonObject{{"code", 50}}}}}}};

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(ServerSecurity, EveryRefusalHasItsStatusAndChangesNothing)
{
    ServerRig rig(Transport::Tcp, {5}, 3, [](ServerConfig& c) {
        c.users = {user("anna", Role::Installer, kAnna), user("otto", Role::Operator, kOtto)};
        // A 60-second token life means the expired-token case only has to push the clock 61 s
        // ahead.
        c.tokenSeconds = 60;
        c.allowOrigins = {"https://panel.example.org"};
    });
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({5}));
    const QByteArray anna = login(rig, "anna", kAnna);
    const QByteArray otto = login(rig, "otto", kOtto);
    ASSERT_FALSE(anna.isEmpty());
    ASSERT_FALSE(otto.isEmpty());

    struct Case {
        const char* what;
        std::function<HttpAnswer()> request;
        int status;
        const char* field;
    };
    // The token is set when the case runs, not when it is built. Cases built without as keep
    // whatever token the previous case left: the delay, lock and backup cases run as otto after
    // the store case, and the cases from malformed JSON onward run as anna after the oversized
    // body.
    auto as = [&](const QByteArray& token, const std::function<HttpAnswer()>& r) {
        return [&rig, token, r] {
            rig.token = token;
            return r();
        };
    };
    const Case cases[] = {
        {"no token", as({}, [&] { return rig.patch("/api/v1/units/5", kGain); }), 401, nullptr},
        {"an unknown token", as("c29tZXRoaW5n", [&] { return rig.patch("/api/v1/units/5", kGain); }), 401, nullptr},
        {"an expired token",
         [&] {
             const QByteArray shortLived = login(rig, "anna", kAnna);
             // The offset stays in place for the cases after this one, which is why each later
             // case that needs a token logs in again.
             rig.clockOffsetMs += 61000;
             rig.token = shortLived;
             return rig.patch("/api/v1/units/5", kGain);
         },
         401, nullptr},
        {"an operator storing a program",
         [&] {
             rig.token = login(rig, "otto", kOtto);
             return rig.post("/api/v1/units/5/programs/2/store", QJsonObject{{"name", "Night"}});
         },
         403, nullptr},
        {"an operator changing a delay", [&] { return rig.patch("/api/v1/units/5", kDelay); }, 403, "outputs[0].delay"},
        {"an operator locking the unit",
         [&] {
             return rig.post("/api/v1/units/5/lock", QJsonObject{{"password", "1234"}});
         },
         403, nullptr},
        {"an operator taking a backup", [&] { return rig.get("/api/v1/units/5/backup"); }, 403, nullptr},
        {"an oversized body",
         [&] {
             rig.token = login(rig, "anna", kAnna);
             QByteArray big = compact(kGain);
             // A 70 KiB field is inserted right after the opening brace. The JSON stays valid, so
             // the refusal can come only from its size.
             big.insert(1, "\"padding\":\"" + QByteArray(70 * 1024, 'x') + "\",");
             return rig.request("PATCH", "/api/v1/units/5", big);
         },
         413, nullptr},
        {"malformed JSON", [&] { return rig.request("PATCH", "/api/v1/units/5", "{\"outputs\":[{\"output\":1,"); }, 400,
         nullptr},
        {"a wrong content type",
         [&] { return rig.request("PATCH", "/api/v1/units/5", compact(kGain), {}, "text/plain"); }, 415, nullptr},
        {"a path outside the API", [&] { return rig.get("/etc/passwd"); }, 404, nullptr},
        {"another API version", [&] { return rig.get("/api/v2/units/5"); }, 404, nullptr},
        {"a page of another origin",
         [&] {
             return rig.request("PATCH", "/api/v1/units/5", compact(kGain), {{"Origin", "http://evil.example"}});
         },
         403, nullptr},
    };

    // The running image and the API view are captured before any case runs, to show afterwards
    // that nothing changed.
    MatrixImage held{};
    rig.lineServer().withLine([&](SimLine& l) { held = l.unit(5)->running(); });
    const QByteArray settings = [&] {
        rig.token = anna;
        return rig.get("/api/v1/units/5").body;
    }();
    for (const Case& c : cases) {
        // The log is cleared before each case, so the frames checked afterwards belong to that
        // case alone.
        rig.line.clearLog();
        const HttpAnswer a = c.request();
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.toStdString();
        EXPECT_FALSE(a.json.value("error").toString().isEmpty()) << c.what;
        if (c.field) {
            EXPECT_EQ(a.json.value("field").toString().toStdString(), c.field) << c.what;
        }
        if (c.status == 401) {
            EXPECT_EQ(a.header("WWW-Authenticate"), "Bearer") << c.what;
        }
        // The pause gives anything the server might send time to reach the line before the log is
        // checked for edit commands and commands 205 and 235.
        QThread::msleep(100);
        QCoreApplication::processEvents();
        EXPECT_TRUE(rig.frames(0).empty() && rig.frames(205).empty() && rig.frames(235).empty()) << c.what;
    }
    // A fresh login is needed because the clock has moved past the old tokens and the last token
    // set may be otto's.
    rig.token = login(rig, "anna", kAnna);
    EXPECT_EQ(rig.get("/api/v1/units/5").body, settings);
    MatrixImage after{};
    rig.lineServer().withLine([&](SimLine& l) { after = l.unit(5)->running(); });
    EXPECT_EQ(after, held);

    // The configured origin may call it, and is told so.
    const HttpAnswer cors = rig.request("GET", "/api/v1/units", {}, {{"Origin", "https://panel.example.org"}});
    EXPECT_EQ(cors.status, 200);
    EXPECT_EQ(cors.header("Access-Control-Allow-Origin"), "https://panel.example.org");
}

TEST(ServerSecurity, RepeatedFailedLoginsAreHeldOff)
{
    ServerRig rig(Transport::Tcp, {5}, 3, [](ServerConfig& c) { c.users = {user("anna", Role::Installer, kAnna)}; });
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    HttpAnswer a;
    // Each wrong password up to the limit is still answered with 401.
    for (int i = 0; i < AccessControl::kLoginFailures; ++i) {
        login(rig, "anna", "guess" + QByteArray::number(i), &a);
        EXPECT_EQ(a.status, 401) << i;
    }
    // The next attempt is held off even under a different name.
    login(rig, "nobody", "x", &a);
    EXPECT_EQ(a.status, 429);
    // Even the right password waits now.
    EXPECT_TRUE(login(rig, "anna", kAnna, &a).isEmpty());
    EXPECT_EQ(a.status, 429);
    EXPECT_GT(a.header("Retry-After").toInt(), 0);
    // Once the window has passed, the right password gets in.
    rig.clockOffsetMs += AccessControl::kLoginWindowSeconds * 1000 + 1000;
    EXPECT_FALSE(login(rig, "anna", kAnna, &a).isEmpty());
    EXPECT_EQ(a.json.value("role").toString(), "installer");
    // tokenSeconds is not set in this test, and the token lasts 12 hours.
    EXPECT_EQ(a.json.value("expiresIn").toInt(), 12 * 3600);
}

TEST(ServerSecurity, ANonLoopbackAddressWithoutUsersIsRefused)
{
    ServerConfig config;
    config.port = QStringLiteral("tcp://127.0.0.1:1");
    config.listenAddress = QHostAddress(QStringLiteral("0.0.0.0"));
    // refusal checks the configuration alone, so start can report the same reason without
    // listening.
    const QString why = NetworkServer::refusal(config);
    EXPECT_TRUE(why.contains("without users")) << why.toStdString();
    QtEventPump pump;
    bool lineMade = false;
    NetworkServer server(pump, config, [&](LinkState& l) {
        lineMade = true;
        return std::make_unique<PacedWriter>(l);
    });
    QString error;
    EXPECT_FALSE(server.start(&error));
    EXPECT_EQ(error, why);
    // Port 0 means the server never bound a socket.
    EXPECT_EQ(server.port(), 0) << "it listened all the same";

    // Either users or a loopback listen address is enough to clear the refusal.
    config.users = {user("anna", Role::Installer, kAnna)};
    EXPECT_TRUE(NetworkServer::refusal(config).isEmpty());
    config.listenAddress = QHostAddress(QHostAddress::LocalHost);
    config.users.clear();
    EXPECT_TRUE(NetworkServer::refusal(config).isEmpty());
}
