#pragma once
// A throw-away CA and a server certificate it signs, made with openssl in a temporary folder, for
// brokers that serve TLS in a test.
//
//   testsupport::TestCertificates certs;
//   ASSERT_TRUE(certs.make("IP:127.0.0.1", 2, &why));   // days < 0: already expired
//   broker.useTls(certs.certFile(), certs.keyFile());
//   options.caFile = certs.caFile();

#include "support/MosquittoBroker.h"

#include <QString>
#include <QTemporaryDir>

// Skips the test when mosquitto or openssl is not installed.
#define PEMVO_SKIP_WITHOUT_TLS_TOOLS()                                                                                 \
    do {                                                                                                               \
        QString pemvoTlsWhy;                                                                                           \
        if (!testsupport::MosquittoBroker::available(&pemvoTlsWhy)                                                     \
            || !testsupport::TestCertificates::available(&pemvoTlsWhy))                                                \
            GTEST_SKIP() << pemvoTlsWhy.toStdString();                                                                 \
    } while (0)

namespace testsupport {

class TestCertificates
{
public:
    // Whether openssl is installed; `why` says what is missing when not.
    static bool available(QString *why = nullptr);

    // `subjectAltName` as openssl takes it ("IP:127.0.0.1", "DNS:broker.example.com"); the
    // server certificate is valid for `days` from now (negative: it expired that many days ago).
    bool make(const QString &subjectAltName, int days, QString *error = nullptr);

    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.crt")); }
    QString certFile() const { return m_dir.filePath(QStringLiteral("server.crt")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("server.key")); }

private:
    QTemporaryDir m_dir;
};

// A broker serving TLS with a certificate for 127.0.0.1 from a CA of its own, made by start(); with
// `clientCertificates`, it refuses a client that brings no certificate from that CA.
struct TlsBroker
{
    TestCertificates certs;
    MosquittoBroker broker;
    bool start(QString *why, bool clientCertificates = false)
    {
        if (!certs.make(QStringLiteral("IP:127.0.0.1"), 2, why))
            return false;
        broker.useTls(certs.certFile(), certs.keyFile());
        if (clientCertificates
            && !(broker.setOption("require_certificate", "true")
                 && broker.setOption("cafile", certs.caFile().toUtf8())))
            return false;
        return broker.start(why);
    }
};

} // namespace testsupport
