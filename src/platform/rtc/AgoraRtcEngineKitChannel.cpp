// The media engine's membership of a channel: joining and leaving through the broker, the members'
// comings and goings, reconnecting after a lost connection, and the key's expiry.
#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/rtc/AgoraRtcEngineKitHelpers.h"
#include "platform/rtc/AgoraRtcMediaChannel.h"
#include "platform/signalling/MqttConnection.h"

#include <QRandomGenerator>

#include <algorithm>

using rtcdetail::failure;

// False during an outage as well: onChannelLost clears m_joined while m_channel stays set until
// the reconnect.
bool AgoraRtcEngineKit::isInChannel() const
{
    return m_channel && m_joined;
}

QList<quint64> AgoraRtcEngineKit::remoteUids() const
{
    return m_remoteMembers.keys();
}

// Returns once the connection attempt is under way; success comes later through onChannelJoined,
// which runs joinSuccess. The third argument is ignored. A second join is rejected for as long as
// m_channel is set.
int AgoraRtcEngineKit::joinChannelByKey(const QString &channelKey, const QString &channelName, const QString &,
                                        quint64 uid, AgoraRtcJoinSuccessBlock joinSuccess)
{
    if (!AgoraRtcMediaChannel::isValidChannelName(channelName))
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (m_channel)
        return failure(AgoraRtcErrorCodeJoinChannelRejected);
    if (uid == 0) {
        // A uid of 0 asks the engine for one; stay within 32 bits as other members expect.
        uid = QRandomGenerator::global()->bounded(1u, 0x7fffffffu);
    }
    // openChannel reads these three fields, so they are set before it runs and cleared again if it
    // fails.
    m_channelName = channelName;
    m_channelKey = channelKey;
    m_localUid = uid;
    if (const int result = openChannel(); result != 0) {
        m_channelName.clear();
        m_channelKey.clear();
        m_localUid = 0;
        return result;
    }
    // Reached only after a successful open, so a failed join leaves the previous flags, members
    // and clock alone. m_everAccepted must start false here: it is what lets onChannelJoined and
    // onChannelRefused tell a first login from a reconnect.
    m_joinSuccess = std::move(joinSuccess);
    m_joined = false;
    m_everAccepted = false;
    m_keyExpired = false;
    m_reconnectAttempt = 0;
    m_remoteMembers.clear();
    m_joinClock.start();
    return 0;
}

// Builds a channel from the stored name, key and uid, for a first join and for each reconnect
// alike, so a key stored in the meantime is used by the next login.
int AgoraRtcEngineKit::openChannel()
{
    // Without a broker account the member logs in as itself: uid 1234 gives user name "1234" with
    // the channel key as password. With an account, the key plays no part in the login.
    const QString username = m_brokerUsername.isEmpty() ? QString::number(m_localUid) : m_brokerUsername;
    const QString password = m_brokerUsername.isEmpty() ? m_channelKey : m_brokerPassword;
    auto channel = std::make_unique<AgoraRtcMediaChannel>(brokerUrl(), m_channelName, m_localUid, username, password);
    AgoraRtcMediaChannel *raw = channel.get();
    // Each handler is bound to the channel that sent the signal. The ones here compare that
    // pointer with m_channel and so ignore a channel that has since been replaced or left.
    connect(raw, &AgoraRtcMediaChannel::joined, this, [this, raw] { onChannelJoined(raw); });
    connect(raw, &AgoraRtcMediaChannel::memberChanged, this, [this, raw](quint64 member, bool present, bool dropped) {
        onChannelMember(raw, member, present, dropped);
    });
    connect(raw, &AgoraRtcMediaChannel::signalReceived, this,
            [this, raw](quint64 from, const QByteArray &payload) { onSignal(raw, from, payload); });
    connect(raw, &AgoraRtcMediaChannel::lost, this, [this, raw] { onChannelLost(raw); });
    connect(raw, &AgoraRtcMediaChannel::refused, this, [this, raw](int reason) { onChannelRefused(raw, reason); });
    QString error;
    if (!channel->open(&error)) {
        logWarning(QStringLiteral("media channel cannot reach the broker: ") + error);
        return failure(AgoraRtcErrorCodeNotReady);
    }
    // Stored only after open() succeeds; on failure the local pointer destroys the channel and
    // m_channel stays as it was.
    m_channel = std::move(channel);
    return 0;
}

