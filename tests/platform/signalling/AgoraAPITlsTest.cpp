// The signalling kit over TLS against a real mosquitto serving a certificate of a CA made by the
// test: with that CA configured two kits log in and talk; a certificate the kit cannot trust
// fails the login at once with the failed check and the login failure code in the log, and a
// plain address off this machine is refused before any connection is tried.
#include "platform/signalling/AgoraAPI.h"

#include "support/LogCapture.h"
#include "support/MosquittoBroker.h"
#include "support/TcpProxy.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>

#include <memory>
#include <mutex>

namespace {

using testsupport::MosquittoBroker;
using testsupport::TestCertificates;
using testsupport::TlsBroker;
using testsupport::waitUntil;

constexpr int kWait = 20000;
const QString kAppId = QStringLiteral("0123456789abcdef0123456789abcdef");

// A kit and the events it raised, as text.
class Kit
{
public:
    explicit Kit(const QString &url) : api(std::make_unique<AgoraAPI>(kAppId))
    {
        api->setBrokerUrl(url);
        api->onLoginSuccess = [this](uint32_t uid, int) { add(QStringLiteral("loginSuccess %1").arg(uid)); };
        api->onLoginFailed = [this](int code) { add(QStringLiteral("loginFailed %1").arg(code)); };
        api->onLogout = [this](int code) { add(QStringLiteral("logout %1").arg(code)); };
        api->onChannelJoined = [this](std::optional<QString> c) { add("joined " + c.value_or(QString())); };
        api->onMessageChannelReceive = [this](QString, std::optional<QString> from, uint32_t,
                                              std::optional<QString> msg) {
            add("message " + from.value_or(QString()) + u' ' + msg.value_or(QString()));
        };
    }
    ~Kit() { api.reset(); } // its threads write into m_events until it is gone

    void add(const QString &event)
    {
        std::lock_guard lock(m_mutex);
        m_events.append(event);
    }
    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return QStringList(m_events.cbegin(), m_events.cend()); // never sharing the storage the kit's thread grows
    }
    bool waitFor(const QString &event) const
    {
        return waitUntil([&] { return events().contains(event); }, kWait);
    }

    std::unique_ptr<AgoraAPI> api;

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
};

// Sets an environment variable for one test.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnvironment() { qunsetenv(m_name); }

private:
    const char *m_name;
};

} // namespace

TEST(AgoraAPITls, KitsLogInWithTheConfiguredCaAndTalk)
{
    PEMVO_SKIP_WITHOUT_TLS_TOOLS();
    TlsBroker tls;
    QString why;
    ASSERT_TRUE(tls.start(&why)) << why.toStdString();
    const ScopedEnvironment ca("PEMVO_BROKER_CA_FILE", tls.certs.caFile().toUtf8());

    Kit teacher(tls.broker.url()), student(tls.broker.url());
    teacher.api->login2(kAppId, "10001", "sig-10001-sample", 0, {}, 1, 0);
    student.api->login2(kAppId, "20001", "sig-20001-sample", 0, {}, 1, 0);
    ASSERT_TRUE(teacher.waitFor("loginSuccess 10001")) << teacher.events().join(u'\n').toStdString();
    ASSERT_TRUE(student.waitFor("loginSuccess 20001"));
    teacher.api->channelJoin("class-1");
    student.api->channelJoin("class-1");
    ASSERT_TRUE(teacher.waitFor("joined class-1"));
    ASSERT_TRUE(student.waitFor("joined class-1"));
    teacher.api->messageChannelSend("class-1", "over tls", "t1");
    student.api->messageChannelSend("class-1", "over tls too", "s1");
    EXPECT_TRUE(student.waitFor("message 10001 over tls"));
    EXPECT_TRUE(teacher.waitFor("message 20001 over tls too"));
}

