#pragma once
// The signalling kit's test client: one kit and every event it raised, as text, in order; and a
// fixture with a real broker. Shared by the kit's broker tests.
#include "platform/signalling/AgoraAPI.h"
#include "platform/signalling/MqttConnection.h"

#include "support/MosquittoBroker.h"
#include "support/RawMqttClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

namespace signallingtest {

using testsupport::MosquittoBroker;
using testsupport::waitUntil;

inline constexpr int kWait = 20000;
inline const QString kAppId = QStringLiteral("0123456789abcdef0123456789abcdef");
inline const QString kTeacher = QStringLiteral("10001");
inline const QString kTeacherToken = QStringLiteral("sig-10001-sample");
inline const QString kStudent = QStringLiteral("20001");
inline const QString kStudentToken = QStringLiteral("sig-20001-sample");

inline QString text(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("<none>");
}

// One kit and every event it raised, as text, in order.
class Client
{
public:
    explicit Client(const QString &url) : api(std::make_unique<AgoraAPI>(kAppId))
    {
        api->setBrokerUrl(url);
        api->onLoginSuccess = [this](uint32_t uid, int) { add(QStringLiteral("loginSuccess %1").arg(uid)); };
        api->onLoginFailed = [this](int code) { add(QStringLiteral("loginFailed %1").arg(code)); };
        api->onLogout = [this](int code) { add(QStringLiteral("logout %1").arg(code)); };
        api->onChannelJoined = [this](std::optional<QString> c) { add("joined " + text(c)); };
        api->onChannelJoinFailed = [this](QString c, int code) {
            add(QStringLiteral("joinFailed %1 %2").arg(c).arg(code));
        };
        api->onChannelLeaved = [this](QString c, int code) { add(QStringLiteral("leaved %1 %2").arg(c).arg(code)); };
        api->onChannelUserJoined = [this](std::optional<QString> a, uint32_t uid) {
            add(QStringLiteral("userJoined %1 %2").arg(text(a)).arg(uid));
        };
        api->onChannelUserLeaved = [this](std::optional<QString> a, uint32_t uid) {
            add(QStringLiteral("userLeaved %1 %2").arg(text(a)).arg(uid));
        };
        api->onChannelUserList = [this](QStringList accounts, QList<uint32_t> uids) {
            QStringList u;
            for (uint32_t id : uids)
                u.append(QString::number(id));
            add("userList " + accounts.join(u',') + " / " + u.join(u','));
        };
        api->onMessageSendSuccess = [this](std::optional<QString> id) { add("sendOk " + text(id)); };
        api->onMessageSendError = [this](std::optional<QString> id, int code) {
            add(QStringLiteral("sendError %1 %2").arg(text(id)).arg(code));
        };
        api->onMessageChannelReceive = [this](QString c, std::optional<QString> from, uint32_t uid,
                                              std::optional<QString> msg) {
            add(QStringLiteral("channelMessage %1 %2 %3 %4").arg(c, text(from)).arg(uid).arg(text(msg)));
        };
        api->onMessageInstantReceive = [this](std::optional<QString> from, uint32_t uid, std::optional<QString> msg) {
            add(QStringLiteral("instantMessage %1 %2 %3").arg(text(from)).arg(uid).arg(text(msg)));
        };
    }

    // The kit raises events on its own threads until it is gone, and they land in the members
    // below: end it first, or a late event (say, another member leaving) writes into a freed list.
    ~Client() { api.reset(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    void add(const QString &event)
    {
        std::lock_guard lock(m_mutex);
        m_events.append(event);
        if (QThread::currentThread() == m_mainThread)
            m_onMainThread = true;
    }
    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return QStringList(m_events.cbegin(), m_events.cend()); // never sharing the storage the kit's thread grows
    }
    bool has(const QString &event) const { return events().contains(event); }
    bool waitFor(const QString &event) const
    {
        return waitUntil([&] { return has(event); }, kWait);
    }
    // Events whose text starts with `prefix`.
    QStringList matching(const QString &prefix) const
    {
        return events().filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
    }
    bool raisedOnMainThread() const
    {
        std::lock_guard lock(m_mutex);
        return m_onMainThread;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

    void login(const QString &account, const QString &token, int retrySeconds = 1, int retryCount = 0)
    {
        api->login2(kAppId, account, token, 0, QString(), retrySeconds, retryCount);
    }

    std::unique_ptr<AgoraAPI> api;

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
    QThread *m_mainThread = QThread::currentThread();
    bool m_onMainThread = false;
};

#define EXPECT_EVENT(client, event) EXPECT_TRUE((client).waitFor(event)) << (client).events().join(u'\n').toStdString()
#define ASSERT_EVENT(client, event) ASSERT_TRUE((client).waitFor(event)) << (client).events().join(u'\n').toStdString()

class AgoraAPITest : public ::testing::Test
{
protected:
    void SetUp() override { PEMVO_START_BROKER(broker); }

    std::unique_ptr<Client> client() { return std::make_unique<Client>(broker.url()); }

    // A client logged in and in `channel`.
    std::unique_ptr<Client> inChannel(const QString &account, const QString &token, const QString &channel)
    {
        auto c = client();
        c->login(account, token);
        EXPECT_EVENT(*c, QStringLiteral("loginSuccess %1").arg(account));
        c->api->channelJoin(channel);
        EXPECT_EVENT(*c, "joined " + channel);
        return c;
    }

    MosquittoBroker broker;
};

// Opens `c` as a bare MQTT client of `account` (a sample account: its token is
// "sig-<account>-sample") and waits until the broker has accepted it.
inline ::testing::AssertionResult connectRaw(MqttConnection &c, const MosquittoBroker &broker, const QString &clientId,
                                             const QString &account)
{
    return testsupport::connectRaw(c, broker, clientId, account, QStringLiteral("sig-%1-sample").arg(account));
}

} // namespace signallingtest
