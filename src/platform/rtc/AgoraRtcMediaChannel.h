#pragma once
// One membership of a media channel, announced through the MQTT broker.
//
// Each member keeps a retained presence message under "media/<channel>/<uid>" and subscribes to
// "media/<channel>/+": the retained messages give the members already there, new ones arrive as they
// join, and an empty retained message (sent on leaving) or "dropped" (the member's will, sent by the
// broker when its connection drops) says that the member is gone. A member still in the channel
// whose presence an older connection of its own clears (its will comes late) announces itself again.
//
// The members' peer connections are negotiated through the same connection: a message from one
// member to another goes to "media/<channel>/<from>/to/<to>"; the broker's ACL lets a member write
// only as itself and read only what is addressed to it.
//
// Signals are emitted from the MQTT network thread; connect them with a queued or automatic
// connection to a receiver on the main thread.

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class AgoraRtcMediaChannel : public QObject
{
    Q_OBJECT
public:
    // On the broker the member logs in as `username` with `password`; the broker's ACL lets a user
    // write only the presence topic that ends in its own name, which is why the name is the uid.
    AgoraRtcMediaChannel(const QString &brokerUrl, const QString &channelName, quint64 uid, const QString &username,
                         const QString &password, QObject *parent = nullptr);
    ~AgoraRtcMediaChannel() override;

    // A channel name is one topic level: not empty, at most 64 bytes, without '/', '+', '#' or NUL.
    static bool isValidChannelName(const QString &channelName);
    static QString presenceTopic(const QString &channelName, quint64 uid);
    static QString signalTopic(const QString &channelName, quint64 from, quint64 to);
    // Signalling payloads above this size are refused unread.
    static constexpr int kMaxSignalBytes = 64 * 1024;

    // How long open() may take to reach the broker and have the login taken: past it the broker
    // counts as unreachable, whatever the network does with the packets.
    static constexpr int kConnectTimeoutMs = 10000;
    void setConnectTimeout(int ms);
    // The MQTT client id. A call keeps one across its reconnects: the broker then ends the old
    // connection, with its will, before it takes the new one, so that a will of a connection the
    // member lost unnoticed by the broker never follows the presence the new one announces. Empty:
    // one of its own.
    void setClientId(const QString &clientId);
    static QString newClientId(quint64 uid);
    // How often the connection shows the broker it is there; the broker sends the will of a
    // connection silent for one and a half of these. Taken within what the connection can carry
    // (MqttConnection::kMinKeepAliveSeconds to kMaxKeepAliveSeconds).
    static constexpr int kKeepAliveSeconds = 30;
    void setKeepAlive(int seconds);
    // Starts connecting and returns at once; false only for an unusable broker address. Whether
    // the broker was reached follows as joined(), refused() or unreachable().
    bool open(QString *error = nullptr);
    // Clears the presence (when it was announced), disconnects, then calls `done` on the thread that
    // owns this object. A connect still under way is broken off, and a login the broker takes after
    // this call announces nothing. The broker gets kCloseAckLimitMs to take the cleared presence.
    void close(std::function<void()> done);
    // Ends the channel on the calling thread without an event loop, as close() does, waiting at most
    // `ackLimit` for the broker; the `done` of an earlier close() is dropped. Destroying the channel
    // does the same with kCloseAckLimitMs.
    void closeNow(std::chrono::milliseconds ackLimit);
    static constexpr int kCloseAckLimitMs = 1000;

    // Sends a signalling message to another member; false when it could not be queued.
    bool sendSignal(quint64 to, const QByteArray &payload);

    // Test aid: breaks the connection as a crash would; the broker then announces the drop.
    void abortForTesting();

signals:
    void joined();
    // The presence was announced again after an older connection of this member cleared it: the
    // others took the member as gone meanwhile.
    void announcedAgain();
    // `retained`: a state the broker kept, sent when this connection subscribed; else the member
    // changed it just now (a "joined" then means it entered, perhaps again).
    void memberChanged(quint64 uid, bool present, bool dropped, bool retained);
    // A signalling message addressed to this member, of at most kMaxSignalBytes.
    void signalReceived(quint64 from, const QByteArray &payload);
    // The connection the broker had accepted is gone.
    void lost();
    // The broker refused the login (MQTT reason code).
    void refused(int reason);
    // No connection was made: the broker could not be reached, did not answer in time, or its
    // certificate was refused.
    void unreachable(const QString &why);

private:
    Q_INVOKABLE void finishClose();

    class Private;
    std::unique_ptr<Private> d;
};
