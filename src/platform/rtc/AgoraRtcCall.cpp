#include "platform/rtc/AgoraRtcCall.h"

#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/rtc/AgoraRtcEngineKitHelpers.h"
#include "platform/rtc/AgoraRtcFrameView.h"
#include "platform/rtc/AgoraRtcMediaChannel.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"
#include "platform/rtc/AgoraRtcOutgoingMedia.h"
#include "platform/rtc/AgoraRtcPeerConnection.h"
#include "platform/signalling/MqttConnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

using rtcdetail::failure;

namespace {

constexpr int kMaxSessionLength = 64;
constexpr int kMaxSdpLength = AgoraRtcMediaChannel::kMaxSignalBytes;
constexpr int kMaxCandidateLength = 1024;
constexpr int kVolumeIntervalMs = 500;

// 0-255, as the level reports of the recording test: -60 dBFS and below is silence.
qint64 volumeOf(double db)
{
    return std::clamp(qint64(std::lround((db + 60.0) / 60.0 * 255.0)), qint64(0), qint64(255));
}

// Why a signalling message is unusable; empty when it is well formed.
QString malformation(const QJsonObject &message)
{
    const QString type = message.value(QStringLiteral("type")).toString();
    const QJsonValue session = message.value(QStringLiteral("session"));
    if (!session.isString() || session.toString().isEmpty() || session.toString().size() > kMaxSessionLength)
        return QStringLiteral("no usable session");
    if (type == QLatin1String("offer") || type == QLatin1String("answer")) {
        const QJsonValue sdp = message.value(QStringLiteral("sdp"));
        if (!sdp.isString() || sdp.toString().isEmpty() || sdp.toString().size() > kMaxSdpLength)
            return QStringLiteral("no usable description");
    } else if (type == QLatin1String("candidate")) {
        const QJsonValue candidate = message.value(QStringLiteral("candidate"));
        const QJsonValue mline = message.value(QStringLiteral("mline"));
        if (!candidate.isString() || candidate.toString().size() > kMaxCandidateLength || !mline.isDouble()
            || mline.toInt(-1) < 0 || mline.toInt(-1) > 15)
            return QStringLiteral("no usable candidate");
    } else if (type == QLatin1String("state")) {
        if (!message.value(QStringLiteral("audioMuted")).isBool()
            || !message.value(QStringLiteral("videoEnabled")).isBool())
            return QStringLiteral("no usable state");
    } else {
        return QStringLiteral("unknown type");
    }
    return {};
}

} // namespace

AgoraRtcCall::AgoraRtcCall(AgoraRtcEngineKit *engine, AgoraRtcOutgoingMedia *outgoing, Host host)
    : m_engine(engine)
    , m_outgoing(outgoing)
    , m_host(std::move(host))
    , m_connectTimeoutMs(AgoraRtcMediaChannel::kConnectTimeoutMs)
    , m_keepAliveSeconds(AgoraRtcMediaChannel::kKeepAliveSeconds)
{
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &AgoraRtcCall::reconnect);
    m_volumeTimer.setInterval(kVolumeIntervalMs);
    connect(&m_volumeTimer, &QTimer::timeout, this, &AgoraRtcCall::reportVolumes);
}

AgoraRtcCall::~AgoraRtcCall()
{
    end();
}

AgoraRtcEngineDelegate *AgoraRtcCall::delegate() const
{
    return m_engine->delegate();
}

void AgoraRtcCall::setBrokerCredentials(const QString &username, const QString &password)
{
    m_brokerUsername = username;
    m_brokerPassword = password;
}

bool AgoraRtcCall::isInChannel() const
{
    return m_channel && m_joined;
}

// ---- channel -------------------------------------------------------------------------------

