#include "platform/rtc/AgoraRtcMediaChannel.h"

#include "general/utils/logger/Log.h"
#include "platform/signalling/MqttConnection.h"

#include <QRandomGenerator>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace {

const QByteArray kPresent = QByteArrayLiteral("joined");
const QByteArray kDropped = QByteArrayLiteral("dropped");
constexpr int kNoLocal = 0x04;

std::optional<quint64> uidFromTopicLevel(const QString &level)
{
    if (level.isEmpty() || level.size() > 20)
        return std::nullopt;
    for (QChar c : level) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const quint64 uid = level.toULongLong(&ok);
    return ok ? std::optional<quint64>(uid) : std::nullopt;
}

} // namespace

class AgoraRtcMediaChannel::Private
{
public:
    AgoraRtcMediaChannel *q = nullptr;
    QString brokerUrl;
    QString channelName;
    quint64 uid = 0;
    QString username;
    QString password;
    int connectTimeoutMs = kConnectTimeoutMs;
    int keepAliveSeconds = kKeepAliveSeconds;
    QString clientId;
    MqttConnection connection;
    std::atomic<bool> closing{false};
    std::atomic<bool> refused{false};
    std::atomic<bool> accepted{false}; // the broker took the login
    std::function<void()> closed;      // main thread only
    // Orders the announcement against a leave on another thread: either the leave sees the
    // "joined" and clears it, or no "joined" goes.
    std::mutex presenceMutex;
    bool announced = false; // a "joined" was queued and not cleared since

    QString ownTopic() const { return presenceTopic(channelName, uid); }

    void connected(int reason)
    {
        if (reason != MqttConnection::kReasonSuccess) {
            refused = true;
            emit q->refused(reason);
            return;
        }
        accepted = true;
        // A leave came first: its DISCONNECT follows once its turn comes; announce nothing.
        if (closing)
            return;
        const QStringList filters{QStringLiteral("media/%1/+").arg(channelName),
                                  QStringLiteral("media/%1/+/to/%2").arg(channelName).arg(uid)};
        connection.subscribe(filters, 1, kNoLocal, [this](int, const QList<int> &granted) {
            for (int code : granted) {
                if (code >= 128) {
                    emit q->refused(code);
                    return;
                }
            }
            if (granted.size() != 2) {
                emit q->refused(MqttConnection::kReasonNotAuthorized);
                return;
            }
            announce();
        });
    }

    void announce()
    {
        std::lock_guard<std::mutex> lock(presenceMutex);
        if (closing)
            return;
        const int mid = connection.publish(ownTopic(), kPresent, 1, true, [this](int, int reason) {
            if (closing)
                return;
            if (reason >= 128) {
                emit q->refused(reason);
                return;
            }
            emit q->joined();
        });
        announced = mid >= 0;
    }

    // Puts the presence back while this member is in the channel; the others dropped it meanwhile.
    void announceAgain()
    {
        std::lock_guard<std::mutex> lock(presenceMutex);
        if (closing || !announced)
            return;
        logWarning(QStringLiteral("media channel %1: the presence of %2 was cleared by an older connection of its "
                                  "own; announcing it again")
                       .arg(channelName)
                       .arg(uid));
        const int mid = connection.publish(ownTopic(), kPresent, 1, true, [this](int, int reason) {
            if (closing)
                return;
            if (reason < 128) {
                emit q->announcedAgain();
            } else if (reason == MqttConnection::kConnectionLost) {
                logWarning(QStringLiteral("media channel %1: the connection ended before the broker took %2 back; "
                                          "its reconnect announces it")
                               .arg(channelName)
                               .arg(uid));
            } else {
                logWarning(QStringLiteral("media channel %1: the broker refused to take %2 back (reason %3); the "
                                          "others keep it gone")
                               .arg(channelName)
                               .arg(uid)
                               .arg(reason));
            }
        });
        if (mid < 0)
            logWarning(QStringLiteral("media channel %1: announcing %2 again could not be queued; if the connection "
                                      "is gone, its reconnect announces it")
                           .arg(channelName)
                           .arg(uid));
    }

    // Marks the channel as closing and clears the presence if a "joined" went out. True when the
    // clearing is on its way (`done` follows its answer); false when there was nothing to clear or
    // it could not be queued.
    bool retract(MqttConnection::PublishDone done)
    {
        std::lock_guard<std::mutex> lock(presenceMutex);
        closing = true;
        if (!std::exchange(announced, false))
            return false;
        return connection.publish(ownTopic(), QByteArray(), 1, true, std::move(done)) >= 0;
    }

    void message(const QString &topic, const QByteArray &payload, bool retained)
    {
        const QStringList levels = topic.split(QLatin1Char('/'));
        if (levels.size() == 5 && levels.at(0) == QLatin1String("media") && levels.at(1) == channelName
            && levels.at(3) == QLatin1String("to") && levels.at(4) == QString::number(uid)) {
            signal(levels.at(2), payload);
            return;
        }
        if (levels.size() != 3 || levels.at(0) != QLatin1String("media") || levels.at(1) != channelName)
            return;
        const std::optional<quint64> member = uidFromTopicLevel(levels.at(2));
        if (!member) {
            logWarning(QStringLiteral("media presence with a malformed member dropped: ") + topic);
            return;
        }
        if (*member == uid) {
            // An older connection of this member ended after this one announced itself: a will
            // ("dropped") the broker sends once it gives up on a connection lost unnoticed (a
            // network switch, then a new entry or a restart), or a leave's clearing. What the
            // broker kept when this one subscribed came before its own announcement.
            if (!retained && (payload.isEmpty() || payload == kDropped))
                announceAgain();
            return;
        }
        if (payload == kPresent)
            emit q->memberChanged(*member, true, false, retained);
        else if (payload.isEmpty() || payload == kDropped)
            emit q->memberChanged(*member, false, payload == kDropped, retained);
        else
            logWarning(QStringLiteral("media presence with an unknown state dropped: ") + topic);
    }

