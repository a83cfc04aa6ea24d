#include "platform/rtc/AgoraRtcMediaChannel.h"

#include "general/utils/logger/Log.h"
#include "platform/signalling/MqttConnection.h"

#include <QPointer>
#include <QRandomGenerator>

#include <atomic>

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
    MqttConnection connection;
    std::atomic<bool> closing{false};
    std::atomic<bool> refused{false};
    std::atomic<bool> accepted{false}; // the broker took the login
    std::function<void()> closed;      // main thread only

    QString ownTopic() const { return presenceTopic(channelName, uid); }

    void connected(int reason)
    {
        if (reason != MqttConnection::kReasonSuccess) {
            refused = true;
            emit q->refused(reason);
            return;
        }
        accepted = true;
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
            connection.publish(ownTopic(), kPresent, 1, true, [this](int, int reason) {
                if (reason >= 128) {
                    emit q->refused(reason);
                    return;
                }
                emit q->joined();
            });
        });
    }

    void message(const QString &topic, const QByteArray &payload)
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
        if (*member == uid)
            return;
        if (payload == kPresent)
            emit q->memberChanged(*member, true, false);
        else if (payload.isEmpty() || payload == kDropped)
            emit q->memberChanged(*member, false, payload == kDropped);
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
    d->connection.onMessage = [p = d.get()](const QString &topic, const QByteArray &payload, bool) {
        p->message(topic, payload);
    };
    d->connection.onDisconnected = [p = d.get()](int reason) { p->disconnected(reason); };
}

AgoraRtcMediaChannel::~AgoraRtcMediaChannel()
{
    d->closing = true;
    d->connection.close();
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

bool AgoraRtcMediaChannel::open(QString *error)
{
    MqttConnection::Options options;
    QString refused;
    if (!MqttConnection::parseBrokerUrl(d->brokerUrl, &options.host, &options.port, &options.tls, &refused)) {
        if (error)
            *error = QStringLiteral("unusable broker address: %1").arg(refused);
        return false;
    }
    // A client id of its own, so that the member's signalling session under the same account is
    // never taken over by its media session.
    options.clientId =
        QStringLiteral("media-%1-%2").arg(d->uid).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    options.username = d->username;
    options.password = d->password;
    options.will = MqttConnection::Will{d->ownTopic(), kDropped, 1, true};
    options.connectTimeout = std::chrono::milliseconds(d->connectTimeoutMs);
    return d->connection.open(options, error);
}

void AgoraRtcMediaChannel::close(std::function<void()> done)
{
    d->closing = true;
    d->closed = std::move(done);
    // Without a login there is no presence to clear, and a broker that swallows packets would
    // hold the leave until the connect's time limit.
    if (!d->connection.isConnected()) {
        QMetaObject::invokeMethod(this, "finishClose", Qt::QueuedConnection);
        return;
    }
    // Clear the presence first so that the others see a plain leave; then disconnect on this thread
    // (the connection may not be closed from its own callbacks). The acknowledgement comes on the
    // connection's thread, which wakes this one by name, carrying nothing.
    const int mid = d->connection.publish(d->ownTopic(), QByteArray(), 1, true, [this](int, int) {
        QMetaObject::invokeMethod(this, "finishClose", Qt::QueuedConnection);
    });
    if (mid < 0)
        QMetaObject::invokeMethod(this, "finishClose", Qt::QueuedConnection);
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
