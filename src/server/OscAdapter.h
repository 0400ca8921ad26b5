#pragma once
#include "server/AccessControl.h"
#include "server/DropLog.h"
#include "server/OscMessage.h"
#include "server/ServerConfig.h"
#include "server/ServerEvent.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUdpSocket>

class ServerCore;

// The OSC adapter: UDP datagrams (OscMessage.h) become ServerCore commands, and the core's
// changes go back to the clients that subscribed, as the same messages.
//
// OSC has no login: a datagram is taken only from a client the access control knows by its
// address ([osc] allow= and installers=), and only within that address's request rate. A value is
// set through ServerCore::patch with the client's role, so it is checked as a PATCH is; a request
// asking for a value is answered to the sender's address and port.
//
// Every datagram not taken is dropped and counted, and its reason is logged (DropLog). Nothing is
// clamped: a gain out of range is refused by the core's check and dropped.
//
// At most kMaxSubscribers subscribers; a new one beyond that replaces the oldest. A subscriber is
// sent every current value at once, then every change. GUI thread only.
class OscAdapter : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxSubscribers = 32;

    struct Stats {
        int received = 0;
        int taken = 0;
        int dropped = 0;
        int subscribers = 0;
    };

    OscAdapter(ServerCore& core, AccessControl& access, const ServerConfig::Osc& config, QObject* parent = nullptr);

    // Binds the UDP port; false with `error`.
    bool start(QString* error);
    void stop();
    quint16 port() const { return m_socket.localPort(); }
    Stats stats() const;

private:
    struct Subscriber {
        QHostAddress address;
        quint16 port = 0;
    };

    void readPending();
    void handle(const QByteArray& datagram, const QHostAddress& peer, quint16 peerPort);
    void set(const OscRequest& request, Role role, const QHostAddress& peer);
    void answer(const OscRequest& request, const QHostAddress& peer, quint16 peerPort);
    void drop(const QHostAddress& peer, const QString& reason);
    void onEvent(const ServerEvent& event);
    // Every gain and mute of `settings` within the unit's channels, as messages.
    QList<QByteArray> valueMessages(int unit, const QJsonObject& settings) const;
    void sendToSubscribers(const QList<QByteArray>& datagrams);

    ServerCore& m_core;
    AccessControl& m_access;
    ServerConfig::Osc m_config;
    QUdpSocket m_socket;
    QList<Subscriber> m_subscribers;
    Stats m_stats;
    DropLog m_drops;
    std::map<int, int> m_programSent; // the recall feedback last sent, per unit
};
