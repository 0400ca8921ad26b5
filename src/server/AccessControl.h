#pragma once
#include "server/Role.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Who may do what, and how much of it: the one place every protocol adapter passes through.
//
// Users come from the configuration (name, role, password hash). POST /api/v1/login trades a
// name and password for a random bearer token that expires after tokenSeconds; every request
// then carries it. Failed logins are counted per client address: after kLoginFailures within
// kLoginWindowSeconds, that address gets 429 until the window has passed, without its password
// being looked at. Requests are also limited per client address (a bucket of
// kRequestBurst requests refilled at kRequestsPerSecond), enough for a fader moved at 60 Hz.
//
// Without any user (allowed on a loopback address only) access is open: every request counts as
// an installer's and no token is asked for.
//
// Clients that cannot log in (OSC over UDP) are known by their address alone: the subnets
// allowed act as operators, those listed as installers as installers; anyone else is refused
// whether users are configured or not. Adapters without a client address of their own (MQTT,
// whose messages all come through one broker) count their requests under a name.
//
// The clock is injectable for tests (milliseconds, monotonic). GUI thread only.
class AccessControl {
public:
    static constexpr int kLoginFailures = 5;
    static constexpr int kLoginWindowSeconds = 60;
    static constexpr int kRequestsPerSecond = 200;
    static constexpr int kRequestBurst = 400;
    static constexpr int kMaxTokens = 4096;

    struct User {
        QString name;
        Role role = Role::None;
        QByteArray hash;
    };
    struct Grant {
        QString user;
        Role role = Role::None;
    };
    struct Login {
        int status = 200; // 200, 400, 401, 429
        QString error;
        QByteArray token;
        Role role = Role::None;
        int expiresIn = 0;
        int retryAfter = 0; // seconds, with 429
    };
    using Clock = std::function<qint64()>;

    explicit AccessControl(std::vector<User> users, int tokenSeconds = 12 * 3600, Clock clock = {});

    bool open() const { return m_users.empty(); }
    int tokenSeconds() const { return m_tokenSeconds; }

    Login login(const QHostAddress& peer, const QString& user, const QByteArray& password);
    // The grant of "Bearer TOKEN" (the Authorization header's value) or of a bare token; in open
    // access always an installer's grant.
    std::optional<Grant> authorize(const QByteArray& credentials) const;
    // One request of `peer`; false (with the seconds to wait) when it is over its rate.
    bool admit(const QHostAddress& peer, int* retryAfter);
    // The same for requests counted under a name (an adapter's own, such as "mqtt").
    bool admit(const QString& key, int* retryAfter);

    using Subnet = std::pair<QHostAddress, int>;
    void setAddressRoles(const QList<Subnet>& allowed, const QList<Subnet>& installers);
    // The grant of a client known by its address only, or nothing when it is not allowed.
    std::optional<Grant> grantForAddress(const QHostAddress& peer) const;
    // Ends a token (logout).
    void revoke(const QByteArray& token);

    // Whether a browser page of `origin` (the Origin header; empty: not a browser) may call the
    // API of this server, reached as `host` (the Host header): its own origin, or one configured.
    static bool originAllowed(const QByteArray& origin, const QByteArray& host, bool tls, const QStringList& allowed);

private:
    struct Token {
        Grant grant;
        qint64 expiresAtMs = 0;
    };
    struct Failures {
        int count = 0;
        qint64 windowStartMs = 0;
    };
    struct Bucket {
        double tokens = kRequestBurst;
        qint64 lastMs = 0;
    };
    qint64 now() const;
    void purge();

    std::vector<User> m_users;
    int m_tokenSeconds;
    Clock m_clock;
    QHash<QByteArray, Token> m_tokens;
    QHash<QString, Failures> m_failures;
    QHash<QString, Bucket> m_buckets;
    QList<Subnet> m_allowedAddresses;
    QList<Subnet> m_installerAddresses;
};
