// MqttConnection over TLS against a real mosquitto (the project's settings and ACL) serving a
// certificate from a throw-away CA made by the test: the right CA connects and carries messages
// both ways; an unknown CA, another host name and an expired certificate are each refused with
// the failed check named, before anything reaches the broker; a broker that requires a client
// certificate refuses the connection.
#include "platform/signalling/MqttConnection.h"

#include "support/MosquittoBroker.h"
#include "support/TcpProxy.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using testsupport::MosquittoBroker;
using testsupport::TestCertificates;
using testsupport::TlsBroker;
using testsupport::waitUntil;

constexpr int kWait = 15000;

struct Recorder
{
    std::mutex mutex;
    QList<int> connacks;
    QList<int> disconnects;
    QStringList messages;
    void attach(MqttConnection &c)
    {
        c.onConnected = [this](int rc) {
            std::lock_guard l(mutex);
            connacks.append(rc);
        };
        c.onDisconnected = [this](int reason) {
            std::lock_guard l(mutex);
            disconnects.append(reason);
        };
        c.onMessage = [this](const QString &topic, const QByteArray &payload, bool) {
            std::lock_guard l(mutex);
            messages.append(topic + u' ' + QString::fromUtf8(payload));
        };
    }
    bool connected()
    {
        std::lock_guard l(mutex);
        return connacks.contains(0);
    }
    QList<int> ended()
    {
        std::lock_guard l(mutex);
        return QList<int>(disconnects.cbegin(), disconnects.cend()); // never sharing the network thread's storage
    }
    bool received(const QString &text)
    {
        std::lock_guard l(mutex);
        return messages.contains(text);
    }
};

MqttConnection::Options optionsFor(const QString &url, const QString &account, const QString &token)
{
    MqttConnection::Options options;
    EXPECT_TRUE(MqttConnection::parseBrokerUrl(url, &options.host, &options.port, &options.tls)) << url.toStdString();
    options.clientId = options.username = account;
    options.password = token;
    return options;
}

} // namespace

TEST(MqttTls, TheRightCaConnectsAndCarriesMessagesBothWays)
{
    PEMVO_SKIP_WITHOUT_TLS_TOOLS();
    QString why;
    TlsBroker tls;
    ASSERT_TRUE(tls.start(&why)) << why.toStdString();
    ASSERT_TRUE(tls.broker.url().startsWith("mqtts://"));

    Recorder teacherEvents, studentEvents;
    MqttConnection teacher, student;
    teacherEvents.attach(teacher);
    studentEvents.attach(student);
    MqttConnection::Options options = optionsFor(tls.broker.url(), "10001", "sig-10001-sample");
    ASSERT_TRUE(options.tls);
    options.caFile = tls.certs.caFile();
    ASSERT_TRUE(teacher.open(options, &why)) << why.toStdString();
    options = optionsFor(tls.broker.url(), "20001", "sig-20001-sample");
    options.caFile = tls.certs.caFile();
    ASSERT_TRUE(student.open(options, &why)) << why.toStdString();
    ASSERT_TRUE(waitUntil([&] { return teacherEvents.connected() && studentEvents.connected(); }, kWait))
        << teacher.lastError().toStdString() << tls.broker.log().toStdString();

    std::atomic<int> subscribed{0};
    teacher.subscribe({"chan/c1/from/20001"}, 1, 0, [&](int, const QList<int> &) { ++subscribed; });
    student.subscribe({"chan/c1/from/10001"}, 1, 0, [&](int, const QList<int> &) { ++subscribed; });
    ASSERT_TRUE(waitUntil([&] { return subscribed == 2; }, kWait));
    teacher.publish("chan/c1/from/10001", "hello", 1, false);
    student.publish("chan/c1/from/20001", "hi", 1, false);
    EXPECT_TRUE(waitUntil([&] { return studentEvents.received("chan/c1/from/10001 hello"); }, kWait));
    EXPECT_TRUE(waitUntil([&] { return teacherEvents.received("chan/c1/from/20001 hi"); }, kWait));
    teacher.close();
    student.close();
    EXPECT_EQ(teacherEvents.ended(), QList<int>{0});
}

