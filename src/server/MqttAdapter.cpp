/*
 * Bridges ServerCore and an MQTT broker through libmosquitto. start prepares the client and
 * launches run on a thread of its own, which connects, pumps the client loop and reconnects with a
 * doubling backoff. The static callbacks only copy their data and post it to the GUI thread, where
 * connected, message and the publishers run. On each connection publishAll sends the whole state;
 * after that, ServerCore events feed publishUnit and publishValues, which skip whatever the
 * per-unit caches show unchanged. Commands are parsed, admitted and handed to ServerCore; stop
 * publishes offline, waits for acknowledgments, then ends the thread.
 */
#include "server/MqttAdapter.h"

#include "server/MqttTopics.h"
#include "server/ServedUnit.h"
#include "server/ServerCore.h"
#include "server/ServerLogging.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QMetaObject>
#include <chrono>
#include <cstring>
#include <mosquitto.h>

namespace {

// The keep-alive passed to the connect call, then the ceiling of the reconnect backoff: the waits
// run 1, 2, 4, 8, 16, then 30 s each time.
constexpr int kKeepAliveSeconds = 30;
constexpr int kMaxBackoffSeconds = 30;
// Used twice: how long stop waits for acknowledgments, and how long run keeps pumping after m_quit
// before it gives up on writing the disconnect.
constexpr int kStopWaitMs = 2000;

// The function-local static makes mosquitto_lib_init run on the first start only, even when
// several adapters are made.
void initialiseLibrary()
{
    static const bool done = [] {
        mosquitto_lib_init();
        return true;
    }();
    (void)done;
}

// Turns a gain or mute command into a PATCH body with one item in one array: output 3 at -12.5 dB
// gives {"outputs":[{"output":3,"gain":{"db":-12.5}}]}, and an input mute puts "muted" in the gain
// object instead of "db".
QJsonObject gainPatch(const MqttCommand& c)
{
    QJsonObject gain;
    if (c.kind == MqttCommand::Kind::Gain)
        gain.insert(QStringLiteral("db"), c.db);
    else
        gain.insert(QStringLiteral("muted"), c.muted);
    const QJsonObject item{{c.input ? QStringLiteral("input") : QStringLiteral("output"), c.channel},
                           {QStringLiteral("gain"), gain}};
    return QJsonObject{{c.input ? QStringLiteral("inputs") : QStringLiteral("outputs"), QJsonArray{item}}};
}

} // namespace

// Events are connected from the start, but onEvent publishes nothing until the broker connection
// is up.
MqttAdapter::MqttAdapter(ServerCore& core, AccessControl& access, const ServerConfig::Mqtt& config, QObject* parent)
    : QObject(parent), m_core(core), m_access(access), m_config(config), m_drops(lcMqtt)
{
    connect(&m_core, &ServerCore::event, this, &MqttAdapter::onEvent);
}

// With the thread still running, stop was not called: the disconnect is asked for and the thread
// joined, without the offline messages. The client is destroyed only after the join, because run
// uses it until then.
MqttAdapter::~MqttAdapter()
{
    if (m_thread.joinable()) {
        m_stopping = true;
        mosquitto_disconnect(m_client);
        m_quit = true;
        m_thread.join();
    }
    if (m_client)
        mosquitto_destroy(m_client);
}

