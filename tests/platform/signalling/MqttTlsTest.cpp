// MqttConnection over TLS against a real mosquitto with a TLS listener on loopback and a
// throw-away CA made by the test: the right CA connects and carries messages both ways; an unknown
// CA, another host name and an expired certificate are each refused, never carried in the clear.
#include "platform/signalling/MqttConnection.h"

#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>

namespace {

constexpr int kWait = 15000;

bool run(const QString &program, const QStringList &arguments, const QString &folder, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                 + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

// A CA, and a server certificate it signs for `san` valid for `days` (negative: already expired).
bool makeCertificates(const QString &folder, const QString &name, const QString &san, int days, QString *error)
{
    QFile ext(folder + u'/' + name + QStringLiteral(".ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write(("subjectAltName=" + san + "\n").toUtf8());
    ext.close();
    const QString openssl = QStringLiteral("openssl");
    return run(openssl,
               {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + "-ca.key", "-out", name + "-ca.crt",
                "-days", "2", "-subj", "/CN=pemvo test CA " + name},
               folder, error)
           && run(openssl,
                  {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr", "-subj",
                   "/CN=pemvo test broker"},
                  folder, error)
           && run(openssl,
                  {"x509", "-req", "-in", name + ".csr", "-CA", name + "-ca.crt", "-CAkey", name + "-ca.key",
                   "-CAcreateserial", "-out", name + ".crt", "-days", QString::number(days), "-extfile", name + ".ext"},
                  folder, error);
}

int freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// mosquitto with one TLS listener on loopback serving `name`'s certificate.
class TlsBroker
{
public:
    ~TlsBroker()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start(const QString &folder, const QString &name, QString *error)
    {
        m_port = freePort();
        QFile conf(folder + u'/' + name + QStringLiteral(".conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        conf.write(QStringLiteral("per_listener_settings false\nallow_anonymous true\nuser root\n"
                                  "listener %1 127.0.0.1\ncertfile %2/%3.crt\nkeyfile %2/%3.key\n")
                       .arg(m_port)
                       .arg(folder, name)
                       .toUtf8());
        conf.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("mosquitto"), {"-c", conf.fileName()});
        if (!m_process.waitForStarted(5000)) {
            *error = QStringLiteral("mosquitto did not start");
            return false;
        }
        const bool listening = testsupport::waitUntil(
            [this] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
                return probe.waitForConnected(200);
            },
            10000);
        if (!listening)
            *error = QString::fromLocal8Bit(m_process.readAll());
        return listening;
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

struct Recorder
{
    std::mutex mutex;
    QList<int> connacks;
    QStringList messages;
    void attach(MqttConnection &c)
    {
        c.onConnected = [this](int rc) {
            std::lock_guard l(mutex);
            connacks.append(rc);
        };
        c.onDisconnected = [](int) {};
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
    bool received(const QString &text)
    {
        std::lock_guard l(mutex);
        return messages.contains(text);
    }
};

} // namespace

TEST(MqttTls, TheRightCaConnectsAndCarriesMessagesBothWays)
{
    QString why;
    if (!testsupport::MosquittoBroker::available(&why) || QStandardPaths::findExecutable("openssl").isEmpty())
        GTEST_SKIP() << "mosquitto or openssl missing";
    QTemporaryDir dir;
    ASSERT_TRUE(makeCertificates(dir.path(), "good", "IP:127.0.0.1", 2, &why)) << why.toStdString();
    TlsBroker broker;
    ASSERT_TRUE(broker.start(dir.path(), "good", &why)) << why.toStdString();

    Recorder teacherEvents, studentEvents;
    MqttConnection teacher, student;
    teacherEvents.attach(teacher);
    studentEvents.attach(student);
    QString host;
    int port = 0;
    bool tls = false;
    ASSERT_TRUE(
        MqttConnection::parseBrokerUrl(QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.port()), &host, &port, &tls));
    MqttConnection::Options options;
    options.host = host;
    options.port = port;
    options.tls = tls;
    options.caFile = dir.filePath("good-ca.crt");
    options.clientId = QStringLiteral("teacher");
    ASSERT_TRUE(teacher.open(options, &why)) << why.toStdString();
    options.clientId = QStringLiteral("student");
    ASSERT_TRUE(student.open(options, &why)) << why.toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return teacherEvents.connected() && studentEvents.connected(); }, kWait));

    std::atomic<int> subscribed{0};
    teacher.subscribe({"chan/c1/to/teacher"}, 1, 0, [&](int, const QList<int> &) { ++subscribed; });
    student.subscribe({"chan/c1/to/student"}, 1, 0, [&](int, const QList<int> &) { ++subscribed; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return subscribed == 2; }, kWait));
    teacher.publish("chan/c1/to/student", "hello", 1, false);
    student.publish("chan/c1/to/teacher", "hi", 1, false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentEvents.received("chan/c1/to/student hello"); }, kWait));
    EXPECT_TRUE(testsupport::waitUntil([&] { return teacherEvents.received("chan/c1/to/teacher hi"); }, kWait));
}

struct RefusedCase
{
    const char *label;
    const char *san;
    int days;
    bool giveCa;
};

TEST(MqttTls, AnUntrustedCertificateIsRefusedAndNothingIsCarried)
{
    QString why;
    if (!testsupport::MosquittoBroker::available(&why) || QStandardPaths::findExecutable("openssl").isEmpty())
        GTEST_SKIP() << "mosquitto or openssl missing";
    const RefusedCase cases[] = {
        {"unknown CA", "IP:127.0.0.1", 2, false},
        {"another host name", "DNS:broker.example.com", 2, true},
        {"expired", "IP:127.0.0.1", -1, true},
    };
    int index = 0;
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString name = QStringLiteral("case%1").arg(index++);
        ASSERT_TRUE(makeCertificates(dir.path(), name, QString::fromLatin1(c.san), c.days, &why)) << why.toStdString();
        TlsBroker broker;
        ASSERT_TRUE(broker.start(dir.path(), name, &why)) << why.toStdString();

        Recorder events;
        MqttConnection connection;
        events.attach(connection);
        MqttConnection::Options options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = broker.port();
        options.tls = true;
        options.caFile = c.giveCa ? dir.filePath(name + "-ca.crt") : QString();
        options.clientId = QStringLiteral("teacher");
        options.username = QStringLiteral("teacher");
        options.password = QStringLiteral("secret-token");
        QString error;
        const bool opened = connection.open(options, &error);
        // Refused in the handshake: either at once, or the connection never reaches CONNACK.
        if (opened) {
            // The handshake fails on the network thread, which ends without a callback; the
            // reason is in the connection's last error line.
            // OpenSSL's line and libmosquitto's own may come in either order.
            const auto refusedForVerification = [&] {
                const QString reason = connection.lastError();
                return reason.contains("certificate verify failed") || reason.contains("host name verification failed");
            };
            EXPECT_TRUE(testsupport::waitUntil(refusedForVerification, kWait)) << connection.lastError().toStdString();
            EXPECT_FALSE(connection.lastError().contains("secret-token"));
            EXPECT_FALSE(events.connected());
        } else {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_FALSE(error.contains("secret-token"));
        }
        connection.close();
    }
}