int AgoraRtcCall::join(const QString &channelKey, const QString &channelName, quint64 uid,
                       AgoraRtcJoinSuccessBlock joinSuccess)
{
    if (!AgoraRtcMediaChannel::isValidChannelName(channelName))
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (m_channel)
        return failure(AgoraRtcErrorCodeJoinChannelRejected);
    if (uid == 0) {
        // A uid of 0 asks the engine for one; stay within 32 bits as other members expect.
        uid = QRandomGenerator::global()->bounded(1u, 0x7fffffffu);
    }
    m_channelName = channelName;
    m_channelKey = channelKey;
    m_localUid = uid;
    m_clientId = AgoraRtcMediaChannel::newClientId(uid);
    if (const int result = openChannel(); result != 0) {
        m_channelName.clear();
        m_channelKey.clear();
        m_localUid = 0;
        m_clientId.clear();
        return result;
    }
    m_joinSuccess = std::move(joinSuccess);
    m_joined = false;
    m_everAccepted = false;
    m_keyExpired = false;
    m_reconnectAttempt = 0;
    m_remoteMembers.clear();
    m_joinClock.start();
    return 0;
}

int AgoraRtcCall::openChannel()
{
    const QString username = m_brokerUsername.isEmpty() ? QString::number(m_localUid) : m_brokerUsername;
    const QString password = m_brokerUsername.isEmpty() ? m_channelKey : m_brokerPassword;
    auto channel =
        std::make_unique<AgoraRtcMediaChannel>(m_host.brokerUrl(), m_channelName, m_localUid, username, password);
    channel->setConnectTimeout(m_connectTimeoutMs);
    channel->setKeepAlive(m_keepAliveSeconds);
    // The connection this one replaces may still be open on the broker's side (a network switch
    // the broker has not noticed): under the same id the broker ends it, and sends its will,
    // before it takes this one, so that will can never follow this connection's presence.
    channel->setClientId(m_clientId);
    AgoraRtcMediaChannel *raw = channel.get();
    connect(raw, &AgoraRtcMediaChannel::joined, this, [this, raw] { onChannelJoined(raw); });
    connect(raw, &AgoraRtcMediaChannel::memberChanged, this,
            [this, raw](quint64 member, bool present, bool dropped, bool retained) {
                onChannelMember(raw, member, present, dropped, retained);
            });
    connect(raw, &AgoraRtcMediaChannel::signalReceived, this,
            [this, raw](quint64 from, const QByteArray &payload) { onSignal(raw, from, payload); });
    connect(raw, &AgoraRtcMediaChannel::announcedAgain, this, [this, raw] { onChannelAnnouncedAgain(raw); });
    connect(raw, &AgoraRtcMediaChannel::lost, this, [this, raw] { onChannelLost(raw); });
    connect(raw, &AgoraRtcMediaChannel::refused, this, [this, raw](int reason) { onChannelRefused(raw, reason); });
    connect(raw, &AgoraRtcMediaChannel::unreachable, this,
            [this, raw](const QString &why) { onChannelUnreachable(raw, why); });
    m_announced.clear();
    QString error;
    // The connect runs on the channel's own thread: what it finds comes back as a signal.
    if (!channel->open(&error)) {
        logWarning(QStringLiteral("media channel cannot reach the broker: ") + error);
        return failure(AgoraRtcErrorCodeNotReady);
    }
    m_channel = std::move(channel);
    return 0;
}

void AgoraRtcCall::onChannelUnreachable(AgoraRtcMediaChannel *channel, const QString &why)
{
    if (channel != m_channel.get())
        return;
    logWarning(QStringLiteral("media channel cannot reach the broker: ") + why);
    if (m_everAccepted) {
        // A reconnect try: the call goes on, and tries again later.
        scheduleReconnect();
        return;
    }
    // The join itself failed, as a join refused at once would have: the call is free again.
    m_channel.release()->deleteLater();
    forgetChannel();
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineDidOccurError(m_engine, AgoraRtcErrorCodeNotReady);
}

void AgoraRtcCall::onChannelJoined(AgoraRtcMediaChannel *channel)
{
    if (channel != m_channel.get() || m_joined)
        return;
    m_joined = true;
    m_reconnectAttempt = 0;
    m_keyExpired = false;
    if (m_everAccepted) {
        // Back after a lost connection: the others saw this member drop and closed their side. The
        // broker has told of every member present before this join was confirmed; one listed before
        // and not told of now left while the connection was away.
        logInfo(QStringLiteral("media channel connection back"));
        dropAllPeers();
        const QList<quint64> listed = m_remoteMembers.keys();
        for (quint64 uid : listed) {
            if (!m_announced.contains(uid))
                memberGone(uid, false);
        }
    }
    m_everAccepted = true;
    AgoraRtcJoinSuccessBlock block = std::move(m_joinSuccess);
    m_joinSuccess = nullptr;
    if (block)
        block(m_channelName, m_localUid, m_joinClock.elapsed());
    m_volumeTimer.start();
    connectToEveryMember();
}