// Fails only when the client cannot be made or libmosquitto refuses the TLS setup. The broker is
// not contacted here, so an unreachable broker shows up later in run as retries.
bool MqttAdapter::start(QString* error)
{
    initialiseLibrary();
    const QByteArray id = "tolvan16d-" + m_config.site.toUtf8();
    // The client id is fixed per site, with a clean session; `this` is the user data that every
    // static callback casts back to the adapter.
    m_client = mosquitto_new(id.constData(), true, this);
    if (!m_client) {
        *error = QStringLiteral("the MQTT client could not be made (out of memory?)");
        return false;
    }
    // Publishing from the GUI thread while this adapter's thread runs the client's loop.
    mosquitto_threaded_set(m_client, true);
    mosquitto_connect_callback_set(m_client, &MqttAdapter::onConnect);
    mosquitto_disconnect_callback_set(m_client, &MqttAdapter::onDisconnect);
    mosquitto_message_callback_set(m_client, &MqttAdapter::onMessage);
    mosquitto_publish_callback_set(m_client, &MqttAdapter::onPublish);
    const QByteArray will = MqttTopic::server(m_config.site);
    // The last will on the server topic is "offline" (7 bytes), at QoS 1 and retained; the
    // retained "online" of publishAll overwrites it on each connection.
    mosquitto_will_set(m_client, will.constData(), 7, "offline", 1, true);
    if (!m_config.user.isEmpty()) {
        const QByteArray user = m_config.user.toUtf8(), password = m_config.password.toUtf8();
        // An empty password is passed as null, so a user name alone is sent.
        mosquitto_username_pw_set(m_client, user.constData(), password.isEmpty() ? nullptr : password.constData());
    }
    if (m_config.tls) {
        const QByteArray caFile = m_config.caFile.toUtf8();
        // Without a CA file, the system certificate directory serves as the CA path. No client
        // certificate or key is set.
        const int rc = mosquitto_tls_set(m_client, caFile.isEmpty() ? nullptr : caFile.constData(),
                                         caFile.isEmpty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            *error = QStringLiteral("MQTT TLS: %1 (%2)")
                         .arg(QString::fromUtf8(mosquitto_strerror(rc)),
                              caFile.isEmpty() ? QStringLiteral("/etc/ssl/certs") : m_config.caFile);
            return false;
        }
    }
    qCInfo(lcMqtt).noquote() << QStringLiteral("connecting to the MQTT broker %1:%2 as site %3")
                                    .arg(m_config.host)
                                    .arg(m_config.effectivePort())
                                    .arg(m_config.site);
    // Started last, once every option and callback is in place; from here on, the GUI thread and
    // this thread share m_client.
    m_thread = std::thread([this] { run(); });
    return true;
}

// Runs until m_quit. The first attempt connects and later ones reconnect with the same settings. A
// failed attempt or a failed loop pass waits backoff seconds and doubles it, up to 30; any
// successful loop pass resets it to 1.
void MqttAdapter::run()
{
    const QByteArray host = m_config.host.toUtf8();
    bool first = true;
    bool linked = false;
    int backoff = 1;
    // Sleeps in 50 ms slices and checks m_quit between them, so a stop during a 30 s backoff ends
    // within about 50 ms.
    auto pause = [this](int seconds) {
        for (int slept = 0; slept < seconds * 1000 && !m_quit; slept += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    // A default time point means no stop has been seen yet; the first pass after m_quit sets the
    // deadline kStopWaitMs ahead.
    std::chrono::steady_clock::time_point stopBy{};
    for (;;) {
        // After m_quit the loop goes on while still linked, so the queued disconnect is written
        // out. It leaves once the link is gone or the deadline has passed.
        if (m_quit) {
            if (stopBy == std::chrono::steady_clock::time_point{})
                stopBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
            // The offline messages and the disconnect are written, then the broker closes.
            if (!linked || std::chrono::steady_clock::now() > stopBy)
                break;
        }
        if (!linked) {
            // Without blocking on the TCP connection (only a name lookup may wait), so that a stop
            // is never held up by a broker that does not answer.
            const int rc =
                first ? mosquitto_connect_async(m_client, host.constData(), m_config.effectivePort(), kKeepAliveSeconds)
                      : mosquitto_reconnect_async(m_client);
            if (rc != MOSQ_ERR_SUCCESS) {
                // MOSQ_ERR_ERRNO puts the cause in errno, which is read on this thread right after
                // the failing call.
                const QString why = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno))
                                                         : QString::fromUtf8(mosquitto_strerror(rc));
                // The warning is logged on the GUI thread. backoff is captured before it is
                // doubled, so the message shows the wait that is about to start.
                QMetaObject::invokeMethod(this, [why, backoff] {
                    qCWarning(lcMqtt).noquote()
                        << QStringLiteral("the MQTT broker cannot be reached (%1); next attempt in %2 s")
                               .arg(why)
                               .arg(backoff);
                });
                pause(backoff);
                backoff = std::min(backoff * 2, kMaxBackoffSeconds);
                continue;
            }
            first = false;
            linked = true;
        }
        // Waits up to 200 ms for traffic. Any error, including the broker closing the socket after
        // a disconnect, falls to the reconnect path below.
        const int rc = mosquitto_loop(m_client, 200, 1);
        if (rc == MOSQ_ERR_SUCCESS) {
            backoff = 1;
            continue;
        }
        linked = false;
        // During a stop no pause is taken: the next pass sees m_quit with linked false and leaves.
        if (!m_quit) {
            pause(backoff);
            backoff = std::min(backoff * 2, kMaxBackoffSeconds);
        }
    }
}