// Runs for the first login and for every later one. Peers are connected only from here on; members
// announced earlier wait in m_remoteMembers for the loop at the end.
void AgoraRtcEngineKit::onChannelJoined(AgoraRtcMediaChannel *channel)
{
    if (channel != m_channel.get() || m_joined)
        return;
    m_joined = true;
    m_reconnectAttempt = 0;
    m_keyExpired = false;
    if (m_everAccepted) {
        // Back after a lost connection: the others saw this member drop and closed their side.
        logInfo(QStringLiteral("media channel connection back"));
        // The old peer connections must go before the loop below connects the same members afresh.
        dropAllPeers();
    }
    m_everAccepted = true;
    // Taken out of the field before the call, so the block runs once per join and not again after
    // a reconnect.
    AgoraRtcJoinSuccessBlock block = std::move(m_joinSuccess);
    m_joinSuccess = nullptr;
    if (block)
        block(m_channelName, m_localUid, m_joinClock.elapsed());
    m_volumeTimer.start();
    for (auto it = m_remoteMembers.cbegin(); it != m_remoteMembers.cend(); ++it)
        connectPeer(it.key());
}

void AgoraRtcEngineKit::onChannelMember(AgoraRtcMediaChannel *channel, quint64 uid, bool present, bool dropped)
{
    if (channel != m_channel.get() || uid == m_localUid)
        return;
    if (present) {
        // A member announced again, for instance after a reconnect, is not reported to the
        // delegate twice.
        if (m_remoteMembers.contains(uid))
            return;
        // Stored before the delegate is told, so remoteUids() already includes the member when
        // called from the callback.
        m_remoteMembers.insert(uid, true);
        if (AgoraRtcEngineDelegate *d = delegate())
            d->rtcEngineDidJoinedOfUid(this, uid, m_joinClock.isValid() ? m_joinClock.elapsed() : 0);
        // Before the login completes the member is only remembered; onChannelJoined connects it.
        if (m_joined)
            connectPeer(uid);
        return;
    }
    // An unknown uid, or a second departure of the same one, ends here without an offline report.
    if (!m_remoteMembers.remove(uid))
        return;
    dropPeer(uid);
    m_peerAttempts.remove(uid);
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineDidOfflineOfUid(this, uid,
                                    dropped ? AgoraRtcUserOfflineReasonDropped : AgoraRtcUserOfflineReasonQuit);
}

void AgoraRtcEngineKit::onChannelLost(AgoraRtcMediaChannel *channel)
{
    if (channel != m_channel.get())
        return;
    // Until the next login, onChannelMember records newcomers without connecting them, and
    // onChannelJoined is free to run again.
    m_joined = false;
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineConnectionDidLost(this);
    // The peer connections carry on meanwhile; only the signalling waits.
    scheduleReconnect();
}

void AgoraRtcEngineKit::scheduleReconnect()
{
    // The wait doubles with each attempt: 1, 2, 4, 8, then 16 times kReconnectFirstMs, never above
    // kReconnectMaxMs. Capping the shift at 4 keeps a long outage from overflowing the int.
    const int delay = std::min(kReconnectMaxMs, kReconnectFirstMs << std::min(m_reconnectAttempt, 4));
    ++m_reconnectAttempt;
    logWarning(QStringLiteral("media channel connection lost; reconnecting in %1 ms").arg(delay));
    m_reconnectTimer.setSingleShot(true);
    // Removes the connection made by the previous call; otherwise each attempt would add one and a
    // single timeout would run reconnect several times.
    m_reconnectTimer.disconnect(this);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &AgoraRtcEngineKit::reconnect);
    m_reconnectTimer.start(delay);
}

