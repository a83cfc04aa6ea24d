#include "platform/signalling/AgoraAPI.h"

#include "general/utils/logger/Log.h"
#include "general/utils/logger/LogDispatcher.h"
#include "platform/signalling/MqttConnection.h"

#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>

#include <mqtt_protocol.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long a connection may take from TCP connect to a restored session.
constexpr std::chrono::seconds kSessionSetupTimeout(15);
constexpr int kQos = 1;

// The UTF-8 form of a message to send, as QString::toUtf8() makes it, in this thread's own buffer
// (valid until its next call): strokes are several KB and come many a second.
QByteArray utf8View(const QString &text)
{
    thread_local std::string buffer;
    buffer.clear();
    logdetail::appendUtf8(buffer, text);
    return QByteArray::fromRawData(buffer.data(), qsizetype(buffer.size()));
}

// The kit's helper thread: connection attempts, delayed retries, tear-downs, and the events of
// calls that cannot reach the broker. Tasks run one at a time in time order.
class Worker
{
public:
    ~Worker() { stop(); }

    void post(std::function<void()> task, std::chrono::milliseconds delay = std::chrono::milliseconds(0))
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_tasks.emplace(Clock::now() + delay, std::move(task));
        m_wake.notify_one();
    }

    // Pending tasks are dropped (and destroyed on this thread).
    void stop()
    {
        std::multimap<Clock::time_point, std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
            m_wake.notify_one();
        }
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_tasks);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopped) {
            if (m_tasks.empty()) {
                m_wake.wait(lock);
                continue;
            }
            auto first = m_tasks.begin();
            if (first->first > Clock::now()) {
                m_wake.wait_until(lock, first->first);
                continue;
            }
            std::function<void()> task = std::move(first->second);
            m_tasks.erase(first);
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<Clock::time_point, std::function<void()>> m_tasks;
    std::thread m_thread;
    bool m_stopped = false;
};

// Events collected under the session lock and raised after it is released, in order.
class Pending
{
public:
    Pending() = default;
    Pending(const Pending &) = delete;
    Pending &operator=(const Pending &) = delete;
    ~Pending()
    {
        for (auto &event : m_events)
            event();
    }
    void add(std::function<void()> event) { m_events.push_back(std::move(event)); }

private:
    std::vector<std::function<void()>> m_events;
};

QString newSessionToken()
{
    return QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0');
}

} // namespace

class AgoraAPI::Session
{
public:
    enum class Phase { Idle, Connecting, Restoring, Online, Reconnecting };

    struct Channel
    {
        enum class State { Joining, Joined, Leaving };
        State state = State::Joining;
        quint64 joinMarker = 0;
        bool joinFailed = false;
        QHash<QString, QString> presence; // account -> session token
        QSet<QString> reported;           // members others have been told about
    };

    Session(AgoraAPI *api, const QString &appId) : api(api), appId(appId) {}
    ~Session() { shutdown(); }

    AgoraAPI *const api;
    const QString appId;

    std::mutex mutex; // guards everything below
    QString brokerUrl;
    Phase phase = Phase::Idle;
    quint64 sessionGen = 0;
    quint64 connGen = 0;
    bool everOnline = false;
    QString account;
    QString token;
    QString nonce;
    QString host;
    int port = 0;
    bool tls = false;
    std::chrono::milliseconds retryDelay{10000};
    int retryCount = 3;
    int attemptsLeft = 0;
    std::shared_ptr<MqttConnection> conn;
    bool baseSubscribeFailed = false;
    quint64 markerSeq = 0;
    QMap<QString, Channel> channels;
    QHash<QString, QString> live;    // account -> current session token
    QHash<QString, QString> gone;    // account -> token of a broken session
    QHash<QString, QString> ownPres; // channel -> this account's retained presence
    Worker worker;

    // --- helpers, all called with `mutex` held ---------------------------------------------