void AgoraRtcCall::onChannelAnnouncedAgain(AgoraRtcMediaChannel *channel)
{
    if (channel != m_channel.get() || !m_joined)
        return;
    // The others took this member as gone and closed their side: connect to them again, as after
    // a reconnect.
    logInfo(QStringLiteral("media channel: presence announced again; connecting to the members again"));
    dropAllPeers();
    connectToEveryMember();
}

void AgoraRtcCall::onChannelMember(AgoraRtcMediaChannel *channel, quint64 uid, bool present, bool dropped,
                                   bool retained)
{
    if (channel != m_channel.get() || uid == m_localUid)
        return;
    if (present) {
        m_announced.insert(uid);
        if (m_remoteMembers.contains(uid)) {
            // Announced just now by a member already listed: it entered again (after a network
            // switch its old connection may still look open to the broker), and the connection to
            // it carries nothing any more. Its new entry offers anew when it offers; when this
            // side offers, nobody would until the old connection's will. What the broker kept
            // changes nothing.
            if (!retained && m_joined && m_localUid < uid) {
                logInfo(QStringLiteral("media member %1 entered again: connecting anew").arg(uid));
                dropPeer(uid);
                m_peerAttempts.remove(uid);
                connectPeer(uid);
            }
            return;
        }
        m_remoteMembers.insert(uid, true);
        if (AgoraRtcEngineDelegate *d = delegate())
            d->rtcEngineDidJoinedOfUid(m_engine, uid, elapsedMs());
        if (m_joined)
            connectPeer(uid);
        return;
    }
    m_announced.remove(uid);
    if (m_remoteMembers.contains(uid))
        memberGone(uid, dropped);
}

void AgoraRtcCall::memberGone(quint64 uid, bool dropped)
{
    m_remoteMembers.remove(uid);
    dropPeer(uid);
    m_peerAttempts.remove(uid);
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineDidOfflineOfUid(m_engine, uid,
                                    dropped ? AgoraRtcUserOfflineReasonDropped : AgoraRtcUserOfflineReasonQuit);
}

void AgoraRtcCall::onChannelLost(AgoraRtcMediaChannel *channel)
{
    if (channel != m_channel.get())
        return;
    m_joined = false;
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineConnectionDidLost(m_engine);
    // The peer connections carry on meanwhile; only the signalling waits.
    scheduleReconnect();
}

void AgoraRtcCall::scheduleReconnect()
{
    const int delay = std::min(AgoraRtcEngineKit::kReconnectMaxMs,
                               AgoraRtcEngineKit::kReconnectFirstMs << std::min(m_reconnectAttempt, 4));
    ++m_reconnectAttempt;
    logWarning(QStringLiteral("media channel connection lost; reconnecting in %1 ms").arg(delay));
    m_reconnectTimer.start(delay);
}

void AgoraRtcCall::reconnect()
{
    m_reconnectTimer.stop();
    if (!m_channel || m_channelName.isEmpty())
        return;
    m_joined = false;
    // The lost channel stays the call's until a new connection opens (openChannel replaces it):
    // a broker still away is tried again later, and a leave meanwhile still ends the call.
    if (openChannel() != 0)
        scheduleReconnect();
}