void AgoraRtcEngineKit::reconnect()
{
    // renewChannelKey calls this directly while the timer may still be pending, which would
    // otherwise reconnect a second time.
    m_reconnectTimer.stop();
    if (!m_channel || m_channelName.isEmpty())
        return;
    m_channel.reset();
    m_joined = false;
    if (openChannel() != 0)
        scheduleReconnect();
}

// Three outcomes: a key refused after an earlier acceptance waits for renewChannelKey, another
// refusal after acceptance is retried with the growing delay, and a refused first login is
// reported without a retry.
void AgoraRtcEngineKit::onChannelRefused(AgoraRtcMediaChannel *channel, int reason)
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
            d->rtcEngineDidOccurError(this, AgoraRtcErrorCodeChannelKeyExpired);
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
        d->rtcEngineDidOccurError(this, AgoraRtcErrorCodeInvalidChannelKey);
}

int AgoraRtcEngineKit::leaveChannel(AgoraRtcLeaveChannelBlock leaveChannelBlock)
{
    if (!m_channel)
        return failure(AgoraRtcErrorCodeLeaveChannelRejected);
    m_reconnectTimer.stop();
    // m_channel is empty from here on, so late signals of the closing channel fail the pointer
    // checks and a new join is possible at once. Ownership passes to the close callback, which
    // deletes the channel.
    std::unique_ptr<AgoraRtcMediaChannel> channel = std::move(m_channel);
    AgoraRtcMediaChannel *raw = channel.release();
    // Both figures are taken before the state is cleared. The duration is in whole seconds, so
    // 5900 ms counts as 5; the extra user is this member.
    const qint64 duration = m_joinClock.isValid() ? m_joinClock.elapsed() / 1000 : 0;
    const qint64 users = m_remoteMembers.size() + 1;
    m_joined = false;
    m_everAccepted = false;
    m_keyExpired = false;
    m_joinSuccess = nullptr;
    dropAllPeers();
    m_volumeTimer.stop();
    m_remoteMembers.clear();
    m_channelName.clear();
    m_channelKey.clear();
    m_localUid = 0;
    QPointer<AgoraRtcEngineKit> self(this);
    // The channel may finish closing after the engine is gone: it is deleted either way, but the
    // block runs only if the engine still exists.
    raw->close([self, raw, leaveChannelBlock, duration, users] {
        raw->deleteLater();
        if (self && leaveChannelBlock) {
            AgoraRtcStats stats;
            stats.duration = duration;
            stats.users = users;
            leaveChannelBlock(stats);
        }
    });
    return 0;
}

int AgoraRtcEngineKit::renewChannelKey(const QString &channelKey)
{
    if (channelKey.isEmpty())
        return failure(AgoraRtcErrorCodeInvalidArgument);
    if (!m_channel)
        return failure(AgoraRtcErrorCodeNotReady);
    m_channelKey = channelKey;
    // An expired key stopped the tries: go back at once with the new one. A live connection keeps
    // going; the new key serves its next login.
    if (m_keyExpired || m_reconnectTimer.isActive()) {
        // Cleared first, so that a refusal of the new key is reported again. The attempt count
        // restarts too, bringing later waits back to the shortest.
        m_keyExpired = false;
        m_reconnectAttempt = 0;
        reconnect();
    }
    QPointer<AgoraRtcEngineKit> self(this);
    // Queued, so the delegate hears of the renewal only after this call has returned. The 0
    // reports that the key was taken over, not that the broker accepted it.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->delegate())
                self->delegate()->rtcEngineDidApiCallExecute(self, QString::fromLatin1(AgoraRtcApiRenewChannelKey), 0);
        },
        Qt::QueuedConnection);
    return 0;
}

void AgoraRtcEngineKit::dropChannelConnectionForTesting()
{
    if (m_channel)
        m_channel->abortForTesting();
}
