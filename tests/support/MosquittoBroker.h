#pragma once
// A real mosquitto broker for one test: a free loopback port, the project's broker settings and
// ACL (config/mosquitto/), and a password file made for the given accounts in a temporary folder.
// The broker is killed when the object goes, and its port let go.
//
//   testsupport::MosquittoBroker broker;
//   PEMVO_START_BROKER(broker);            // skips the test when mosquitto is not installed
//   api.setBrokerUrl(broker.url());

#include "support/TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#define PEMVO_START_BROKER(broker)                                                                                     \
    do {                                                                                                               \
        QString pemvoBrokerWhy;                                                                                        \
        if (!testsupport::MosquittoBroker::available(&pemvoBrokerWhy))                                                 \
            GTEST_SKIP() << pemvoBrokerWhy.toStdString();                                                              \
        ASSERT_TRUE((broker).start(&pemvoBrokerWhy)) << pemvoBrokerWhy.toStdString();                                  \
    } while (0)

namespace testsupport {

class MosquittoBroker
{
public:
    struct Account
    {
        QString name;
        QString token;
    };

    // The sample accounts of config/mosquitto/passwords.txt.
    static QList<Account> sampleAccounts();
    // Whether the mosquitto binary is installed; `why` says what is missing when not.
    static bool available(QString *why = nullptr);

    explicit MosquittoBroker(QList<Account> accounts = sampleAccounts());
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    // Its one listener serves TLS with this certificate and key (call before start()).
    void useTls(const QString &certFile, const QString &keyFile);
    // Sets one of the project's broker settings to another value for this broker (before start()),
    // or one of its listener's (require_certificate, cafile, tls_version …); setting a key again
    // replaces its value. False, and nothing set, for a key this fixture writes itself (its
    // listener, files, log and user).
    [[nodiscard]] bool setOption(const QByteArray &key, const QByteArray &value);

    // Starts the broker and waits until it accepts connections.
    bool start(QString *error = nullptr);
    void stop();
    // Stops and starts the broker on the same port (it forgets everything: no persistence).
    bool restart(QString *error = nullptr);
    bool isRunning() const;
    // Gives an account a new token and makes the running broker reload its password file
    // (SIGHUP), which disconnects the sessions its old token had opened.
    bool changeToken(const QString &name, const QString &token, QString *error = nullptr);
    // The access rules it starts with: the project's (config/mosquitto/acl) unless changed.
    QByteArray accessRules() const;
    // Gives the broker other access rules and makes the running broker reload them (SIGHUP); the
    // sessions it holds stay, and their next packets meet the new rules.
    bool changeAccessRules(const QByteArray &rules, QString *error = nullptr);

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port.port(); }
    QString url() const; // "mqtt://127.0.0.1:<port>", or "mqtts://…" with TLS
    // What the broker has logged so far (for failure messages).
    QString log() const;

private:
    bool writeFiles(QString *error);
    bool reload(QString *error);
    bool launch(QString *error);

    QList<Account> m_accounts;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    LoopbackPort m_port; // claimed while the broker lives, over a restart
    QString m_certFile;
    QString m_keyFile;
    QList<QPair<QByteArray, QByteArray>> m_options;
    QByteArray m_accessRules; // empty: the project's
};

} // namespace testsupport
