/*
 * Turns logins, channel joins and leaves, and message sends into MQTT subscriptions and publishes
 * on one session for each application id. The calls that act on the session take its mutex, check
 * its phase, queue the work on the connection or the worker, and return; the outcome comes later
 * through the on... events. A channel message needs an online session and a joined channel, an
 * instant message only the session. Generation numbers and join markers let a late answer be
 * matched to the connection and join it belongs to.
 */
#include "platform/signalling/AgoraAPI.h"

#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"
#include "general/utils/logger/LogDispatcher.h"
#include "platform/signalling/AgoraAPISession.h"
#include "platform/signalling/MqttConnection.h"

#include <QRandomGenerator>

#include <mqtt_protocol.h>

#include <algorithm>

using signallingdetail::kQos;

namespace {

// The UTF-8 form of a message to send, as QString::toUtf8() makes it, in this thread's own buffer
// (valid until its next call): strokes are several KB and come many a second.
QByteArray utf8View(const QString &text)
{
    thread_local std::string buffer;
    buffer.clear();
    logdetail::appendUtf8(buffer, text);
    // Nothing is copied: the array points into the buffer, so a second call on the same thread
    // changes what the first returned. Use up one view before making the next.
    return QByteArray::fromRawData(buffer.data(), qsizetype(buffer.size()));
}

QString newSessionToken()
{
    // 64 bits take at most 16 hex digits; the zeros in front keep the length fixed, so 0xabc
    // becomes 0000000000000abc.
    return QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0');
}

} // namespace

// ------------------------------------------------------------------------------------------------

AgoraAPI *AgoraAPI::getInstanceWithoutMedia(const QString &appId)
{
    static std::mutex mutex;
    static QHash<QString, AgoraAPI *> instances;
    std::lock_guard<std::mutex> lock(mutex);
    // The reference is to the map's own slot, which is null for a new id, so the assignment below
    // also stores the instance.
    AgoraAPI *&api = instances[appId];
    if (!api) {
        api = new AgoraAPI(appId);
        // The connection says goodbye and its network thread ends before the application goes.
        ProcessTeardown::add(ProcessTeardown::SignallingKits, [appId] {
            AgoraAPI *released = nullptr;
            {
                // Only the removal from the map needs the lock; the delete shuts a session down,
                // and callers asking for other ids do not wait for it.
                std::lock_guard<std::mutex> lock(mutex);
                released = instances.take(appId);
            }
            delete released;
        });
    }
    return api;
}

AgoraAPI::AgoraAPI(const QString &appId) : m_session(std::make_shared<Session>(this, appId)) {}

AgoraAPI::~AgoraAPI()
{
    // Posted jobs and connection callbacks hold bare pointers to this object and its session, so
    // the session is shut down while both still exist.
    m_session->shutdown();
}

QString AgoraAPI::appId() const
{
    return m_session->appId;
}

void AgoraAPI::setBrokerUrl(const QString &url)
{
    std::lock_guard<std::mutex> lock(m_session->mutex);
    m_session->brokerUrl = url.trimmed();
}

QString AgoraAPI::brokerUrl() const
{
    std::lock_guard<std::mutex> lock(m_session->mutex);
    // An address of nothing but spaces was trimmed to empty when set, so it too gives the default.
    return m_session->brokerUrl.isEmpty() ? MqttConnection::defaultBrokerUrl() : m_session->brokerUrl;
}