    QString topicChannel(const QString &channel) const { return QStringLiteral("chan/%1/from/+").arg(channel); }
    QString topicPresenceAll(const QString &channel) const { return QStringLiteral("pres/%1/+").arg(channel); }
    QString topicOwnPresence(const QString &channel) const
    {
        return QStringLiteral("pres/%1/%2").arg(channel, account);
    }
    QString topicLive() const { return QStringLiteral("live/") + account; }
    QString topicGone() const { return QStringLiteral("gone/") + account; }
    QString topicSync() const { return QStringLiteral("sync/") + account; }

    bool sessionValid(const QString &who, const QString &sessionToken) const
    {
        return !sessionToken.isEmpty() && live.value(who) == sessionToken && gone.value(who) != sessionToken;
    }

    // Another session has announced itself for this account. An absent token is no take-over:
    // a restarted broker has forgotten its retained messages.
    bool takenOver() const
    {
        const QString current = live.value(account);
        return !current.isEmpty() && current != nonce;
    }

    std::shared_ptr<MqttConnection> takeConnection()
    {
        ++connGen; // callbacks of the old connection are stale from now on
        return std::move(conn);
    }

    void endSession()
    {
        phase = Phase::Idle;
        channels.clear();
        live.clear();
        gone.clear();
        ownPres.clear();
        token.clear();
        everOnline = false;
    }

    // Publishes that end this session's traces on the broker: its presences and its live token.
    QList<QString> cleanupTopics() const
    {
        QList<QString> topics;
        if (phase != Phase::Online && phase != Phase::Restoring)
            return topics;
        for (auto it = channels.cbegin(); it != channels.cend(); ++it)
            topics.append(topicOwnPresence(it.key()));
        if (live.value(account) == nonce)
            topics.append(topicLive());
        return topics;
    }

    void tearDown(std::shared_ptr<MqttConnection> c, QList<QString> clear = {})
    {
        if (!c)
            return;
        worker.post([c, clear] {
            for (const QString &topic : clear)
                c->publish(topic, QByteArray(), kQos, true);
            c->close();
        });
    }

    void post(std::function<void()> event) { worker.post(std::move(event)); }

    void publishMarker(const QString &kind)
    {
        if (conn)
            conn->publish(topicSync(), (nonce + u' ' + kind).toUtf8(), kQos, false);
    }

    void recompute(const QString &channelName, Channel &channel, const QString &who, Pending &out)
    {
        if (channel.state != Channel::State::Joined || who == account)
            return;
        const bool present = sessionValid(who, channel.presence.value(who));
        if (present == channel.reported.contains(who))
            return;
        AgoraAPI *a = api;
        const uint32_t uid = uidForAccount(who);
        if (present) {
            channel.reported.insert(who);
            out.add([a, who, uid] { a->onChannelUserJoined(std::optional<QString>(who), uid); });
        } else {
            channel.reported.remove(who);
            out.add([a, who, uid] { a->onChannelUserLeaved(std::optional<QString>(who), uid); });
        }
        Q_UNUSED(channelName);
    }

    void recomputeAccount(const QString &who, Pending &out)
    {
        for (auto it = channels.begin(); it != channels.end(); ++it)
            recompute(it.key(), it.value(), who, out);
    }

    // Connection attempt failed before the session was (re)established.
    void attemptFailed(Pending &out)
    {
        tearDown(takeConnection());
        if (attemptsLeft > 0) {
            --attemptsLeft;
            const quint64 sg = sessionGen;
            worker.post([this, sg] { connectAttempt(sg); }, retryDelay);
            return;
        }
        AgoraAPI *a = api;
        const bool wasOnline = everOnline;
        logWarning(
            QStringLiteral("signalling: no connection to %1:%2 for account %3").arg(host).arg(port).arg(account));
        endSession();
        if (wasOnline)
            out.add([a] { a->onLogout(kLogoutConnectionLost); });
        else
            out.add([a] { a->onLoginFailed(kLoginUnreachable); });
    }

