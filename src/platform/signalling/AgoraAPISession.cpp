// The signalling kit's session: connection attempts on the helper thread, and the connection's
// events on the network thread.
#include "platform/signalling/AgoraAPISession.h"

#include "general/utils/logger/Log.h"

#include <QStringList>

#include <mqtt_protocol.h>

#include <algorithm>

using signallingdetail::Clock;
using signallingdetail::kQos;
using signallingdetail::Pending;

namespace {

// How long the broker keeps a session whose connection broke, with what the class sent meanwhile.
constexpr int kSessionExpirySeconds = 120;

// A retained value as the broker holds it: an empty one means it was cleared.
void keepRetained(QHash<QString, QString> &values, const QString &who, const QByteArray &payload)
{
    const QString value = QString::fromUtf8(payload);
    if (value.isEmpty())
        values.remove(who);
    else
        values.insert(who, value);
}

} // namespace

void AgoraAPI::Session::recompute(const QString &channelName, Channel &channel, const QString &who, Pending &out)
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

void AgoraAPI::Session::recomputeAccount(const QString &who, Pending &out)
{
    for (auto it = channels.begin(); it != channels.end(); ++it)
        recompute(it.key(), it.value(), who, out);
}

// Connection attempt failed before the session was (re)established.
void AgoraAPI::Session::attemptFailed(Pending &out)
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
    logWarning(QStringLiteral("signalling: no connection to %1:%2 for account %3").arg(host).arg(port).arg(account));
    endSession();
    if (wasOnline)
        out.add([a] { a->onLogout(kLogoutConnectionLost); });
    else
        out.add([a] { a->onLoginFailed(kLoginUnreachable); });
}

// The broker's certificate failed its check, or the server refused the handshake with an alert: no
// retry (it would be refused again) and never a fall-back to plain MQTT. A connection that merely
// ended during the handshake is an unreachable broker, and is retried as such.
void AgoraAPI::Session::handshakeRefused(const QString &reason, Pending &out)
{
    AgoraAPI *a = api;
    const bool wasOnline = everOnline;
    const int code = wasOnline ? kLogoutConnectionLost : kLoginFailed;
    logError(QStringLiteral("signalling: %1 of account %2 failed with code %3: TLS handshake with %4:%5 refused (%6)")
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

void AgoraAPI::Session::connectAttempt(quint64 sg)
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
        options.clientId = clientIdFor(account, nonce);
        options.cleanStart = false;
        options.sessionExpirySeconds = kSessionExpirySeconds;
        options.connectTimeout = setupTimeout;
        options.username = account;
        options.password = token;
        options.will = MqttConnection::Will{topicGone(), nonce.toUtf8(), kQos, true};
        baseSubscribeFailed = false;
        conn = c;
    }
    // Returns at once: the look-up, the connect and a TLS handshake run on the connection's own
    // thread, and what they find comes back through handleConnected or handleDisconnected. So this
    // thread is free for a logout, the next login and the set-up limit below.
    QString error;
    const bool opened = c->open(options, &error);
    std::lock_guard<std::mutex> lock(mutex);
    if (g != connGen)
        return; // logged out or in again meanwhile; that path closes `c`
    if (!opened) {
        logWarning(QStringLiteral("signalling: cannot reach %1:%2: %3").arg(host).arg(port).arg(error));
        attemptFailed(out);
        return;
    }
    worker.post(
        [this, g] {
            Pending late;
            std::lock_guard<std::mutex> guard(mutex);
            if (g == connGen && phase != Phase::Online)
                setUpTimedOut(late);
        },
        setupTimeout);
}