void AgoraAPI::login2(const QString &appId, const QString &account, const QString &token, uint32_t uid,
                      const QString &deviceID, int retry_time_in_s, int retry_count)
{
    Q_UNUSED(uid);
    Q_UNUSED(deviceID);
    // Read before the lock below: brokerUrl takes the same mutex, which cannot be locked twice by
    // one thread.
    const QString url = brokerUrl();
    Session &s = *m_session;
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.sessionGen;
    if (s.phase != Session::Phase::Idle) {
        // A new login replaces the running session without a logout event.
        const QList<QString> clear = s.cleanupTopics();
        s.tearDown(s.takeConnection(), clear);
        s.endSession();
    }
    if (appId != s.appId)
        logWarning(QStringLiteral("signalling: login with another application id than the kit's"));
    QString host;
    int port = 0;
    bool tls = false;
    QString refused;
    // The address is parsed only for an acceptable account; for a bad one `refused` stays empty
    // and the log line ends without a reason.
    if (!isValidName(account) || account.contains(u'~')
        || !MqttConnection::parseBrokerUrl(url, &host, &port, &tls, &refused)) {
        // A refused address may carry user info (a password): it is never logged.
        QString shown = url;
        if (const qsizetype at = shown.lastIndexOf(u'@'); at >= 0) {
            const qsizetype scheme = shown.indexOf(QStringLiteral("://"));
            shown.replace(scheme >= 0 ? scheme + 3 : 0, at + 1 - (scheme >= 0 ? scheme + 3 : 0), QStringLiteral("…@"));
        }
        logError(QStringLiteral("signalling: cannot log in account '%1' at '%2'%3")
                     .arg(account, shown, refused.isEmpty() ? QString() : QStringLiteral(": ") + refused));
        // Posted, not called: the mutex is held here, and a handler that calls back into this
        // object would lock it again.
        s.post([a = this] { a->onLoginFailed(kLoginInvalidArgument); });
        return;
    }
    s.account = account;
    s.token = token;
    s.nonce = newSessionToken();
    s.host = host;
    s.port = port;
    s.tls = tls;
    // A test interval above zero wins. Otherwise the seconds are kept within an hour: 0 gives 1000
    // ms, 7200 gives 3600000 ms.
    s.retryDelay = s.retryDelayForTesting.count() > 0
                       ? s.retryDelayForTesting
                       : std::chrono::milliseconds(1000LL * std::clamp(retry_time_in_s, 1, 3600));
    s.retryCount = std::clamp(retry_count, 0, 1000);
    s.attemptsLeft = s.retryCount;
    s.phase = Session::Phase::Connecting;
    logInfo(QStringLiteral("signalling: logging in account %1 at %2:%3").arg(account, host).arg(port));
    const quint64 sg = s.sessionGen;
    Session *session = m_session.get();
    // The attempt carries the number of its own login, as a later login or logout raises
    // sessionGen while the job may still be queued.
    s.worker.post([session, sg] { session->connectAttempt(sg); });
}

void AgoraAPI::logout()
{
    Session &s = *m_session;
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.sessionGen;
    const QList<QString> clear = s.cleanupTopics();
    const QStringList topics = s.subscribedTopics();
    std::shared_ptr<MqttConnection> c = s.takeConnection();
    if (s.phase != Session::Phase::Idle)
        logInfo(QStringLiteral("signalling: account %1 logs out").arg(s.account));
    s.endSession();
    s.forgetClient();
    // The broker answers the last publishes and the unsubscribe before it reads DISCONNECT, so it
    // ends the session cleanly and publishes no will.
    s.worker.post([c, clear, topics, a = this] {
        // The job's share keeps the connection alive until it is closed. Without a connection
        // there is nothing to close, but onLogout is still told.
        if (c)
            Session::closeConnection(*c, clear, topics);
        a->onLogout(kLogoutByUser);
    });
}