TEST(AgoraAPITls, AnUntrustedCertificateFailsTheLoginWithItsReasonAndWithoutTheToken)
{
    PEMVO_SKIP_WITHOUT_TLS_TOOLS();
    TlsBroker tls;
    QString why;
    ASSERT_TRUE(tls.start(&why)) << why.toStdString();
    LogCapture log;

    // No CA configured: the test CA is not among the system's. Retries would not help and are
    // not made: the first refusal ends the login.
    Kit teacher(tls.broker.url());
    teacher.api->login2(kAppId, "10001", "sig-10001-sample", 0, {}, 1, 5);
    ASSERT_TRUE(teacher.waitFor(QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginFailed)))
        << teacher.events().join(u'\n').toStdString();
    EXPECT_EQ(teacher.events().size(), 1);

    const QString text = log.text();
    const QString line = QStringLiteral("signalling: login of account 10001 failed with code %1: TLS handshake with "
                                        "127.0.0.1:%2 refused (")
                             .arg(AgoraAPI::kLoginFailed)
                             .arg(tls.broker.port());
    EXPECT_TRUE(text.contains(line)) << text.toStdString();
    EXPECT_TRUE(text.contains("unable to get local issuer certificate")) << text.toStdString();
    EXPECT_FALSE(text.contains("sig-10001-sample"));
    // Nothing was sent: the broker never saw the account's CONNECT.
    EXPECT_FALSE(tls.broker.log().contains("u'10001'")) << tls.broker.log().toStdString();
}

// An endpoint that takes the connection and ends it before the TLS handshake is through (a load
// balancer before a restarting broker, a broker at its connection limit) is a broker out of reach:
// tried as many times as the retry count says, and the login ends as unreachable, or the session
// as a lost connection. It is no refused certificate.
TEST(AgoraAPITls, AnEndpointThatEndsTheHandshakeIsRetriedAsAnUnreachableBroker)
{
    PEMVO_SKIP_WITHOUT_TLS_TOOLS();
    TlsBroker tls;
    QString why;
    ASSERT_TRUE(tls.start(&why)) << why.toStdString();
    const ScopedEnvironment ca("PEMVO_BROKER_CA_FILE", tls.certs.caFile().toUtf8());
    using Mode = testsupport::TcpProxy::Mode;
    struct Case
    {
        const char *name;
        Mode mode;
    };
    const Case cases[] = {
        {"reads the hello and closes", Mode::Close},
        {"resets at once", Mode::Refuse},
    };
    const QString refusal = QStringLiteral("TLS handshake with");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::TcpProxy endpoint(tls.broker.port());
        ASSERT_TRUE(endpoint.start(&why)) << why.toStdString();
        const QString url = QStringLiteral("mqtts://127.0.0.1:%1").arg(endpoint.port());
        LogCapture log;

        // A first login: one try and its three retries.
        {
            endpoint.setMode(k.mode);
            Kit teacher(url);
            teacher.api->setRetryIntervalForTesting(std::chrono::milliseconds(50));
            teacher.api->login2(kAppId, "10001", "sig-10001-sample", 0, {}, 1, 3);
            ASSERT_TRUE(teacher.waitFor(QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginUnreachable)))
                << teacher.events().join(u'\n').toStdString() << log.text().toStdString();
            EXPECT_EQ(teacher.events().size(), 1);
            EXPECT_EQ(endpoint.accepted(), 4);
        }
        // An online session whose endpoint then ends every new connection: five retries, then the
        // session is lost.
        {
            endpoint.setMode(Mode::Relay);
            Kit teacher(url);
            teacher.api->setRetryIntervalForTesting(std::chrono::milliseconds(50));
            teacher.api->login2(kAppId, "10001", "sig-10001-sample", 0, {}, 1, 5);
            ASSERT_TRUE(teacher.waitFor("loginSuccess 10001")) << teacher.events().join(u'\n').toStdString();
            const int before = endpoint.accepted();
            endpoint.setMode(k.mode);
            endpoint.cut();
            ASSERT_TRUE(teacher.waitFor(QStringLiteral("logout %1").arg(AgoraAPI::kLogoutConnectionLost)))
                << teacher.events().join(u'\n').toStdString() << log.text().toStdString();
            EXPECT_EQ(endpoint.accepted() - before, 5);
        }
        const QString text = log.text();
        EXPECT_FALSE(text.contains(refusal)) << text.toStdString();
        EXPECT_TRUE(text.contains("the connection ended before the TLS handshake did")) << text.toStdString();
    }
}