// The set-up limit passed (the connection's own, or the session's with the restore).
void AgoraAPI::Session::setUpTimedOut(Pending &out)
{
    const QString reason = conn ? conn->lastError() : QString();
    logWarning(QStringLiteral("signalling: session set-up timed out%1")
                   .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    // A broker that takes the connection and never answers would hold a first login for every
    // retry: it fails now, and the caller decides whether to log in again.
    if (!everOnline)
        attemptsLeft = 0;
    attemptFailed(out);
}

// --- network thread -----------------------------------------------------------------------

void AgoraAPI::Session::handleConnected(quint64 g, int rc)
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
    QStringList plain = baseTopics();
    QStringList noLocal = noLocalTopics();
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

void AgoraAPI::Session::handleDisconnected(quint64 g, int reason)
{
    Pending out;
    std::lock_guard<std::mutex> lock(mutex);
    if (g != connGen)
        return;
    if (reason == MqttConnection::kTlsRefused) {
        handshakeRefused(conn ? conn->lastError() : QString(), out);
        return;
    }
    if (reason == MqttConnection::kNoAnswer && phase != Phase::Online) {
        setUpTimedOut(out);
        return;
    }
    if (phase == Phase::Connecting || phase == Phase::Reconnecting) {
        // The broker could not be reached.
        logWarning(QStringLiteral("signalling: cannot reach %1:%2: %3")
                       .arg(host)
                       .arg(port)
                       .arg(conn ? conn->lastError() : QString()));
        attemptFailed(out);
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

void AgoraAPI::Session::handleMessage(quint64 g, const QString &topic, const QByteArray &payload, bool retained)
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
        // Right after a connection comes what the broker kept for this session while it was away,
        // also for a channel a new login has not joined again yet.
        const bool member = it != channels.end() && it->state == Channel::State::Joined;
        if (retained || !(member || keptChannels.contains(channelName)) || !isValidName(sender))
            return;
        if (recent.seen(sender, payload)) {
            noteRepeat(sender);
            return;
        }
        const QString text = QString::fromUtf8(payload);
        const uint32_t uid = uidForAccount(sender);
        out.add([a, channelName, sender, uid, text] { a->onMessageChannelReceive(channelName, sender, uid, text); });
    } else if (kind == QLatin1String("peer") && parts.size() == 4 && parts[1] == account
               && parts[2] == QLatin1String("from")) {
        const QString sender = parts[3];
        if (retained || !isValidName(sender))
            return;
        if (recent.seen(sender, payload)) {
            noteRepeat(sender);
            return;
        }
        const QString text = QString::fromUtf8(payload);
        const uint32_t uid = uidForAccount(sender);
        out.add([a, sender, uid, text] { a->onMessageInstantReceive(sender, uid, text); });
    } else if (kind == QLatin1String("live") && parts.size() == 2 && isValidName(parts[1])) {
        const QString who = parts[1];
        keepRetained(live, who, payload);
        if (who == account && phase == Phase::Online && takenOver()) {
            kicked(out);
            return;
        }
        recomputeAccount(who, out);
    } else if (kind == QLatin1String("gone") && parts.size() == 2 && isValidName(parts[1])) {
        const QString who = parts[1];
        keepRetained(gone, who, payload);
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

// One line a second at most, however many repeats a member sends.
void AgoraAPI::Session::noteRepeat(const QString &sender)
{
    ++repeatsDropped;
    const Clock::time_point now = Clock::now();
    if (now - lastRepeatLine < std::chrono::seconds(1))
        return;
    logInfo(
        QStringLiteral("signalling: dropped %1 repeated messages (the last of %2)").arg(repeatsDropped).arg(sender));
    repeatsDropped = 0;
    lastRepeatLine = now;
}

void AgoraAPI::Session::kicked(Pending &out)
{
    logWarning(QStringLiteral("signalling: account %1 logged in elsewhere").arg(account));
    // The newer session owns the account's topics now: leave them as they are.
    tearDown(takeConnection());
    endSession();
    AgoraAPI *a = api;
    out.add([a] { a->onLogout(kLogoutKicked); });
}

void AgoraAPI::Session::handleMarker(const QString &marker, Pending &out)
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
        keptChannels.insert(name);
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

void AgoraAPI::Session::shutdown()
{
    std::shared_ptr<MqttConnection> c;
    QList<QString> clear;
    QStringList topics;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++sessionGen;
        clear = cleanupTopics();
        topics = subscribedTopics();
        c = takeConnection();
        endSession();
        forgetClient();
    }
    // Tasks already queued (a logout's close among them) run first.
    worker.stop();
    if (c)
        closeConnection(*c, clear, topics);
}