    // The broker's certificate was refused: no retry (it would be refused again) and never a
    // fall-back to plain MQTT.
    void handshakeRefused(const QString &reason, Pending &out)
    {
        AgoraAPI *a = api;
        const bool wasOnline = everOnline;
        const int code = wasOnline ? kLogoutConnectionLost : kLoginFailed;
        logError(
            QStringLiteral("signalling: %1 of account %2 failed with code %3: TLS handshake with %4:%5 refused (%6)")
                .arg(wasOnline ? QStringLiteral("session") : QStringLiteral("login"), account)
                .arg(code)
                .arg(host)
                .arg(port)
                .arg(reason.isEmpty() ? QStringLiteral("no reason given") : reason));
        tearDown(takeConnection());
        endSession();
        if (wasOnline)
            out.add([a] { a->onLogout(kLogoutConnectionLost); });
        else
            out.add([a] { a->onLoginFailed(kLoginFailed); });
    }

    // --- worker tasks -----------------------------------------------------------------------

    void connectAttempt(quint64 sg)
    {
        Pending out;
        std::shared_ptr<MqttConnection> c;
        MqttConnection::Options options;
        quint64 g = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (sg != sessionGen || (phase != Phase::Connecting && phase != Phase::Reconnecting))
                return;
            g = ++connGen;
            c = std::make_shared<MqttConnection>();
            c->onConnected = [this, g](int rc) { handleConnected(g, rc); };
            c->onDisconnected = [this, g](int reason) { handleDisconnected(g, reason); };
            c->onMessage = [this, g](const QString &topic, const QByteArray &payload, bool retained) {
                handleMessage(g, topic, payload, retained);
            };
            options.host = host;
            options.port = port;
            options.tls = tls;
            options.clientId = account + u'~' + nonce;
            options.username = account;
            options.password = token;
            options.will = MqttConnection::Will{topicGone(), nonce.toUtf8(), kQos, true};
            baseSubscribeFailed = false;
            conn = c;
        }
        QString error;
        const bool opened = c->open(options, &error);
        std::lock_guard<std::mutex> lock(mutex);
        if (g != connGen)
            return; // logged out or in again meanwhile; that path closes `c`
        if (!opened && c->tlsRefused()) {
            handshakeRefused(error, out);
            return;
        }
        if (!opened) {
            logWarning(QStringLiteral("signalling: cannot reach %1:%2: %3").arg(host).arg(port).arg(error));
            attemptFailed(out);
            return;
        }
        worker.post(
            [this, g] {
                Pending late;
                std::lock_guard<std::mutex> guard(mutex);
                if (g == connGen && phase != Phase::Online) {
                    const QString reason = conn ? conn->lastError() : QString();
                    logWarning(QStringLiteral("signalling: session set-up timed out%1")
                                   .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
                    attemptFailed(late);
                }
            },
            kSessionSetupTimeout);
    }

    // --- network thread -----------------------------------------------------------------------

