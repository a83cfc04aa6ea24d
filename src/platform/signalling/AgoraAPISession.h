#pragma once
// The signalling kit's session: the state one login builds up, guarded by one mutex, and the tasks
// of the helper thread and the handlers of the network thread that move it on. Private to the kit.

#include "platform/signalling/AgoraAPI.h"
#include "platform/signalling/MqttConnection.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace signallingdetail {

using Clock = std::chrono::steady_clock;

inline constexpr int kQos = 1;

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

// Hashes of the channel and peer messages received in the last two minutes, by sender and whole
// text: a QoS 1 message the broker delivers twice (a resumed session) is recognised and dropped.
// Every message of this system carries a sequence number, so two equal ones are one message.
class RecentMessages
{
public:
    static constexpr std::chrono::seconds kWindow{120};
    static constexpr size_t kMaxEntries = 100000;

    // True when the same sender sent the same text within the window; else remembers it.
    bool seen(const QString &sender, const QByteArray &payload, Clock::time_point now = Clock::now())
    {
        while (!m_order.empty() && (m_order.front().first + kWindow < now || m_order.size() > kMaxEntries)) {
            const auto found = m_hashes.find(m_order.front().second);
            if (found != m_hashes.end() && --found->second == 0)
                m_hashes.erase(found);
            m_order.pop_front();
        }
        const size_t h = std::hash<std::string_view>()(std::string_view(payload.constData(), size_t(payload.size())))
                         ^ (qHash(sender) * 0x9E3779B97F4A7C15ull);
        if (m_hashes.contains(h))
            return true;
        ++m_hashes[h];
        m_order.emplace_back(now, h);
        return false;
    }
    void clear()
    {
        m_order.clear();
        m_hashes.clear();
    }

private:
    std::deque<std::pair<Clock::time_point, size_t>> m_order;
    std::unordered_map<size_t, int> m_hashes;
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

} // namespace signallingdetail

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
    // The MQTT client id of this kit's account, kept across reconnects and logins until a logout,
    // so that the broker resumes the session and hands over what was sent meanwhile.
    QString clientId;
    QString clientAccount;
    std::chrono::milliseconds setupTimeout{15000};
    // Channels joined in the broker's session and not left: it keeps their subscriptions across
    // reconnects and logins, and what arrives for them is the class's, joined again or not yet.
    QSet<QString> keptChannels;
    signallingdetail::RecentMessages recent;
    int repeatsDropped = 0;
    signallingdetail::Clock::time_point lastRepeatLine{};
    QString host;
    int port = 0;
    bool tls = false;
    std::chrono::milliseconds retryDelay{10000};
    std::chrono::milliseconds retryDelayForTesting{0}; // 0: as login2 asks
    int retryCount = 3;
    int attemptsLeft = 0;
    std::shared_ptr<MqttConnection> conn;
    bool baseSubscribeFailed = false;
    quint64 markerSeq = 0;
    QMap<QString, Channel> channels;
    QHash<QString, QString> live;    // account -> current session token
    QHash<QString, QString> gone;    // account -> token of a broken session
    QHash<QString, QString> ownPres; // channel -> this account's retained presence
    signallingdetail::Worker worker;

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

    // Topics this session's connection subscribes to: the account's own and those of its channels.
    QStringList baseTopics() const
    {
        return {QStringLiteral("live/+"), QStringLiteral("gone/+"), topicSync(), QStringLiteral("pres/+/") + account};
    }
    QStringList noLocalTopics() const { return {QStringLiteral("peer/%1/from/+").arg(account)}; }
    QStringList subscribedTopics() const
    {
        QStringList topics = baseTopics() + noLocalTopics();
        for (auto it = channels.cbegin(); it != channels.cend(); ++it)
            topics << topicPresenceAll(it.key()) << topicChannel(it.key());
        return topics;
    }

    // How long a closing connection waits for the broker's answers before it sends DISCONNECT.
    static constexpr std::chrono::seconds kCloseAckLimit{3};

    // Closes a connection gracefully on the helper thread. `unsubscribe` (a logout) also stops
    // the broker's deliveries and ends the broker's session; without it the session stays for
    // its expiry, collecting what the class sends.
    void tearDown(std::shared_ptr<MqttConnection> c, QList<QString> clear = {}, QStringList unsubscribe = {})
    {
        if (!c)
            return;
        worker.post([c, clear, unsubscribe] { closeConnection(*c, clear, unsubscribe); });
    }
    static void closeConnection(MqttConnection &c, const QList<QString> &clear, const QStringList &unsubscribe)
    {
        if (!c.isConnected()) {
            c.close(); // nothing was set up that the broker could answer
            return;
        }
        if (!unsubscribe.isEmpty())
            c.unsubscribe(unsubscribe);
        for (const QString &topic : clear)
            c.publish(topic, QByteArray(), signallingdetail::kQos, true);
        c.closeAfterAcks(kCloseAckLimit, !unsubscribe.isEmpty());
    }

    // The client id for `forAccount`: the kept one, or a new one for another account.
    QString clientIdFor(const QString &forAccount, const QString &fresh)
    {
        if (clientId.isEmpty() || clientAccount != forAccount) {
            clientId = forAccount + u'~' + fresh;
            clientAccount = forAccount;
            keptChannels.clear();
            recent.clear();
        }
        return clientId;
    }
    // A logout ends the classroom: the next login starts a new broker session.
    void forgetClient()
    {
        clientId.clear();
        clientAccount.clear();
        keptChannels.clear();
        recent.clear();
    }

    void post(std::function<void()> event) { worker.post(std::move(event)); }

    void publishMarker(const QString &kind)
    {
        if (conn)
            conn->publish(topicSync(), (nonce + u' ' + kind).toUtf8(), signallingdetail::kQos, false);
    }

    void recompute(const QString &channelName, Channel &channel, const QString &who, signallingdetail::Pending &out);
    void recomputeAccount(const QString &who, signallingdetail::Pending &out);
    void attemptFailed(signallingdetail::Pending &out);
    void setUpTimedOut(signallingdetail::Pending &out);
    void handshakeRefused(const QString &reason, signallingdetail::Pending &out);

    // --- worker tasks -----------------------------------------------------------------------

    void connectAttempt(quint64 sg);

    // --- network thread -----------------------------------------------------------------------

    void handleConnected(quint64 g, int rc);
    void handleDisconnected(quint64 g, int reason);
    void handleMessage(quint64 g, const QString &topic, const QByteArray &payload, bool retained);
    void kicked(signallingdetail::Pending &out);
    void noteRepeat(const QString &sender);
    void handleMarker(const QString &marker, signallingdetail::Pending &out);

    // --- calls ---------------------------------------------------------------------------------

    void shutdown();
};