TEST(MqttTls, AnUntrustedCertificateIsRefusedAndNothingIsCarried)
{
    PEMVO_SKIP_WITHOUT_TLS_TOOLS();
    struct Case
    {
        const char *label;
        const char *san;
        int days;
        bool giveCa;
        // The check that failed: OpenSSL's verify result, or libmosquitto's own host-name check
        // (which OpenSSL then only calls "unspecified"). Both are logged before the refusal is
        // reported, so the whole reason is there when the test reads it.
        const char *reason;
    };
    const Case cases[] = {
        {"unknown CA", "IP:127.0.0.1", 2, false, "unable to get local issuer certificate"},
        {"another host name", "DNS:broker.example.com", 2, true, "host name verification failed"},
        {"expired", "IP:127.0.0.1", -1, true, "certificate has expired"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QString why;
        TestCertificates certs;
        ASSERT_TRUE(certs.make(QString::fromLatin1(c.san), c.days, &why)) << why.toStdString();
        MosquittoBroker broker;
        broker.useTls(certs.certFile(), certs.keyFile());
        ASSERT_TRUE(broker.start(&why)) << why.toStdString();

        Recorder events;
        MqttConnection connection;
        events.attach(connection);
        MqttConnection::Options options = optionsFor(broker.url(), "10001", "sig-10001-sample");
        options.caFile = c.giveCa ? certs.caFile() : QString();
        QString error;
        // The handshake usually fails on the network thread after open() returned, which then
        // reports kTlsRefused once; should it fail inside open(), open() says why instead. Either
        // way the reason is complete when it is reported.
        if (connection.open(options, &error)) {
            ASSERT_TRUE(waitUntil([&] { return !events.ended().isEmpty(); }, kWait))
                << connection.lastError().toStdString();
            EXPECT_EQ(events.ended(), QList<int>{MqttConnection::kTlsRefused});
            error = connection.lastError();
        }
        EXPECT_TRUE(connection.tlsRefused());
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_FALSE(error.contains("sig-10001-sample"));
        EXPECT_FALSE(events.connected());
        connection.close();
        // The broker never saw the client's CONNECT, so neither the account nor its token.
        EXPECT_FALSE(broker.log().contains("u'10001'")) << broker.log().toStdString();
    }
}

// A broker that requires a client certificate refuses a client without one with a fatal alert.
// Under TLS 1.3 (this broker's and client's choice) the alert comes only after the client's side of
// the handshake is through, when the client already waits for the broker's answer to its login:
// still a refusal, said at once, never a connection lost under way. (An alert within the
// handshake, as under TLS 1.2, is MqttConnectionUnanswered's "answers the hello with an alert".)
TEST(MqttTls, ABrokerThatRequiresAClientCertificateRefusesTheConnection)
{
    PEMVO_SKIP_WITHOUT_TLS_TOOLS();
    TlsBroker tls;
    QString why;
    ASSERT_TRUE(tls.start(&why, true)) << why.toStdString();
    // A network between the two: the client writes its login right after its side of the
    // handshake, and on bare loopback the broker's reset can overtake a client that a sanitizer
    // slows between those two writes; the write then fails before the alert was read. Over a
    // network the broker's answer takes a round trip.
    testsupport::TcpProxy network(tls.broker.port());
    network.setLatency(std::chrono::milliseconds(testsupport::scaledMs(20)));
    ASSERT_TRUE(network.start(&why)) << why.toStdString();

    Recorder events;
    MqttConnection connection;
    events.attach(connection);
    MqttConnection::Options options =
        optionsFor(QStringLiteral("mqtts://127.0.0.1:%1").arg(network.port()), "10001", "sig-10001-sample");
    options.caFile = tls.certs.caFile();
    ASSERT_TRUE(connection.open(options, &why)) << why.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !events.ended().isEmpty(); }, kWait)) << connection.lastError().toStdString();
    EXPECT_EQ(events.ended(), QList<int>{MqttConnection::kTlsRefused}) << connection.lastError().toStdString();
    EXPECT_TRUE(connection.tlsRefused());
    EXPECT_TRUE(connection.lastError().contains("alert certificate required")) << connection.lastError().toStdString();
    EXPECT_FALSE(connection.lastError().contains("sig-10001-sample"));
    EXPECT_FALSE(events.connected());
    // The broker never took the login.
    EXPECT_FALSE(tls.broker.log().contains("u'10001'")) << tls.broker.log().toStdString();
}