void AgoraRtcCall::onChannelRefused(AgoraRtcMediaChannel *channel, int reason)
{
    if (channel != m_channel.get())
        return;
    const bool keyRefused =
        reason == MqttConnection::kReasonBadUserNameOrPassword || reason == MqttConnection::kReasonNotAuthorized;
    if (m_everAccepted && keyRefused) {
        // Accepted before, refused now: the key expired or was withdrawn. Said once; no more
        // tries until the key is renewed.
        if (m_keyExpired)
            return;
        m_keyExpired = true;
        logWarning(
            QStringLiteral("media channel key no longer accepted (reason %1): waiting for a new key").arg(reason));
        if (AgoraRtcEngineDelegate *d = delegate())
            d->rtcEngineDidOccurError(m_engine, AgoraRtcErrorCodeChannelKeyExpired);
        return;
    }
    if (m_everAccepted) {
        logWarning(QStringLiteral("media channel refused by the broker on reconnecting, reason %1").arg(reason));
        scheduleReconnect();
        return;
    }
    // A refused first login means the channel key was not accepted.
    logWarning(QStringLiteral("media channel refused by the broker, reason %1").arg(reason));
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineDidOccurError(m_engine, AgoraRtcErrorCodeInvalidChannelKey);
}

void AgoraRtcCall::forgetChannel()
{
    m_joined = false;
    m_everAccepted = false;
    m_keyExpired = false;
    m_joinSuccess = nullptr;
    dropAllPeers();
    m_volumeTimer.stop();
    m_remoteMembers.clear();
    m_announced.clear();
    m_channelName.clear();
    m_channelKey.clear();
    m_localUid = 0;
    m_clientId.clear();
}

int AgoraRtcCall::leave(AgoraRtcLeaveChannelBlock leaveChannelBlock)
{
    if (!m_channel)
        return failure(AgoraRtcErrorCodeLeaveChannelRejected);
    m_reconnectTimer.stop();
    AgoraRtcMediaChannel *raw = m_channel.get();
    m_leaving.push_back(std::move(m_channel));
    const qint64 duration = elapsedMs() / 1000;
    const qint64 users = m_remoteMembers.size() + 1;
    // Closing first: a clearing of this member's presence that arrives while the peers are torn
    // down (an older connection's will) must not announce the member on its way out.
    QPointer<AgoraRtcCall> self(this);
    raw->close([self, raw, leaveChannelBlock, duration, users] {
        if (!self)
            return;
        self->forgetLeavingChannel(raw);
        if (leaveChannelBlock) {
            AgoraRtcStats stats;
            stats.duration = duration;
            stats.users = users;
            leaveChannelBlock(stats);
        }
    });
    forgetChannel();
    return 0;
}

void AgoraRtcCall::forgetLeavingChannel(AgoraRtcMediaChannel *channel)
{
    const auto it = std::find_if(m_leaving.begin(), m_leaving.end(),
                                 [channel](const auto &leaving) { return leaving.get() == channel; });
    if (it == m_leaving.end())
        return;
    // Called from the channel's own close.
    it->release()->deleteLater();
    m_leaving.erase(it);
}

void AgoraRtcCall::end()
{
    m_reconnectTimer.stop();
    m_volumeTimer.stop();
    // The event loop that would finish a leave may not turn again (the application is quitting):
    // every channel says goodbye now, so the others see a leave, not a dropped connection. The
    // peers go after, so that nothing arriving meanwhile announces this member again.
    if (m_channel)
        m_leaving.push_back(std::move(m_channel));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(AgoraRtcMediaChannel::kCloseAckLimitMs);
    for (const auto &channel : m_leaving) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        channel->closeNow(std::max(left, std::chrono::milliseconds(0)));
    }
    m_leaving.clear();
    dropAllPeers();
    m_joined = false;
}

int AgoraRtcCall::renewKey(const QString &channelKey)
{
    if (channelKey.isEmpty())
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (!m_channel)
        return failure(AgoraRtcErrorCodeNotReady);
    m_channelKey = channelKey;
    // An expired key stopped the tries: go back at once with the new one. A live connection keeps
    // going; the new key serves its next login.
    if (m_keyExpired || m_reconnectTimer.isActive()) {
        m_keyExpired = false;
        m_reconnectAttempt = 0;
        reconnect();
    }
    QPointer<AgoraRtcCall> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->delegate())
                self->delegate()->rtcEngineDidApiCallExecute(self->m_engine,
                                                             QString::fromLatin1(AgoraRtcApiRenewChannelKey), 0);
        },
        Qt::QueuedConnection);
    return 0;
}

