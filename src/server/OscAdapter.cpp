/*
 * Turns OSC datagrams on one UDP socket into ServerCore queries and changes, and sends the core's
 * changes back to subscribed clients. readPending takes each datagram. handle then checks the
 * sender's address grant and request rate, parses the datagram, and routes it to the subscriber
 * list, to answer for a query or to set for a change. Every refusal goes through drop, which
 * counts and logs it. onEvent, connected to the core's event signal, turns settings changes into
 * gain and mute messages and program changes into recall messages for every subscriber; start must
 * bind the socket before anything is received.
 */
#include "server/OscAdapter.h"

#include "server/ServedUnit.h"
#include "server/ServerCore.h"
#include "server/ServerLogging.h"

#include <QJsonArray>
#include <QNetworkDatagram>

namespace {

using K = OscRequest::Kind;

// Builds the one-item document the core's patch takes, e.g. /tolvan16/3/out/2/gain with 1.5 gives
// {"outputs":[{"output":2,"gain":{"db":1.5}}]}, and an input mute with 1 gives a gain of
// {"muted":true} under "inputs".
QJsonObject gainPatch(const OscRequest& r)
{
    const bool input = r.kind == K::InputGain || r.kind == K::InputMute;
    QJsonObject gain;
    if (r.kind == K::OutputGain || r.kind == K::InputGain)
        gain.insert(QStringLiteral("db"), r.db);
    else
        gain.insert(QStringLiteral("muted"), r.number == 1);
    const QJsonObject item{{input ? QStringLiteral("input") : QStringLiteral("output"), r.channel},
                           {QStringLiteral("gain"), gain}};
    return QJsonObject{{input ? QStringLiteral("inputs") : QStringLiteral("outputs"), QJsonArray{item}}};
}

// Rebuilds the address from the parsed request, so a logged reason shows the address in its plain
// form rather than the raw bytes received.
QString describe(const OscRequest& r)
{
    return QString::fromLatin1(OscAddress(r.kind, r.unit, r.channel));
}

} // namespace

OscAdapter::OscAdapter(ServerCore& core, AccessControl& access, const ServerConfig::Osc& config, QObject* parent)
    : QObject(parent), m_core(core), m_access(access), m_config(config), m_drops(lcOsc)
{
    // Hands the access control the [osc] allow= and installers= addresses, which handle later
    // looks up through grantForAddress.
    m_access.setAddressRoles(config.allow, config.installers);
    connect(&m_socket, &QUdpSocket::readyRead, this, &OscAdapter::readPending);
    connect(&m_core, &ServerCore::event, this, &OscAdapter::onEvent);
}

bool OscAdapter::start(QString* error)
{
    if (!m_socket.bind(m_config.address, m_config.port)) {
        if (error)
            *error = QStringLiteral("cannot listen for OSC on UDP %1:%2: %3")
                         .arg(m_config.address.toString())
                         .arg(m_config.port)
                         .arg(m_socket.errorString());
        return false;
    }
    qCInfo(lcOsc).noquote()
        << QStringLiteral("listening for OSC on UDP %1:%2").arg(m_config.address.toString()).arg(m_socket.localPort());
    return true;
}

void OscAdapter::stop()
{
    m_socket.close();
    m_subscribers.clear();
}

OscAdapter::Stats OscAdapter::stats() const
{
    Stats s = m_stats;
    s.subscribers = int(m_subscribers.size());
    return s;
}

void OscAdapter::readPending()
{
    while (m_socket.hasPendingDatagrams()) {
        // The size is read before receiving, because the read below is capped at one byte over the
        // limit.
        const qint64 size = m_socket.pendingDatagramSize();
        // One byte more than is taken tells an oversized datagram from one of the largest size.
        const QNetworkDatagram d = m_socket.receiveDatagram(kMaxOscDatagram + 1);
        // Every datagram counts as received, the oversized ones dropped just below included.
        ++m_stats.received;
        if (size > kMaxOscDatagram) {
            drop(d.senderAddress(), QStringLiteral("longer than %1 bytes").arg(kMaxOscDatagram));
            continue;
        }
        handle(d.data(), d.senderAddress(), quint16(d.senderPort()));
    }
}