    void handleConnected(quint64 g, int rc)
    {
        Pending out;
        std::lock_guard<std::mutex> lock(mutex);
        if (g != connGen)
            return;
        if (rc != 0) {
            AgoraAPI *a = api;
            const bool wasOnline = everOnline;
            logWarning(QStringLiteral("signalling: broker refused account %1 (reason %2)").arg(account).arg(rc));
            tearDown(takeConnection());
            endSession();
            const int code =
                (rc == MqttConnection::kReasonBadUserNameOrPassword || rc == MqttConnection::kReasonNotAuthorized)
                    ? kLoginRejected
                    : kLoginFailed;
            if (wasOnline)
                out.add([a] { a->onLogout(kLogoutConnectionLost); });
            else
                out.add([a, code] { a->onLoginFailed(code); });
            return;
        }
        phase = Phase::Restoring;
        // The retained state is read afresh: whatever changed while the connection was down.
        live.clear();
        gone.clear();
        ownPres.clear();
        for (auto it = channels.begin(); it != channels.end(); ++it)
            it->presence.clear();
        QStringList plain = {QStringLiteral("live/+"), QStringLiteral("gone/+"), topicSync(),
                             QStringLiteral("pres/+/") + account};
        QStringList noLocal = {QStringLiteral("peer/%1/from/+").arg(account)};
        for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
            plain.append(topicPresenceAll(it.key()));
            noLocal.append(topicChannel(it.key()));
        }
        auto checkGranted = [this, g](int, const QList<int> &granted) {
            std::lock_guard<std::mutex> guard(mutex);
            if (g == connGen && std::any_of(granted.begin(), granted.end(), [](int q) { return q >= 0x80; }))
                baseSubscribeFailed = true;
        };
        const bool queued = conn->subscribe(plain, kQos, 0, checkGranted) > 0
                            && conn->subscribe(noLocal, kQos, MQTT_SUB_OPT_NO_LOCAL, checkGranted) > 0;
        if (!queued) {
            attemptFailed(out);
            return;
        }
        // The broker answers in order: once this marker is back, every retained message of the
        // subscriptions above has arrived.
        publishMarker(QStringLiteral("restore"));
    }

    void handleDisconnected(quint64 g, int reason)
    {
        Pending out;
        std::lock_guard<std::mutex> lock(mutex);
        if (g != connGen)
            return;
        if (reason == MqttConnection::kTlsRefused) {
            handshakeRefused(conn ? conn->lastError() : QString(), out);
            return;
        }
        logWarning(QStringLiteral("signalling: connection of account %1 lost (%2)").arg(account).arg(reason));
        if (phase != Phase::Online) {
            attemptFailed(out);
            return;
        }
        tearDown(takeConnection());
        AgoraAPI *a = api;
        for (auto it = channels.begin(); it != channels.end();) {
            const QString name = it.key();
            if (it->state == Channel::State::Joining) {
                out.add([a, name] { a->onChannelJoinFailed(name, kChannelConnectionLost); });
                it = channels.erase(it);
            } else if (it->state == Channel::State::Leaving) {
                out.add([a, name] { a->onChannelLeaved(name, kChannelLeftByUser); });
                it = channels.erase(it);
            } else {
                ++it;
            }
        }
        phase = Phase::Reconnecting;
        if (attemptsLeft <= 0) {
            endSession();
            out.add([a] { a->onLogout(kLogoutConnectionLost); });
            return;
        }
        --attemptsLeft;
        const quint64 sg = sessionGen;
        worker.post([this, sg] { connectAttempt(sg); }, retryDelay);
    }

    void handleMessage(quint64 g, const QString &topic, const QByteArray &payload, bool retained)
    {
        Pending out;
        std::lock_guard<std::mutex> lock(mutex);
        if (g != connGen)
            return;
        const QStringList parts = topic.split(u'/');
        const QString kind = parts.value(0);
        AgoraAPI *a = api;
        if (kind == QLatin1String("chan") && parts.size() == 4 && parts[2] == QLatin1String("from")) {
            const QString channelName = parts[1];
            const QString sender = parts[3];
            auto it = channels.find(channelName);
            if (retained || it == channels.end() || it->state != Channel::State::Joined || !isValidName(sender))
                return;
            const QString text = QString::fromUtf8(payload);
            const uint32_t uid = uidForAccount(sender);
            out.add(
                [a, channelName, sender, uid, text] { a->onMessageChannelReceive(channelName, sender, uid, text); });
        } else if (kind == QLatin1String("peer") && parts.size() == 4 && parts[1] == account
                   && parts[2] == QLatin1String("from")) {
            const QString sender = parts[3];
            if (retained || !isValidName(sender))
                return;
            const QString text = QString::fromUtf8(payload);
            const uint32_t uid = uidForAccount(sender);
            out.add([a, sender, uid, text] { a->onMessageInstantReceive(sender, uid, text); });
        } else if (kind == QLatin1String("live") && parts.size() == 2 && isValidName(parts[1])) {
            const QString who = parts[1];
            const QString value = QString::fromUtf8(payload);
            if (value.isEmpty())
                live.remove(who);
            else
                live.insert(who, value);
            if (who == account && phase == Phase::Online && takenOver()) {
                kicked(out);
                return;
            }
            recomputeAccount(who, out);
        } else if (kind == QLatin1String("gone") && parts.size() == 2 && isValidName(parts[1])) {
            const QString who = parts[1];
            const QString value = QString::fromUtf8(payload);
            if (value.isEmpty())
                gone.remove(who);
            else
                gone.insert(who, value);
            recomputeAccount(who, out);
        } else if (kind == QLatin1String("pres") && parts.size() == 3 && isValidName(parts[2])) {
            const QString channelName = parts[1];
            const QString who = parts[2];
            const QString value = QString::fromUtf8(payload);
            if (who == account) {
                if (value.isEmpty())
                    ownPres.remove(channelName);
                else
                    ownPres.insert(channelName, value);
                return;
            }
            auto it = channels.find(channelName);
            if (it == channels.end())
                return;
            if (value.isEmpty())
                it->presence.remove(who);
            else
                it->presence.insert(who, value);
            recompute(channelName, it.value(), who, out);
        } else if (kind == QLatin1String("sync") && parts.size() == 2 && parts[1] == account) {
            handleMarker(QString::fromUtf8(payload), out);
        } else {
            logDebug(QStringLiteral("signalling: dropped a message on an unexpected topic"));
        }
    }

    void kicked(Pending &out)
    {
        logWarning(QStringLiteral("signalling: account %1 logged in elsewhere").arg(account));
        // The newer session owns the account's topics now: leave them as they are.
        tearDown(takeConnection());
        endSession();
        AgoraAPI *a = api;
        out.add([a] { a->onLogout(kLogoutKicked); });
    }

    void handleMarker(const QString &marker, Pending &out)
    {
        const QStringList words = marker.split(u' ');
        if (words.value(0) != nonce)
            return; // another session of this account
        const QString what = words.value(1);
        AgoraAPI *a = api;
        if (what == QLatin1String("restore") && phase == Phase::Restoring) {
            if (baseSubscribeFailed) {
                logError(QStringLiteral("signalling: the broker refused the account's subscriptions"));
                attemptFailed(out);
                return;
            }
            if (everOnline && takenOver()) {
                // Someone logged in with this account while the connection was down.
                kicked(out);
                return;
            }
            // Announce this session; an older one of the account sees it and gives way.
            conn->publish(topicLive(), nonce.toUtf8(), kQos, true);
            if (gone.value(account) == nonce)
                conn->publish(topicGone(), QByteArray(), kQos, true);
            for (auto it = ownPres.cbegin(); it != ownPres.cend(); ++it) {
                const auto channel = channels.constFind(it.key());
                if (channel == channels.cend() || channel->state == Channel::State::Leaving)
                    conn->publish(topicOwnPresence(it.key()), QByteArray(), kQos, true);
            }
            for (auto it = channels.cbegin(); it != channels.cend(); ++it)
                conn->publish(topicOwnPresence(it.key()), nonce.toUtf8(), kQos, true);
            publishMarker(QStringLiteral("online"));
        } else if (what == QLatin1String("online") && phase == Phase::Restoring) {
            if (takenOver()) {
                kicked(out); // a newer login came while this one was being set up
                return;
            }
            phase = Phase::Online;
            attemptsLeft = retryCount;
            if (!everOnline) {
                everOnline = true;
                const uint32_t uid = uidForAccount(account);
                logInfo(QStringLiteral("signalling: account %1 logged in").arg(account));
                out.add([a, uid] { a->onLoginSuccess(uid, 0); });
            } else {
                logInfo(QStringLiteral("signalling: account %1 reconnected").arg(account));
                for (auto it = channels.begin(); it != channels.end(); ++it)
                    for (const QString &who : it->presence.keys() + it->reported.values())
                        recompute(it.key(), it.value(), who, out);
            }
        } else if (what == QLatin1String("join")) {
            const quint64 markerId = words.value(2).toULongLong();
            const QString name = marker.section(u' ', 3);
            auto it = channels.find(name);
            if (it == channels.end() || it->state != Channel::State::Joining || it->joinMarker != markerId)
                return;
            if (it->joinFailed) {
                conn->unsubscribe({topicPresenceAll(name), topicChannel(name)});
                conn->publish(topicOwnPresence(name), QByteArray(), kQos, true);
                channels.erase(it);
                out.add([a, name] { a->onChannelJoinFailed(name, kChannelRefused); });
                return;
            }
            it->state = Channel::State::Joined;
            it->reported.clear();
            QStringList others;
            for (auto p = it->presence.cbegin(); p != it->presence.cend(); ++p)
                if (p.key() != account && sessionValid(p.key(), p.value()))
                    others.append(p.key());
            std::sort(others.begin(), others.end());
            it->reported = QSet<QString>(others.begin(), others.end());
            const QStringList members = QStringList{account} + others;
            QList<uint32_t> uids;
            for (const QString &m : members)
                uids.append(uidForAccount(m));
            logInfo(QStringLiteral("signalling: joined channel %1 with %2 members").arg(name).arg(members.size()));
            out.add([a, name, members, uids] {
                a->onChannelJoined(std::optional<QString>(name));
                a->onChannelUserList(members, uids);
            });
        }
    }

    // --- calls ---------------------------------------------------------------------------------

    void shutdown()
    {
        std::shared_ptr<MqttConnection> c;
        QList<QString> clear;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++sessionGen;
            clear = cleanupTopics();
            c = takeConnection();
            endSession();
        }
        if (c) {
            for (const QString &topic : clear)
                c->publish(topic, QByteArray(), kQos, true);
            c->close();
        }
        worker.stop();
    }
};