void AgoraAPI::channelJoin(const QString &channelID)
{
    Session &s = *m_session;
    std::lock_guard<std::mutex> lock(s.mutex);
    auto fail = [&](int code) { s.post([a = this, channelID, code] { a->onChannelJoinFailed(channelID, code); }); };
    if (!isValidName(channelID))
        return fail(kChannelInvalidName);
    if (s.phase != Session::Phase::Online || !s.conn)
        return fail(kChannelNotLoggedIn);
    // The pending unsubscribe tells onChannelLeaved whatever has happened since, so a join
    // accepted now would be followed by a leave event.
    auto existing = s.channels.find(channelID);
    if (existing != s.channels.end() && existing->state == Session::Channel::State::Leaving)
        return fail(kChannelRefused);
    Session::Channel &channel = s.channels[channelID];
    // Joining a joined channel again also puts it back to Joining, and messageChannelSend refuses
    // it until it is Joined.
    channel.state = Session::Channel::State::Joining;
    channel.joinFailed = false;
    channel.joinMarker = ++s.markerSeq;
    const quint64 g = s.connGen;
    const quint64 marker = channel.joinMarker;
    Session *session = m_session.get();
    auto onRefused = [session, g, channelID, marker](int reason) {
        // In MQTT, reason codes from 0x80 up are failures; lower ones, such as a granted QoS of 1,
        // are not.
        if (reason < 0x80)
            return;
        std::lock_guard<std::mutex> guard(session->mutex);
        auto it = session->channels.find(channelID);
        // A refusal counts only for the same connection and the same join: if marker 5 was refused
        // but the channel has since been joined again with marker 6, nothing changes.
        if (g == session->connGen && it != session->channels.end() && it->joinMarker == marker)
            it->joinFailed = true;
    };
    auto granted = [onRefused](int, const QList<int> &list) {
        for (int q : list)
            onRefused(q);
    };
    // The order matters: both subscriptions, then the own presence, retained so that later
    // subscribers get it too, then the sync message with the marker behind them all. The first
    // step that cannot be queued skips the rest. No-local keeps the account's own channel messages
    // from coming back.
    const bool queued =
        s.conn->subscribe({s.topicPresenceAll(channelID)}, kQos, 0, granted) > 0
        && s.conn->subscribe({s.topicChannel(channelID)}, kQos, MQTT_SUB_OPT_NO_LOCAL, granted) > 0
        && s.conn->publish(s.topicOwnPresence(channelID), s.nonce.toUtf8(), kQos, true,
                           [onRefused](int, int rc) { onRefused(rc); })
               > 0
        && s.conn->publish(s.topicSync(),
                           QStringLiteral("%1 join %2 %3").arg(s.nonce).arg(marker).arg(channelID).toUtf8(), kQos,
                           false)
               > 0;
    if (!queued) {
        // Some steps may already be queued; their answers then find no channel and change nothing.
        s.channels.remove(channelID);
        fail(kChannelConnectionLost);
    }
}

void AgoraAPI::channelLeave(const QString &channelID)
{
    Session &s = *m_session;
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.channels.find(channelID);
    if (it == s.channels.end() || it->state == Session::Channel::State::Leaving) {
        s.post([a = this, channelID] { a->onChannelLeaved(channelID, kChannelNotJoined); });
        return;
    }
    if (s.phase != Session::Phase::Online || !s.conn) {
        // Not connected: nothing to tell the broker now; the next restore clears the presence.
        s.keptChannels.remove(channelID);
        s.channels.erase(it);
        s.post([a = this, channelID] { a->onChannelLeaved(channelID, kChannelLeftByUser); });
        return;
    }
    it->state = Session::Channel::State::Leaving;
    s.keptChannels.remove(channelID);
    Session *session = m_session.get();
    const quint64 g = s.connGen;
    // An empty retained message makes the broker delete the presence that channelJoin stored.
    s.conn->publish(s.topicOwnPresence(channelID), QByteArray(), kQos, true);
    const int mid = s.conn->unsubscribe({s.topicPresenceAll(channelID), s.topicChannel(channelID)},
                                        [session, g, channelID, a = this](int) {
                                            {
                                                // The lock ends before the event below, so its
                                                // handler may call back into this object.
                                                std::lock_guard<std::mutex> guard(session->mutex);
                                                auto left = session->channels.find(channelID);
                                                if (g == session->connGen && left != session->channels.end()
                                                    && left->state == Session::Channel::State::Leaving)
                                                    session->channels.erase(left);
                                            }
                                            a->onChannelLeaved(channelID, kChannelLeftByUser);
                                        });
    // Nothing was queued, so no answer will come: the entry is removed and the event told here.
    // `it` is still valid, as the mutex has been held throughout.
    if (mid <= 0) {
        s.channels.erase(it);
        s.post([a = this, channelID] { a->onChannelLeaved(channelID, kChannelLeftByUser); });
    }
}