void OscAdapter::handle(const QByteArray& datagram, const QHostAddress& peer, quint16 peerPort)
{
    // The address check comes before the rate check and parsing, so an unknown sender is dropped
    // without being admitted or parsed.
    const std::optional<AccessControl::Grant> grant = m_access.grantForAddress(peer);
    if (!grant) {
        drop(peer, QStringLiteral("the sender is not in [osc] allow="));
        return;
    }
    int retryAfter = 0;
    if (!m_access.admit(peer, &retryAfter)) {
        drop(peer, QStringLiteral("too many requests from this address"));
        return;
    }
    const OscParse parse = ParseOscRequest(datagram);
    if (!parse.request) {
        drop(peer, parse.problem);
        return;
    }
    const OscRequest& r = *parse.request;
    if (r.kind == K::Subscribe || r.kind == K::Unsubscribe) {
        ++m_stats.taken;
        // Any earlier entry for the same address and port is removed first, so subscribing again
        // does not duplicate it and moves it to the newest place; unsubscribing when absent does
        // nothing.
        m_subscribers.removeIf([&](const Subscriber& s) { return s.address == peer && s.port == peerPort; });
        if (r.kind == K::Unsubscribe)
            return;
        // At kMaxSubscribers the entry at the front, the oldest, gives way to the new one.
        if (m_subscribers.size() >= kMaxSubscribers)
            m_subscribers.removeFirst();
        m_subscribers.append(Subscriber{peer, peerPort});
        qCInfo(lcOsc) << "subscriber" << peer.toString() << peerPort;
        // A new subscriber gets every current value at once: the gains and mutes of each unit
        // whose settings can be read, then its recall value, which is 0 when the unit reports no
        // program.
        for (int a : m_core.addresses()) {
            const ServerCore::Result settings = m_core.settings(a);
            if (settings.outcome != ServerCore::Outcome::Ok)
                continue;
            for (const QByteArray& m : valueMessages(a, settings.data))
                m_socket.writeDatagram(m, peer, peerPort);
            const QJsonValue program = m_core.unitJson(a).value(QStringLiteral("program"));
            m_socket.writeDatagram(OscIntMessage(OscAddress(K::Recall, a), program.toInt(0)), peer, peerPort);
        }
        return;
    }
    // Subscriptions need no unit; every other request names one, and it must be served.
    if (!m_core.unit(r.unit)) {
        drop(peer, QStringLiteral("%1: no unit %2 is served").arg(describe(r)).arg(r.unit));
        return;
    }
    // A query is answered whatever the sender's role; only a change passes the role on.
    if (r.query) {
        answer(r, peer, peerPort);
        return;
    }
    set(r, grant->role, peer);
}

void OscAdapter::set(const OscRequest& r, Role role, const QHostAddress& peer)
{
    // A recall counts as taken once it is handed to the core, which finishes it later; a failure
    // is only logged, not counted as dropped or answered.
    if (r.kind == K::Recall) {
        ++m_stats.taken;
        const QString what = describe(r);
        m_core.recall(r.unit, r.number, [what](const ServerCore::Result& result) {
            if (result.outcome != ServerCore::Outcome::Ok)
                qCWarning(lcOsc).noquote() << what << "failed:" << result.message;
        });
        return;
    }
    // The sender's role goes with the patch, so a gain out of range or a change the role may not
    // make comes back as a failure with a message.
    const ServerCore::Result result = m_core.patch(r.unit, gainPatch(r), role);
    if (result.outcome != ServerCore::Outcome::Ok) {
        // The core names the field of its own document; the address is what the client sent.
        QString why = result.message;
        // When the message begins with the field's name, that name is cut off and the rest
        // trimmed, so the reason follows the OSC address and value in the log.
        if (!result.field.isEmpty() && why.startsWith(result.field))
            why = why.mid(result.field.size()).trimmed();
        drop(peer, QStringLiteral("%1 %2: %3")
                       .arg(describe(r))
                       .arg(r.kind == K::OutputGain || r.kind == K::InputGain ? QString::number(r.db)
                                                                              : QString::number(r.number))
                       .arg(why));
        return;
    }
    ++m_stats.taken;
}