// ------------------------------------------------------------------------------------------------

AgoraAPI *AgoraAPI::getInstanceWithoutMedia(const QString &appId)
{
    static std::mutex mutex;
    static QHash<QString, AgoraAPI *> instances;
    std::lock_guard<std::mutex> lock(mutex);
    AgoraAPI *&api = instances[appId];
    if (!api)
        api = new AgoraAPI(appId); // lives until the process ends
    return api;
}

AgoraAPI::AgoraAPI(const QString &appId) : m_session(std::make_shared<Session>(this, appId)) {}

AgoraAPI::~AgoraAPI()
{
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
    return m_session->brokerUrl.isEmpty() ? MqttConnection::defaultBrokerUrl() : m_session->brokerUrl;
}

void AgoraAPI::login2(const QString &appId, const QString &account, const QString &token, uint32_t uid,
                      const QString &deviceID, int retry_time_in_s, int retry_count)
{
    Q_UNUSED(uid);
    Q_UNUSED(deviceID);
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
        s.post([a = this] { a->onLoginFailed(kLoginInvalidArgument); });
        return;
    }
    s.account = account;
    s.token = token;
    s.nonce = newSessionToken();
    s.host = host;
    s.port = port;
    s.tls = tls;
    s.retryDelay = std::chrono::milliseconds(1000LL * std::clamp(retry_time_in_s, 1, 3600));
    s.retryCount = std::clamp(retry_count, 0, 1000);
    s.attemptsLeft = s.retryCount;
    s.phase = Session::Phase::Connecting;
    logInfo(QStringLiteral("signalling: logging in account %1 at %2:%3").arg(account, host).arg(port));
    const quint64 sg = s.sessionGen;
    Session *session = m_session.get();
    s.worker.post([session, sg] { session->connectAttempt(sg); });
}