void AgoraAPI::messageChannelSend(const QString &channelID, const QString &msg, const QString &msgID)
{
    Session &s = *m_session;
    std::lock_guard<std::mutex> lock(s.mutex);
    auto fail = [&](int code) {
        s.post([a = this, msgID, code] { a->onMessageSendError(std::optional<QString>(msgID), code); });
    };
    // Converted before the checks because the limit counts UTF-8 bytes, not characters: an é
    // counts as two.
    const QByteArray payload = utf8View(msg);
    if (!isValidName(channelID) || payload.size() > kMaxMessageBytes)
        return fail(kSendInvalidArgument);
    if (s.phase != Session::Phase::Online || !s.conn)
        return fail(kSendNotLoggedIn);
    auto it = s.channels.constFind(channelID);
    if (it == s.channels.cend() || it->state != Session::Channel::State::Joined)
        return fail(kSendNotInChannel);
    // Both values go in with one arg call, so a channel named %2 stays as it is and is not
    // replaced by the account.
    const QString topic = QStringLiteral("chan/%1/from/%2").arg(channelID, s.account);
    publishWithReceipt(s, topic, payload, msgID);
}

void AgoraAPI::messageInstantSend(const QString &account, uint32_t uid, const QString &msg, const QString &msgID)
{
    Q_UNUSED(uid);
    Session &s = *m_session;
    std::lock_guard<std::mutex> lock(s.mutex);
    auto fail = [&](int code) {
        s.post([a = this, msgID, code] { a->onMessageSendError(std::optional<QString>(msgID), code); });
    };
    const QByteArray payload = utf8View(msg);
    // login2 refuses an account with '~' as well, so there is nobody to reach under such a name.
    if (!isValidName(account) || account.contains(u'~') || payload.size() > kMaxMessageBytes)
        return fail(kSendInvalidArgument);
    if (s.phase != Session::Phase::Online || !s.conn)
        return fail(kSendNotLoggedIn);
    const QString topic = QStringLiteral("peer/%1/from/%2").arg(account, s.account);
    publishWithReceipt(s, topic, payload, msgID);
}

// The caller holds the session's mutex and has checked that there is a connection. Success means
// that the broker took the message, not that anyone received it.
void AgoraAPI::publishWithReceipt(Session &s, const QString &topic, const QByteArray &payload, const QString &msgID)
{
    const int mid = s.conn->publish(topic, payload, kQos, false, [a = this, msgID](int, int rc) {
        if (rc < 0x80)
            a->onMessageSendSuccess(std::optional<QString>(msgID));
        else
            a->onMessageSendError(std::optional<QString>(msgID),
                                  rc == MqttConnection::kConnectionLost ? kSendConnectionLost : kSendRefused);
    });
    // A message that could not be queued gets no answer from the connection, so its error is
    // posted here.
    if (mid <= 0)
        s.post([a = this, msgID] { a->onMessageSendError(std::optional<QString>(msgID), kSendConnectionLost); });
}

void AgoraAPI::setSessionSetupTimeout(std::chrono::milliseconds limit)
{
    std::lock_guard<std::mutex> lock(m_session->mutex);
    m_session->setupTimeout = limit;
}

void AgoraAPI::setRetryIntervalForTesting(std::chrono::milliseconds interval)
{
    std::lock_guard<std::mutex> lock(m_session->mutex);
    // A negative interval becomes 0, which login2 takes as no test interval at all.
    m_session->retryDelayForTesting = std::max(interval, std::chrono::milliseconds(0));
}

void AgoraAPI::dropConnectionForTesting()
{
    std::shared_ptr<MqttConnection> c;
    {
        Session &s = *m_session;
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.sessionGen;
        c = s.takeConnection();
        s.endSession();
    }
    // Aborted outside the lock, since callbacks given to the connection lock the same mutex.
    if (c)
        c->abort();
}

uint32_t AgoraAPI::uidForAccount(const QString &account)
{
    bool ok = false;
    const qulonglong value = account.toULongLong(&ok, 10);
    // "3103" gives 3103; "abc" and "4294967296", one more than 32 bits hold, give 0, as does "0"
    // itself.
    return ok && value <= 0xFFFFFFFFull ? uint32_t(value) : 0;
}

bool AgoraAPI::isValidName(const QString &name)
{
    // Measured in UTF-8 bytes: 128 ASCII letters fit, but only 64 letters of two bytes each.
    if (name.isEmpty() || name.toUtf8().size() > 128)
        return false;
    // Names become parts of topics: '/' would add a level, '+' and '#' are wildcards, and MQTT
    // forbids the null character.
    for (QChar c : name)
        if (c == u'/' || c == u'+' || c == u'#' || c.unicode() == 0)
            return false;
    return true;
}