// Runs on the client's thread. The lambda is queued to the adapter's thread, so connected runs
// alongside the other GUI-thread members, never during them.
void MqttAdapter::onConnect(mosquitto*, void* self, int rc)
{
    auto* adapter = static_cast<MqttAdapter*>(self);
    QMetaObject::invokeMethod(adapter, [adapter, rc] { adapter->connected(rc); });
}

void MqttAdapter::onDisconnect(mosquitto*, void* self, int rc)
{
    auto* adapter = static_cast<MqttAdapter*>(self);
    QMetaObject::invokeMethod(adapter, [adapter, rc] { adapter->disconnected(rc); });
}

// Topic and payload are copied before posting, because libmosquitto owns the message only for the
// duration of the callback.
void MqttAdapter::onMessage(mosquitto*, void* self, const mosquitto_message* m)
{
    auto* adapter = static_cast<MqttAdapter*>(self);
    const QByteArray topic(m->topic);
    const QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
    const bool retained = m->retain;
    QMetaObject::invokeMethod(adapter,
                              [adapter, topic, payload, retained] { adapter->message(topic, payload, retained); });
}

// Outside a stop, acknowledgments are not counted. The floor at zero keeps a late acknowledgment
// of an earlier publish from driving the count negative.
void MqttAdapter::onPublish(mosquitto*, void* self, int)
{
    // Counted on the client's thread: a stop waits for it without running the event loop.
    auto* adapter = static_cast<MqttAdapter*>(self);
    if (adapter->m_stopping && adapter->m_unacknowledged > 0)
        --adapter->m_unacknowledged;
}

void MqttAdapter::connected(int rc)
{
    // A refused connection leaves m_stats.connected false, so publish and onEvent keep doing
    // nothing.
    if (rc != 0) {
        qCWarning(lcMqtt).noquote() << QStringLiteral("the MQTT broker refused the connection: %1")
                                           .arg(QString::fromUtf8(mosquitto_connack_string(rc)));
        return;
    }
    // A connection that completes during a stop is not used: no subscriptions and no online state.
    if (m_stopping)
        return;
    m_stats.connected = true;
    ++m_stats.connects;
    qCInfo(lcMqtt).noquote()
        << QStringLiteral("connected to the MQTT broker %1:%2").arg(m_config.host).arg(m_config.effectivePort());
    // With a clean session, the subscriptions are made anew on every connection.
    for (const QByteArray& filter : MqttTopic::commandFilters(m_config.site))
        mosquitto_subscribe(m_client, nullptr, filter.constData(), 1);
    publishAll();
    emit connectedChanged(true);
}

void MqttAdapter::disconnected(int rc)
{
    // A disconnect that follows no successful connection (a refused attempt) is neither logged nor
    // signalled.
    if (!m_stats.connected)
        return;
    m_stats.connected = false;
    if (!m_stopping)
        qCWarning(lcMqtt).noquote()
            << QStringLiteral("lost the MQTT broker (%1); reconnecting").arg(QString::fromUtf8(mosquitto_strerror(rc)));
    emit connectedChanged(false);
}

