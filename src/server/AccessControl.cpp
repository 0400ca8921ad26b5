/*
 * Implements the access control declared alongside it. A login trades a password for a random
 * token, stored in m_tokens with its expiry, and authorize looks that token up. The two admit
 * overloads run a token bucket per key. Each login first calls purge, which drops expired tokens
 * and failure windows that are over. Tokens and buckets are capped, and the entry nearest its end,
 * or idle longest, gives way. Times come from now(), in milliseconds.
 */
#include "server/AccessControl.h"

#include "platform/MonotonicClock.h"
#include "server/PasswordHash.h"
#include "server/ServerLogging.h"

#include <algorithm>

namespace {
// Verified when the user is unknown, so that a wrong name costs what a wrong password costs.
QByteArray dummyHash()
{
    // Hashed once, on the first unknown-user login, and reused after that.
    static const QByteArray h = PasswordHash::hash("tolvan16d: no such user");
    return h;
}
// Cap on m_buckets; a new key beyond it evicts the bucket that has been idle longest.
constexpr int kMaxPeers = 4096;
} // namespace

AccessControl::AccessControl(std::vector<User> users, int tokenSeconds, Clock clock)
    : m_users(std::move(users)), m_tokenSeconds(tokenSeconds), m_clock(std::move(clock))
{
}

qint64 AccessControl::now() const
{
    // An empty Clock falls back to the monotonic clock, so only tests that steer time need to pass
    // one.
    return m_clock ? m_clock() : MonotonicClock::nowMs();
}

void AccessControl::purge()
{
    const qint64 t = now();
    for (auto it = m_tokens.begin(); it != m_tokens.end();)
        it = it->expiresAtMs <= t ? m_tokens.erase(it) : std::next(it);
    for (auto it = m_failures.begin(); it != m_failures.end();)
        it = t - it->windowStartMs >= kLoginWindowSeconds * 1000LL ? m_failures.erase(it) : std::next(it);
}

AccessControl::Login AccessControl::login(const QHostAddress& peer, const QString& user, const QByteArray& password)
{
    // Purging first lets a finished window lift a lockout before the count is checked below.
    purge();
    Login result;
    if (open()) {
        // Open access: every client is an installer anyway; the token only keeps clients alike.
        result.token = PasswordHash::randomToken();
        result.role = Role::Installer;
        result.expiresIn = m_tokenSeconds;
        return result;
    }
    const QString key = peer.toString();
    const qint64 t = now();
    Failures& f = m_failures[key];
    // The window starts at the first attempt recorded, because a count of zero means no failure is
    // on file.
    if (f.count == 0)
        f.windowStartMs = t;
    if (f.count >= kLoginFailures) {
        result.status = 429;
        result.error = QStringLiteral("too many failed logins from this address; try again later");
        // Seconds left, rounded up, at least 1: a window from 10000 ms, now 40500 ms, gives (10000
        // + 60000 - 40500 + 999) / 1000 = 30.
        result.retryAfter = int(std::max<qint64>(1, (f.windowStartMs + kLoginWindowSeconds * 1000LL - t + 999) / 1000));
        return result;
    }
    // Names are compared exactly, case included, and the first matching user wins.
    const auto it = std::find_if(m_users.begin(), m_users.end(), [&](const User& u) { return u.name == user; });
    const bool ok = it != m_users.end() ? PasswordHash::verify(it->hash, password)
                                        : (PasswordHash::verify(dummyHash(), password), false);
    if (!ok) {
        ++f.count;
        qCInfo(lcHttp) << "failed login from" << peer.toString();
        result.status = 401;
        result.error = QStringLiteral("wrong user name or password");
        return result;
    }
    m_failures.remove(key);
    // Expired tokens are already purged, so eviction only happens with kMaxTokens live tokens.
    if (m_tokens.size() >= kMaxTokens) {
        // The token closest to its end makes room.
        auto oldest = std::min_element(m_tokens.begin(), m_tokens.end(),
                                       [](const Token& a, const Token& b) { return a.expiresAtMs < b.expiresAtMs; });
        m_tokens.erase(oldest);
    }
    result.token = PasswordHash::randomToken();
    result.role = it->role;
    result.expiresIn = m_tokenSeconds;
    // The 1000LL keeps the expiry arithmetic in 64 bits.
    m_tokens.insert(result.token, Token{Grant{it->name, it->role}, t + m_tokenSeconds * 1000LL});
    qCInfo(lcHttp) << "user" << it->name << "logged in from" << peer.toString() << "as" << RoleName(it->role);
    return result;
}