void AgoraAPI::logout()
{
    Session &s = *m_session;
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.sessionGen;
    const QList<QString> clear = s.cleanupTopics();
    std::shared_ptr<MqttConnection> c = s.takeConnection();
    if (s.phase != Session::Phase::Idle)
        logInfo(QStringLiteral("signalling: account %1 logs out").arg(s.account));
    s.endSession();
    s.worker.post([c, clear, a = this] {
        if (c) {
            for (const QString &topic : clear)
                c->publish(topic, QByteArray(), kQos, true);
            c->close();
        }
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
    auto existing = s.channels.find(channelID);
    if (existing != s.channels.end() && existing->state == Session::Channel::State::Leaving)
        return fail(kChannelRefused);
    Session::Channel &channel = s.channels[channelID];
    channel.state = Session::Channel::State::Joining;
    channel.joinFailed = false;
    channel.joinMarker = ++s.markerSeq;
    const quint64 g = s.connGen;
    const quint64 marker = channel.joinMarker;
    Session *session = m_session.get();
    auto onRefused = [session, g, channelID, marker](int reason) {
        if (reason < 0x80)
            return;
        std::lock_guard<std::mutex> guard(session->mutex);
        auto it = session->channels.find(channelID);
        if (g == session->connGen && it != session->channels.end() && it->joinMarker == marker)
            it->joinFailed = true;
    };
    auto granted = [onRefused](int, const QList<int> &list) {
        for (int q : list)
            onRefused(q);
    };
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
        s.channels.erase(it);
        s.post([a = this, channelID] { a->onChannelLeaved(channelID, kChannelLeftByUser); });
        return;
    }
    it->state = Session::Channel::State::Leaving;
    Session *session = m_session.get();
    const quint64 g = s.connGen;
    s.conn->publish(s.topicOwnPresence(channelID), QByteArray(), kQos, true);
    const int mid = s.conn->unsubscribe({s.topicPresenceAll(channelID), s.topicChannel(channelID)},
                                        [session, g, channelID, a = this](int) {
                                            {
                                                std::lock_guard<std::mutex> guard(session->mutex);
                                                auto left = session->channels.find(channelID);
                                                if (g == session->connGen && left != session->channels.end()
                                                    && left->state == Session::Channel::State::Leaving)
                                                    session->channels.erase(left);
                                            }
                                            a->onChannelLeaved(channelID, kChannelLeftByUser);
                                        });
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
    const QByteArray payload = utf8View(msg);
    if (!isValidName(channelID) || payload.size() > kMaxMessageBytes)
        return fail(kSendInvalidArgument);
    if (s.phase != Session::Phase::Online || !s.conn)
        return fail(kSendNotLoggedIn);
    auto it = s.channels.constFind(channelID);
    if (it == s.channels.cend() || it->state != Session::Channel::State::Joined)
        return fail(kSendNotInChannel);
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
    if (!isValidName(account) || account.contains(u'~') || payload.size() > kMaxMessageBytes)
        return fail(kSendInvalidArgument);
    if (s.phase != Session::Phase::Online || !s.conn)
        return fail(kSendNotLoggedIn);
    const QString topic = QStringLiteral("peer/%1/from/%2").arg(account, s.account);
    publishWithReceipt(s, topic, payload, msgID);
}

void AgoraAPI::publishWithReceipt(Session &s, const QString &topic, const QByteArray &payload, const QString &msgID)
{
    const int mid = s.conn->publish(topic, payload, kQos, false, [a = this, msgID](int, int rc) {
        if (rc < 0x80)
            a->onMessageSendSuccess(std::optional<QString>(msgID));
        else
            a->onMessageSendError(std::optional<QString>(msgID),
                                  rc == MqttConnection::kConnectionLost ? kSendConnectionLost : kSendRefused);
    });
    if (mid <= 0)
        s.post([a = this, msgID] { a->onMessageSendError(std::optional<QString>(msgID), kSendConnectionLost); });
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
    if (c)
        c->abort();
}

uint32_t AgoraAPI::uidForAccount(const QString &account)
{
    bool ok = false;
    const qulonglong value = account.toULongLong(&ok, 10);
    return ok && value <= 0xFFFFFFFFull ? uint32_t(value) : 0;
}

bool AgoraAPI::isValidName(const QString &name)
{
    if (name.isEmpty() || name.toUtf8().size() > 128)
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'+' || c == u'#' || c.unicode() == 0)
            return false;
    return true;
}