// Runs on the GUI thread and blocks it for at most kStopWaitMs. The offline messages go out only
// while connected, because publish needs the connection.
void MqttAdapter::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    if (m_stats.connected) {
        // Acknowledged before the disconnect, which would otherwise overtake them.
        const int before = m_stats.published;
        // The expected count is set before publishing, so an acknowledgment that arrives during
        // the loop already finds something to decrement.
        m_unacknowledged = int(m_core.addresses().size()) + 1;
        for (int a : m_core.addresses())
            publish(MqttTopic::availability(m_config.site, a), "offline", 1);
        publish(MqttTopic::server(m_config.site), "offline", 1);
        // Takes back the publishes libmosquitto refused, since no acknowledgment will come for
        // them. With 3 units, 4 publishes are expected; if only 3 are accepted, the count drops by
        // 4 - 3 = 1.
        m_unacknowledged -= int(m_core.addresses().size()) + 1 - (m_stats.published - before);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
        // Polls every 5 ms without running the event loop; onPublish decrements the count on the
        // client's thread.
        while (m_unacknowledged > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // m_quit is set only after the disconnect is requested, so run still pumps the loop that
    // writes it out.
    mosquitto_disconnect(m_client);
    m_quit = true;
    m_thread.join();
    m_stats.connected = false;
}

// Retained with QoS 0 by default; nothing is queued while disconnected. m_stats.published counts
// only the publishes libmosquitto accepted, and stop relies on that count.
void MqttAdapter::publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain)
{
    if (!m_stats.connected)
        return;
    if (mosquitto_publish(m_client, nullptr, topic.constData(), int(payload.size()), payload.constData(), qos,
                          retain) == MOSQ_ERR_SUCCESS)
        ++m_stats.published;
}

void MqttAdapter::publishAll()
{
    // Emptying the caches makes publishUnit send every availability, program and discovery config
    // again, for a broker that lost its retained messages.
    m_availability.clear();
    m_program.clear();
    m_discovery.clear();
    publish(MqttTopic::server(m_config.site), "online", 1);
    for (const QJsonValue v : m_core.unitsJson()) {
        const QJsonObject unit = v.toObject();
        publishUnit(unit);
        const int a = unit.value(QStringLiteral("address")).toInt();
        // Values are published only for units whose settings ServerCore can give at this moment.
        const ServerCore::Result settings = m_core.settings(a);
        if (settings.outcome == ServerCore::Outcome::Ok)
            publishValues(a, settings.data);
    }
}

void MqttAdapter::publishUnit(const QJsonObject& unit)
{
    const int a = unit.value(QStringLiteral("address")).toInt();
    const QByteArray availability = unit.value(QStringLiteral("online")).toBool() ? "online" : "offline";
    // A missing entry is inserted empty by operator[] and matches neither text, so a unit's first
    // state is always published.
    if (m_availability[a] != availability) {
        m_availability[a] = availability;
        publish(MqttTopic::availability(m_config.site, a), availability, 1);
    }
    const int program = unit.value(QStringLiteral("program")).toInt(0);
    QString name;
    for (const QJsonValue p : unit.value(QStringLiteral("programs")).toArray())
        if (p.toObject().value(QStringLiteral("program")).toInt() == program)
            name = p.toObject().value(QStringLiteral("name")).toString();
    // The name comes from the programs entry with the same number. Without a match the choice is
    // just "3"; with one it is "3: Terrace". Program 0, or a missing program, publishes nothing.
    const QByteArray choice = program > 0 ? MqttProgramChoice(program, name) : QByteArray();
    if (program > 0 && m_program[a] != choice) {
        m_program[a] = choice;
        publish(MqttTopic::program(m_config.site, a), QByteArray::number(program));
        publish(MqttTopic::programName(m_config.site, a), choice);
    }
    if (m_config.discoveryPrefix.isEmpty())
        return;
    const QList<std::pair<QByteArray, QByteArray>> configs =
        MqttDiscoveryConfigs(m_config.discoveryPrefix, m_config.site, unit);
    // One SHA-1 over every topic and payload stands for the whole set: unchanged configs send
    // nothing, and any change resends all of them.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto& [topic, payload] : configs) {
        hash.addData(topic);
        hash.addData(payload);
    }
    const QByteArray fingerprint = hash.result();
    if (m_discovery[a] == fingerprint)
        return;
    m_discovery[a] = fingerprint;
    for (const auto& [topic, payload] : configs)
        publish(topic, payload, 1);
}