void OscAdapter::answer(const OscRequest& r, const QHostAddress& peer, quint16 peerPort)
{
    const QByteArray address = OscAddress(r.kind, r.unit, r.channel);
    // A recall query is answered from the unit's state without reading its settings; a missing
    // program is sent as 0.
    if (r.kind == K::Recall) {
        ++m_stats.taken;
        const QJsonValue program = m_core.unitJson(r.unit).value(QStringLiteral("program"));
        m_socket.writeDatagram(OscIntMessage(address, program.toInt(0)), peer, peerPort);
        return;
    }
    // Settings can fail for a unit that is served; that query is then dropped with the core's
    // message.
    const ServerCore::Result settings = m_core.settings(r.unit);
    if (settings.outcome != ServerCore::Outcome::Ok) {
        drop(peer, QStringLiteral("%1: %2").arg(describe(r), settings.message));
        return;
    }
    const ServedUnit* unit = m_core.unit(r.unit);
    const bool input = r.kind == K::InputGain || r.kind == K::InputMute;
    // The parser allows channels 1..16, so the unit's model limits them further here, before the
    // channel is used to index the settings array.
    if (r.channel > (input ? unit->model().inputs : unit->model().outputs)) {
        drop(peer, QStringLiteral("%1: unit %2 has no such channel").arg(describe(r)).arg(r.unit));
        return;
    }
    ++m_stats.taken;
    // The settings array is indexed by channel minus one, e.g. channel 2 reads the second entry.
    const QJsonObject gain = settings.data.value(input ? QStringLiteral("inputs") : QStringLiteral("outputs"))
                                 .toArray()
                                 .at(r.channel - 1)
                                 .toObject()
                                 .value(QStringLiteral("gain"))
                                 .toObject();
    const bool isGain = r.kind == K::OutputGain || r.kind == K::InputGain;
    // The reply has the form of the request: a float in dB for a gain, an int of 1 or 0 for a
    // mute.
    m_socket.writeDatagram(isGain ? OscFloatMessage(address, float(gain.value(QStringLiteral("db")).toDouble()))
                                  : OscIntMessage(address, gain.value(QStringLiteral("muted")).toBool() ? 1 : 0),
                           peer, peerPort);
}

void OscAdapter::drop(const QHostAddress& peer, const QString& reason)
{
    ++m_stats.dropped;
    // The drop log is given the sender's address as text together with the reason.
    m_drops.drop(peer.toString(), reason);
}

QList<QByteArray> OscAdapter::valueMessages(int unit, const QJsonObject& settings) const
{
    QList<QByteArray> out;
    const ServedUnit* u = m_core.unit(unit);
    // Settings for a unit that is not served yield no messages.
    if (!u)
        return out;
    // Outputs come before inputs, and each channel gives its gain message followed by its mute
    // message.
    for (const bool input : {false, true}) {
        const int count = input ? u->model().inputs : u->model().outputs;
        const QJsonArray items = settings.value(input ? QStringLiteral("inputs") : QStringLiteral("outputs")).toArray();
        for (const QJsonValue v : items) {
            const QJsonObject item = v.toObject();
            const int n = item.value(input ? QStringLiteral("input") : QStringLiteral("output")).toInt();
            // Entries with a channel outside the model, or without a gain object, are skipped
            // instead of sent.
            if (n < 1 || n > count || !item.contains(QStringLiteral("gain")))
                continue;
            const QJsonObject gain = item.value(QStringLiteral("gain")).toObject();
            out << OscFloatMessage(OscAddress(input ? K::InputGain : K::OutputGain, unit, n),
                                   float(gain.value(QStringLiteral("db")).toDouble()));
            out << OscIntMessage(OscAddress(input ? K::InputMute : K::OutputMute, unit, n),
                                 gain.value(QStringLiteral("muted")).toBool() ? 1 : 0);
        }
    }
    return out;
}

void OscAdapter::sendToSubscribers(const QList<QByteArray>& datagrams)
{
    for (const Subscriber& s : m_subscribers)
        for (const QByteArray& d : datagrams)
            m_socket.writeDatagram(d, s.address, s.port);
}

void OscAdapter::onEvent(const ServerEvent& event)
{
    // Without subscribers or a bound socket, events are ignored, so nothing is built after stop.
    if (m_subscribers.isEmpty() || m_socket.state() != QAbstractSocket::BoundState)
        return;
    // A unit state event only yields recall feedback; every other event is read as a settings
    // change carrying a settings object.
    if (event.kind == ServerEvent::Kind::UnitState) {
        const int program = event.message.value(QStringLiteral("program")).toInt(0);
        // m_programSent yields 0 for a unit not yet seen, so the first program above 0 is always
        // sent and a repeat is not, e.g. 3 then 3 sends once, 3 then 5 sends twice.
        if (program > 0 && m_programSent[event.unit] != program) {
            m_programSent[event.unit] = program;
            sendToSubscribers({OscIntMessage(OscAddress(K::Recall, event.unit), program)});
        }
        return;
    }
    sendToSubscribers(valueMessages(event.unit, event.message.value(QStringLiteral("settings")).toObject()));
}