void AgoraRtcCall::dropConnectionForTesting()
{
    if (m_channel)
        m_channel->abortForTesting();
}

void AgoraRtcCall::reportVolumes()
{
    if (m_peers.isEmpty())
        return;
    QList<AgoraRtcAudioVolumeInfo> speakers{{0, volumeOf(m_outgoing->localLevelDb())}};
    qint64 total = speakers.first().volume;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        const qint64 volume = m_remoteAudioMuted.value(it.key()) ? 0 : volumeOf(it.value()->remoteLevelDb());
        speakers.append({it.key(), volume});
        total = std::max(total, volume);
    }
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineReportAudioVolumeIndicationOfSpeakers(m_engine, speakers, total);
}

// ---- peer connections ----------------------------------------------------------------------

bool AgoraRtcCall::isPeerConnected(quint64 uid) const
{
    const AgoraRtcPeerConnection *peer = m_peers.value(uid);
    return peer && peer->isConnected();
}

double AgoraRtcCall::remoteAudioLevelDb(quint64 uid) const
{
    const AgoraRtcPeerConnection *peer = m_peers.value(uid);
    return peer ? peer->remoteLevelDb() : -100.0;
}

void AgoraRtcCall::connectToEveryMember()
{
    for (auto it = m_remoteMembers.cbegin(); it != m_remoteMembers.cend(); ++it)
        connectPeer(it.key());
}

void AgoraRtcCall::connectPeer(quint64 uid)
{
    // The member with the lower uid offers, so that two members joining at once never both do.
    if (!m_joined || m_localUid > uid || m_peers.contains(uid))
        return;
    startPeer(uid, true, QString::number(QRandomGenerator::global()->generate64(), 16));
}

void AgoraRtcCall::startPeer(quint64 uid, bool offerer, const QString &session)
{
    AgoraRtcPeerConnection::Options options;
    options.remoteUid = uid;
    options.offerer = offerer;
    options.session = session;
    options.iceServers = AgoraRtcMediaConfig::iceServers();
    options.loopbackOnly = AgoraRtcMediaConfig::iceLoopbackOnly();
    options.speakerDevice = m_host.speakerDevice;
    auto *peer = new AgoraRtcPeerConnection(options, this);
    connect(peer, &AgoraRtcPeerConnection::outgoingSignal, this, [this, uid](const QByteArray &payload) {
        if (m_channel && !m_channel->sendSignal(uid, payload))
            logWarning(QStringLiteral("media signalling to %1 not sent").arg(uid));
    });
    connect(peer, &AgoraRtcPeerConnection::remoteFrame, this,
            [this, peer](const QImage &frame) { onRemoteFrame(peer, frame); });
    connect(peer, &AgoraRtcPeerConnection::connectedChanged, this, [this, peer](bool connected) {
        if (!connected)
            return;
        logInfo(QStringLiteral("media connection to %1 up").arg(peer->remoteUid()));
        m_peerAttempts.remove(peer->remoteUid());
        sendLocalState(peer);
    });
    connect(peer, &AgoraRtcPeerConnection::failed, this,
            [this, uid] { peerFailed(uid, QStringLiteral("its connection failed")); });
    peer->setPlaybackMuted(m_remoteAudioMuted.value(uid));
    if (!peer->start()) {
        delete peer;
        peerFailed(uid, QStringLiteral("it cannot start"));
        return;
    }
    m_peers.insert(uid, peer);
    m_outgoing->addPeer(peer);
    m_remoteVideoEnabled.insert(uid, true);
    QTimer::singleShot(AgoraRtcEngineKit::kPeerUpTimeoutMs, peer, [this, peer] {
        if (!peer->isConnected())
            peerFailed(peer->remoteUid(),
                       QStringLiteral("it was not up within %1 s").arg(AgoraRtcEngineKit::kPeerUpTimeoutMs / 1000));
    });
    m_host.peersChanged();
}