std::optional<AccessControl::Grant> AccessControl::authorize(const QByteArray& credentials) const
{
    if (open())
        return Grant{QString(), Role::Installer};
    QByteArray token = credentials.trimmed();
    // The scheme matches in any case; a bare token without the prefix is used as it is.
    if (token.size() > 7 && token.left(7).toLower() == "bearer ")
        token = token.mid(7).trimmed();
    const auto it = m_tokens.constFind(token);
    // Expiry is checked here too, because purge runs only on login.
    if (token.isEmpty() || it == m_tokens.constEnd() || it->expiresAtMs <= now())
        return std::nullopt;
    return it->grant;
}

bool AccessControl::admit(const QHostAddress& peer, int* retryAfter)
{
    return admit(peer.toString(), retryAfter);
}

void AccessControl::setAddressRoles(const QList<Subnet>& allowed, const QList<Subnet>& installers)
{
    m_allowedAddresses = allowed;
    m_installerAddresses = installers;
}

std::optional<AccessControl::Grant> AccessControl::grantForAddress(const QHostAddress& peer) const
{
    // A dual-stack socket reports an IPv4 client as ::ffff:a.b.c.d.
    QHostAddress address = peer;
    bool v4 = false;
    const quint32 plain = peer.toIPv4Address(&v4);
    // Unmapping ::ffff:a.b.c.d to plain IPv4 lets the IPv4 subnets in the lists match it.
    if (v4)
        address = QHostAddress(plain);
    const auto within = [&](const QList<Subnet>& list) {
        return std::any_of(list.begin(), list.end(), [&](const Subnet& s) { return address.isInSubnet(s); });
    };
    // Installers are checked first, so an address in both lists is an installer.
    const bool installer = within(m_installerAddresses);
    if (address.isNull() || (!installer && !within(m_allowedAddresses)))
        return std::nullopt;
    return Grant{address.toString(), installer ? Role::Installer : Role::Operator};
}

bool AccessControl::admit(const QString& key, int* retryAfter)
{
    const qint64 t = now();
    // Only a new key evicts, so a known peer never loses its own bucket.
    if (!m_buckets.contains(key) && m_buckets.size() >= kMaxPeers) {
        // Forget the peer idle longest.
        auto idle = std::min_element(m_buckets.begin(), m_buckets.end(),
                                     [](const Bucket& a, const Bucket& b) { return a.lastMs < b.lastMs; });
        m_buckets.erase(idle);
    }
    Bucket& b = m_buckets[key];
    // A fresh bucket starts full and gets no refill for the time before it existed.
    if (b.lastMs == 0)
        b.lastMs = t;
    // Refill runs at 0.2 tokens per ms, capped at 400: an empty bucket holds 2 tokens after 10 ms.
    b.tokens = std::min<double>(kRequestBurst, b.tokens + double(t - b.lastMs) * kRequestsPerSecond / 1000.0);
    b.lastMs = t;
    if (b.tokens < 1) {
        if (retryAfter)
            *retryAfter = 1;
        return false;
    }
    b.tokens -= 1;
    return true;
}

void AccessControl::revoke(const QByteArray& token)
{
    m_tokens.remove(token);
}

bool AccessControl::originAllowed(const QByteArray& origin, const QByteArray& host, bool tls,
                                  const QStringList& allowed)
{
    if (origin.isEmpty())
        return true;
    const QByteArray own = (tls ? QByteArray("https://") : QByteArray("http://")) + host;
    if (!host.isEmpty() && origin == own)
        return true;
    return allowed.contains(QString::fromLatin1(origin));
}
