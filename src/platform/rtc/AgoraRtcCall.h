#pragma once
// The media engine's call: its membership of a channel through the broker (joining, leaving,
// reconnecting, the key's expiry), the members' comings and goings, one peer connection per remote
// member with its retries, the signalling that sets them up, and the remote members' pictures in
// their views.
//
// Threads: main thread only. The channel's signals arrive from the MQTT thread through queued
// connections; the peer connections hand their frames over the same way. What the capture threads
// need of the peers goes through AgoraRtcOutgoingMedia.

#include "platform/rtc/AgoraRtcEngineApi.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class AgoraRtcEngineKit;
class AgoraRtcMediaChannel;
class AgoraRtcOutgoingMedia;
class AgoraRtcPeerConnection;

class AgoraRtcCall : public QObject
{
    Q_OBJECT
public:
    // What the call needs of the engine that owns it.
    struct Host
    {
        std::function<QString()> brokerUrl;
        // The speaker a member's sound plays on (AgoraRtcPeerConnection::Options::speakerDevice).
        std::function<QString()> speakerDevice;
        std::function<bool()> localAudioMuted;
        std::function<bool()> localVideoEnabled;
        std::function<void()> peersChanged; // the local capture follows whether anyone listens
    };

    AgoraRtcCall(AgoraRtcEngineKit *engine, AgoraRtcOutgoingMedia *outgoing, Host host);
    ~AgoraRtcCall() override;

    void setBrokerCredentials(const QString &username, const QString &password);

    int join(const QString &channelKey, const QString &channelName, quint64 uid, AgoraRtcJoinSuccessBlock joinSuccess);
    int leave(AgoraRtcLeaveChannelBlock leaveChannelBlock);
    int renewKey(const QString &channelKey);
    bool hasChannel() const { return m_channel != nullptr; }
    bool isInChannel() const;
    QString channelName() const { return m_channelName; }
    quint64 localUid() const { return m_localUid; }
    QList<quint64> remoteUids() const { return m_remoteMembers.keys(); }
    qint64 elapsedMs() const { return m_joinClock.isValid() ? m_joinClock.elapsed() : 0; }

    // Remote members' streams.
    int setupRemoteVideo(const AgoraRtcVideoCanvas &canvas);
    void muteRemoteVideo(quint64 uid, bool mute);
    void muteRemoteAudio(quint64 uid, bool mute);
    // The members' sound moves to the speaker now chosen.
    void followSpeaker();
    void keepSpeakersInPlace();
    bool hasPeers() const { return !m_peers.isEmpty(); }
    bool isPeerConnected(quint64 uid) const;
    QImage lastRemoteFrame(quint64 uid) const { return m_remoteFrames.value(uid); }
    int remoteFramesDrawn(quint64 uid) const { return m_remoteFramesDrawn.value(uid); }
    double remoteAudioLevelDb(quint64 uid) const;
    void setRemoteFrameObserver(std::function<void(quint64, const QImage &)> observer)
    {
        m_remoteFrameObserver = std::move(observer);
    }

    // Tells every connected member the local audio and video state.
    void sendLocalStateToAll();
    // Ends the call without an event loop: peers closed; the channel, and those still leaving,
    // closed with their presence cleared within AgoraRtcMediaChannel::kCloseAckLimitMs.
    void end();
    void dropConnectionForTesting();
    bool isRetryDue() const { return m_reconnectTimer.isActive(); }
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    void setKeepAlive(int seconds) { m_keepAliveSeconds = seconds; }
    // Test aid: called as the call starts to tear all its peer connections down.
    void setPeersTeardownHookForTesting(std::function<void()> hook) { m_peersTeardownHook = std::move(hook); }

private:
    AgoraRtcEngineDelegate *delegate() const;

    // Channel.
    int openChannel();
    void onChannelJoined(AgoraRtcMediaChannel *channel);
    void onChannelAnnouncedAgain(AgoraRtcMediaChannel *channel);
    void onChannelMember(AgoraRtcMediaChannel *channel, quint64 uid, bool present, bool dropped, bool retained);
    void onChannelLost(AgoraRtcMediaChannel *channel);
    void onChannelRefused(AgoraRtcMediaChannel *channel, int reason);
    void onChannelUnreachable(AgoraRtcMediaChannel *channel, const QString &why);
    // The call's channel is gone (left, or never reached): what it knew of it goes too.
    void forgetChannel();
    void forgetLeavingChannel(AgoraRtcMediaChannel *channel);
    void memberGone(quint64 uid, bool dropped);
    void scheduleReconnect();
    void reconnect();
    void reportVolumes();

    // Peers.
    void connectPeer(quint64 uid);
    void connectToEveryMember();
    void startPeer(quint64 uid, bool offerer, const QString &session);
    void dropPeer(quint64 uid);
    void dropAllPeers();
    void peerFailed(quint64 uid, const QString &why);
    void onSignal(AgoraRtcMediaChannel *channel, quint64 from, const QByteArray &payload);
    void onRemoteFrame(AgoraRtcPeerConnection *peer, const QImage &frame);
    void clearRemoteView(quint64 uid);
    void sendLocalState(AgoraRtcPeerConnection *peer);

    AgoraRtcEngineKit *const m_engine;
    AgoraRtcOutgoingMedia *const m_outgoing;
    const Host m_host;

    QString m_brokerUsername;
    QString m_brokerPassword;
    std::unique_ptr<AgoraRtcMediaChannel> m_channel;
    // Left, saying goodbye to the broker; each goes once its close is done.
    std::vector<std::unique_ptr<AgoraRtcMediaChannel>> m_leaving;
    QString m_channelName;
    QString m_channelKey;
    quint64 m_localUid = 0;
    // The broker's client id of this join, the same for each of its reconnects.
    QString m_clientId;
    AgoraRtcJoinSuccessBlock m_joinSuccess;
    QElapsedTimer m_joinClock;
    bool m_joined = false;
    // The broker accepted this join's key once: a later refusal means the key expired.
    bool m_everAccepted = false;
    bool m_keyExpired = false;
    int m_reconnectAttempt = 0;
    int m_connectTimeoutMs;
    int m_keepAliveSeconds;
    QTimer m_reconnectTimer;
    QTimer m_volumeTimer;
    QHash<quint64, bool> m_remoteMembers;
    // Members announced present by the current channel connection; after a reconnect, a member
    // listed before but not announced again left meanwhile.
    QSet<quint64> m_announced;

    QHash<quint64, AgoraRtcPeerConnection *> m_peers; // owned
    QHash<quint64, int> m_peerAttempts;
    QSet<quint64> m_firstFrameReported;
    QHash<quint64, QImage> m_remoteFrames;
    QHash<quint64, int> m_remoteFramesDrawn;
    QHash<quint64, bool> m_remoteVideoEnabled;
    QHash<quint64, bool> m_remoteAudioMuted;
    QHash<quint64, bool> m_remoteVideoMuted;
    QHash<quint64, AgoraRtcVideoCanvas> m_remoteCanvases;
    std::function<void(quint64, const QImage &)> m_remoteFrameObserver;
    std::function<void()> m_peersTeardownHook;
};