void AgoraRtcCall::peerFailed(quint64 uid, const QString &why)
{
    dropPeer(uid);
    if (!m_remoteMembers.contains(uid) || m_localUid > uid) {
        // The member offers again itself.
        logWarning(QStringLiteral("media connection to %1 closed: %2").arg(uid).arg(why));
        return;
    }
    const int attempt = m_peerAttempts.value(uid) + 1;
    m_peerAttempts.insert(uid, attempt);
    const int delay = std::min(AgoraRtcEngineKit::kPeerRetryMaxMs, 1000 << std::min(attempt - 1, 5));
    logWarning(QStringLiteral("media connection to %1 closed: %2; try %3 in %4 ms")
                   .arg(uid)
                   .arg(why)
                   .arg(attempt + 1)
                   .arg(delay));
    AgoraRtcMediaChannel *channel = m_channel.get();
    QTimer::singleShot(delay, this, [this, uid, channel] {
        if (channel == m_channel.get() && m_remoteMembers.contains(uid))
            connectPeer(uid);
    });
}

void AgoraRtcCall::dropPeer(quint64 uid)
{
    if (AgoraRtcPeerConnection *peer = m_peers.take(uid)) {
        // No capture thread reaches it once it is out of the outgoing list.
        m_outgoing->removePeer(peer);
        peer->disconnect(this);
        delete peer;
    }
    m_firstFrameReported.remove(uid);
    m_remoteFrames.remove(uid);
    m_remoteVideoEnabled.remove(uid);
    clearRemoteView(uid);
    if (m_host.peersChanged)
        m_host.peersChanged();
}

void AgoraRtcCall::dropAllPeers()
{
    if (m_peersTeardownHook)
        m_peersTeardownHook();
    const QList<quint64> uids = m_peers.keys();
    for (quint64 uid : uids)
        dropPeer(uid);
    m_peerAttempts.clear();
}

// ---- remote views --------------------------------------------------------------------------

int AgoraRtcCall::setupRemoteVideo(const AgoraRtcVideoCanvas &canvas)
{
    if (canvas.uid == 0)
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (const AgoraRtcVideoCanvas old = m_remoteCanvases.value(canvas.uid); old.view && old.view != canvas.view) {
        if (AgoraRtcFrameView *frameView = AgoraRtcFrameView::of(old.view))
            frameView->deleteLater();
    }
    m_remoteCanvases.insert(canvas.uid, canvas);
    // A view set after the stream started shows its latest frame at once.
    const QImage frame = m_remoteFrames.value(canvas.uid);
    if (canvas.view && !frame.isNull() && !m_remoteVideoMuted.value(canvas.uid)) {
        AgoraRtcFrameView *view = AgoraRtcFrameView::of(canvas.view);
        (view ? view : new AgoraRtcFrameView(canvas.view, canvas.renderMode))->setFrame(frame);
    }
    return 0;
}

void AgoraRtcCall::muteRemoteVideo(quint64 uid, bool mute)
{
    m_remoteVideoMuted.insert(uid, mute);
    if (mute)
        clearRemoteView(uid);
    else if (const QImage frame = m_remoteFrames.value(uid); !frame.isNull())
        onRemoteFrame(m_peers.value(uid), frame);
}

void AgoraRtcCall::muteRemoteAudio(quint64 uid, bool mute)
{
    m_remoteAudioMuted.insert(uid, mute);
    if (AgoraRtcPeerConnection *peer = m_peers.value(uid))
        peer->setPlaybackMuted(mute);
}

void AgoraRtcCall::followSpeaker()
{
    for (AgoraRtcPeerConnection *peer : std::as_const(m_peers))
        peer->followSpeaker();
}

void AgoraRtcCall::keepSpeakersInPlace()
{
    for (AgoraRtcPeerConnection *peer : std::as_const(m_peers))
        peer->keepSpeakerInPlace();
}

void AgoraRtcCall::clearRemoteView(quint64 uid)
{
    const AgoraRtcVideoCanvas canvas = m_remoteCanvases.value(uid);
    if (AgoraRtcFrameView *view = AgoraRtcFrameView::of(canvas.view))
        view->clear();
}