    void signal(const QString &fromLevel, const QByteArray &payload)
    {
        const std::optional<quint64> from = uidFromTopicLevel(fromLevel);
        if (!from || *from == uid) {
            logWarning(QStringLiteral("media signalling with a malformed sender dropped"));
            return;
        }
        if (payload.size() > kMaxSignalBytes) {
            logWarning(QStringLiteral("media signalling from %1 refused: %2 bytes, more than %3")
                           .arg(*from)
                           .arg(payload.size())
                           .arg(kMaxSignalBytes));
            return;
        }
        emit q->signalReceived(*from, payload);
    }

    void disconnected(int reason)
    {
        if (closing || refused)
            return;
        if (reason == MqttConnection::kTlsRefused)
            logError(QStringLiteral("media channel: TLS handshake with the broker refused (%1)")
                         .arg(connection.lastError()));
        if (accepted) {
            emit q->lost();
            return;
        }
        const QString why = connection.lastError();
        emit q->unreachable(why.isEmpty() ? QStringLiteral("no connection") : why);
    }
};

AgoraRtcMediaChannel::AgoraRtcMediaChannel(const QString &brokerUrl, const QString &channelName, quint64 uid,
                                           const QString &username, const QString &password, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    d->brokerUrl = brokerUrl;
    d->channelName = channelName;
    d->uid = uid;
    d->username = username;
    d->password = password;
    d->connection.onConnected = [p = d.get()](int reason) { p->connected(reason); };
    d->connection.onMessage = [p = d.get()](const QString &topic, const QByteArray &payload, bool retained) {
        p->message(topic, payload, retained);
    };
    d->connection.onDisconnected = [p = d.get()](int reason) { p->disconnected(reason); };
}

AgoraRtcMediaChannel::~AgoraRtcMediaChannel()
{
    closeNow(std::chrono::milliseconds(kCloseAckLimitMs));
}

bool AgoraRtcMediaChannel::isValidChannelName(const QString &channelName)
{
    if (channelName.isEmpty() || channelName.toUtf8().size() > 64)
        return false;
    for (QChar c : channelName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c.unicode() == 0)
            return false;
    }
    return true;
}

QString AgoraRtcMediaChannel::presenceTopic(const QString &channelName, quint64 uid)
{
    return QStringLiteral("media/%1/%2").arg(channelName).arg(uid);
}

QString AgoraRtcMediaChannel::signalTopic(const QString &channelName, quint64 from, quint64 to)
{
    return QStringLiteral("media/%1/%2/to/%3").arg(channelName).arg(from).arg(to);
}

bool AgoraRtcMediaChannel::sendSignal(quint64 to, const QByteArray &payload)
{
    if (payload.size() > kMaxSignalBytes)
        return false;
    return d->connection.publish(signalTopic(d->channelName, d->uid, to), payload, 1, false) >= 0;
}

void AgoraRtcMediaChannel::setConnectTimeout(int ms)
{
    d->connectTimeoutMs = ms;
}

void AgoraRtcMediaChannel::setClientId(const QString &clientId)
{
    d->clientId = clientId;
}

QString AgoraRtcMediaChannel::newClientId(quint64 uid)
{
    // Of its own, so that the member's signalling session under the same account is never taken
    // over by its media session.
    return QStringLiteral("media-%1-%2").arg(uid).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

void AgoraRtcMediaChannel::setKeepAlive(int seconds)
{
    d->keepAliveSeconds = seconds;
}

bool AgoraRtcMediaChannel::open(QString *error)
{
    MqttConnection::Options options;
    QString refused;
    if (!MqttConnection::parseBrokerUrl(d->brokerUrl, &options.host, &options.port, &options.tls, &refused)) {
        if (error)
            *error = QStringLiteral("unusable broker address: %1").arg(refused);
        return false;
    }
    options.clientId = d->clientId.isEmpty() ? newClientId(d->uid) : d->clientId;
    options.keepAliveSeconds = d->keepAliveSeconds;
    options.username = d->username;
    options.password = d->password;
    options.will = MqttConnection::Will{d->ownTopic(), kDropped, 1, true};
    options.connectTimeout = std::chrono::milliseconds(d->connectTimeoutMs);
    return d->connection.open(options, error);
}

void AgoraRtcMediaChannel::close(std::function<void()> done)
{
    d->closed = std::move(done);
    // Clear the presence first so that the others see a plain leave; then disconnect on this thread
    // (the connection may not be closed from its own callbacks). The acknowledgement comes on the
    // connection's thread, which wakes this one by name, carrying nothing. With no presence out
    // there is nothing to wait for: a connect under way is broken off at once.
    const bool clearing =
        d->retract([this](int, int) { QMetaObject::invokeMethod(this, "finishClose", Qt::QueuedConnection); });
    if (!clearing) {
        QMetaObject::invokeMethod(this, "finishClose", Qt::QueuedConnection);
        return;
    }
    // A broker that took the login and then went silent is not waited for any longer.
    QTimer::singleShot(kCloseAckLimitMs, this, &AgoraRtcMediaChannel::finishClose);
}

void AgoraRtcMediaChannel::closeNow(std::chrono::milliseconds ackLimit)
{
    d->closed = nullptr;
    d->retract({});
    d->connection.closeAfterAcks(ackLimit, false);
}

void AgoraRtcMediaChannel::finishClose()
{
    d->connection.close();
    if (std::function<void()> done = std::exchange(d->closed, nullptr))
        done();
}

void AgoraRtcMediaChannel::abortForTesting()
{
    d->connection.abort();
}