// A broker that requires a client certificate refuses the kit, which brings none, with a fatal
// alert (under TLS 1.3 after the kit's side of the handshake is through): the login fails at once,
// as for a certificate the kit does not trust, however many retries it was given.
TEST(AgoraAPITls, ABrokerThatRequiresAClientCertificateFailsTheLoginAtOnce)
{
    PEMVO_SKIP_WITHOUT_TLS_TOOLS();
    TlsBroker tls;
    QString why;
    ASSERT_TRUE(tls.start(&why, true)) << why.toStdString();
    const ScopedEnvironment ca("PEMVO_BROKER_CA_FILE", tls.certs.caFile().toUtf8());
    // With a network's round trip between the two (MqttTls' test of the same says why).
    testsupport::TcpProxy endpoint(tls.broker.port());
    endpoint.setLatency(std::chrono::milliseconds(testsupport::scaledMs(20)));
    ASSERT_TRUE(endpoint.start(&why)) << why.toStdString();
    LogCapture log;

    Kit teacher(QStringLiteral("mqtts://127.0.0.1:%1").arg(endpoint.port()));
    teacher.api->setRetryIntervalForTesting(std::chrono::milliseconds(50));
    teacher.api->login2(kAppId, "10001", "sig-10001-sample", 0, {}, 1, 3);
    ASSERT_TRUE(teacher.waitFor(QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginFailed)))
        << teacher.events().join(u'\n').toStdString() << log.text().toStdString();
    const QString text = log.text();
    EXPECT_EQ(teacher.events().size(), 1);
    EXPECT_EQ(endpoint.accepted(), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("alert certificate required")) << text.toStdString();
    EXPECT_FALSE(text.contains("sig-10001-sample"));
}

TEST(AgoraAPITls, APlainAddressOffThisMachineIsRefusedBeforeAnyConnection)
{
    // A listener on one of this machine's own non-loopback addresses (if it has one) shows that
    // no connection is even tried; the other rows name addresses nothing may answer.
    QTcpServer listener;
    QString outside = QStringLiteral("192.0.2.1:1883");
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()
            && listener.listen(address, 0)) {
            outside = QStringLiteral("%1:%2").arg(address.toString()).arg(listener.serverPort());
            break;
        }
    }
    const QString urls[] = {
        "mqtt://" + outside,
        "tcp://" + outside,
        outside,
        QStringLiteral("mqtt://broker.example.com:1883"),
        QStringLiteral("mqtts://10001:sig-10001-sample@broker.example.com"),
        QStringLiteral("mqtts://broker.example.com:8883/lesson"),
        QStringLiteral("mqtts://broker.example.com:8883?token=x"),
    };
    LogCapture log;
    for (const QString &url : urls) {
        SCOPED_TRACE(url.toStdString());
        Kit teacher(url);
        teacher.api->login2(kAppId, "10001", "sig-10001-sample", 0, {}, 1, 0);
        EXPECT_TRUE(teacher.waitFor(QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginInvalidArgument)));
    }
    const QString text = log.text();
    EXPECT_FALSE(text.contains("logging in account")) << text.toStdString();
    EXPECT_FALSE(text.contains("sig-10001-sample")) << text.toStdString();
    EXPECT_FALSE(listener.hasPendingConnections());
    EXPECT_FALSE(listener.waitForNewConnection(100));
}