void AgoraRtcCall::onRemoteFrame(AgoraRtcPeerConnection *peer, const QImage &frame)
{
    if (!peer || m_peers.value(peer->remoteUid()) != peer)
        return;
    const quint64 uid = peer->remoteUid();
    if (!m_remoteVideoEnabled.value(uid, true))
        return;
    if (!m_firstFrameReported.contains(uid)) {
        m_firstFrameReported.insert(uid);
        if (AgoraRtcEngineDelegate *d = delegate())
            d->rtcEngineFirstRemoteVideoDecodedOfUid(m_engine, uid, QSizeF(frame.size()), elapsedMs());
    }
    m_remoteFrames.insert(uid, frame);
    if (m_remoteVideoMuted.value(uid))
        return;
    const AgoraRtcVideoCanvas canvas = m_remoteCanvases.value(uid);
    if (!canvas.view)
        return;
    AgoraRtcFrameView *view = AgoraRtcFrameView::of(canvas.view);
    (view ? view : new AgoraRtcFrameView(canvas.view, canvas.renderMode))->setFrame(frame);
    ++m_remoteFramesDrawn[uid];
    if (m_remoteFrameObserver)
        m_remoteFrameObserver(uid, frame);
}

// ---- signalling ------------------------------------------------------------------------------

void AgoraRtcCall::sendLocalState(AgoraRtcPeerConnection *peer)
{
    if (!m_channel || !peer)
        return;
    const QJsonObject state{{QStringLiteral("type"), QStringLiteral("state")},
                            {QStringLiteral("session"), peer->session()},
                            {QStringLiteral("audioMuted"), m_host.localAudioMuted()},
                            {QStringLiteral("videoEnabled"), m_host.localVideoEnabled()}};
    m_channel->sendSignal(peer->remoteUid(), QJsonDocument(state).toJson(QJsonDocument::Compact));
}

void AgoraRtcCall::sendLocalStateToAll()
{
    for (AgoraRtcPeerConnection *peer : std::as_const(m_peers))
        sendLocalState(peer);
}

void AgoraRtcCall::onSignal(AgoraRtcMediaChannel *channel, quint64 from, const QByteArray &payload)
{
    if (channel != m_channel.get() || !m_joined)
        return;
    if (!m_remoteMembers.contains(from)) {
        logWarning(QStringLiteral("media signalling from %1 dropped: not a member of the channel").arg(from));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    const QJsonObject message = document.object();
    const QString why = document.isObject() ? malformation(message) : QStringLiteral("not a JSON object");
    if (!why.isEmpty()) {
        logWarning(QStringLiteral("media signalling from %1 refused: %2").arg(from).arg(why));
        return;
    }
    const QString type = message.value(QStringLiteral("type")).toString();
    const QString session = message.value(QStringLiteral("session")).toString();
    AgoraRtcPeerConnection *peer = m_peers.value(from);
    if (type == QLatin1String("offer")) {
        if (m_localUid < from) {
            logWarning(QStringLiteral("media offer from %1 dropped: this member offers").arg(from));
            return;
        }
        // A new offer replaces the member's earlier connection (it came back, or tries again).
        if (peer && peer->session() != session)
            dropPeer(from);
        if (!m_peers.contains(from))
            startPeer(from, false, session);
        peer = m_peers.value(from);
    }
    if (!peer || peer->session() != session)
        return; // of a connection already closed
    if (type == QLatin1String("state")) {
        const bool audioMuted = message.value(QStringLiteral("audioMuted")).toBool();
        const bool videoEnabled = message.value(QStringLiteral("videoEnabled")).toBool();
        const bool videoWasEnabled = m_remoteVideoEnabled.value(from, true);
        m_remoteVideoEnabled.insert(from, videoEnabled);
        if (!videoEnabled) {
            // The next picture is a new stream start.
            m_firstFrameReported.remove(from);
            clearRemoteView(from);
        }
        if (AgoraRtcEngineDelegate *d = delegate()) {
            d->rtcEngineDidAudioMuted(m_engine, audioMuted, from);
            if (videoEnabled != videoWasEnabled)
                d->rtcEngineDidVideoEnabled(m_engine, videoEnabled, from);
        }
        return;
    }
    peer->handleSignal(message);
}