// Publishes outputs first, then inputs; a unit ServerCore no longer serves is skipped.
void MqttAdapter::publishValues(int unit, const QJsonObject& settings)
{
    const ServedUnit* u = m_core.unit(unit);
    if (!u)
        return;
    for (const bool input : {false, true}) {
        const int count = input ? u->model().inputs : u->model().outputs;
        for (const QJsonValue v :
             settings.value(input ? QStringLiteral("inputs") : QStringLiteral("outputs")).toArray()) {
            const QJsonObject item = v.toObject();
            const int n = item.value(input ? QStringLiteral("input") : QStringLiteral("output")).toInt();
            // Channels outside 1..count of the unit's model, and items without a gain object, are
            // skipped. A partial settings object therefore publishes only the channels it carries.
            if (n < 1 || n > count || !item.contains(QStringLiteral("gain")))
                continue;
            const QJsonObject gain = item.value(QStringLiteral("gain")).toObject();
            publish(MqttTopic::gain(m_config.site, unit, input, n),
                    MqttGainText(gain.value(QStringLiteral("db")).toDouble()));
            publish(MqttTopic::mute(m_config.site, unit, input, n),
                    MqttMuteText(gain.value(QStringLiteral("muted")).toBool()));
        }
    }
}

void MqttAdapter::onEvent(const ServerEvent& event)
{
    if (!m_stats.connected)
        return;
    // Any other kind is taken to carry its settings under "settings"; without them the object is
    // empty and nothing is published.
    if (event.kind == ServerEvent::Kind::UnitState)
        publishUnit(event.message);
    else
        publishValues(event.unit, event.message.value(QStringLiteral("settings")).toObject());
}

// Each message counts as received; each rejection counts as dropped through the lambda; only an
// accepted patch or a recall that was handed over counts as taken. The checks run in this order:
// retained flag, rate, parse, unit.
void MqttAdapter::message(const QByteArray& topic, const QByteArray& payload, bool retained)
{
    ++m_stats.received;
    const QString from = QStringLiteral("the broker");
    auto drop = [&](const QString& why) {
        ++m_stats.dropped;
        m_drops.drop(from, why);
    };
    // A retained command would be delivered again on every subscription. Only the first
    // kMaxMqttTopic bytes of the topic, percent-encoded, go into the log.
    if (retained) {
        drop(QStringLiteral("%1: a retained command (commands are taken only as they are sent)")
                 .arg(QString::fromLatin1(topic.left(kMaxMqttTopic).toPercentEncoding("/_-+"))));
        return;
    }
    int retryAfter = 0;
    // All MQTT commands share one rate under the name "mqtt", and they are admitted before
    // parsing.
    if (!m_access.admit(QStringLiteral("mqtt"), &retryAfter)) {
        drop(QStringLiteral("too many commands"));
        return;
    }
    const MqttParse parse = ParseMqttCommand(m_config.site, topic, payload);
    if (!parse.command) {
        drop(parse.problem);
        return;
    }
    const MqttCommand& c = *parse.command;
    const QString what = QString::fromLatin1(topic);
    if (!m_core.unit(c.unit)) {
        drop(QStringLiteral("%1: no unit %2 is served").arg(what).arg(c.unit));
        return;
    }
    // A recall counts as taken when it is handed over. Its result arrives later in the callback,
    // and a failure there is only logged, not counted as dropped.
    if (c.kind == MqttCommand::Kind::Program) {
        ++m_stats.taken;
        m_core.recall(c.unit, c.program, [what](const ServerCore::Result& r) {
            if (r.outcome != ServerCore::Outcome::Ok)
                qCWarning(lcMqtt).noquote() << what << "failed:" << r.message;
        });
        return;
    }
    const ServerCore::Result r = m_core.patch(c.unit, gainPatch(c), m_config.role);
    if (r.outcome != ServerCore::Outcome::Ok) {
        QString why = r.message;
        // A leading field name is cut from the message, so the log reads topic, payload and the
        // reason alone. For example, field "db" with message "db out of range" leaves "out of
        // range".
        if (!r.field.isEmpty() && why.startsWith(r.field))
            why = why.mid(r.field.size()).trimmed();
        drop(QStringLiteral("%1 %2: %3").arg(what, QString::fromLatin1(payload), why));
        return;
    }
    ++m_stats.taken;
}
