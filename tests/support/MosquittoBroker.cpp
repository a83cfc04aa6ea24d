/*
 * Runs a real mosquitto process on a loopback port for a test and controls it through files in a
 * temporary folder and signals. start() draws a port, has writeFiles() build the password, access
 * and configuration files from the object's state, then launch() runs the binary and waits until
 * it answers. Changes to tokens or rules go the same way while it runs: state first, then the
 * files, then a SIGHUP. restart() reuses the files and the port as they are. The settings from
 * useTls() and setOption() reach the broker at the next writing of the files, so they belong
 * before start().
 */
#include "support/MosquittoBroker.h"

#include <algorithm>
#include <csignal>
#include <sys/types.h>

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

namespace testsupport {

namespace {

// The settings writeFiles writes itself: a second line of one would make mosquitto refuse the file
// or listen, log or read accounts elsewhere.
const QList<QByteArray> &fixtureKeys()
{
    // Used twice: setOption() refuses these keys, and writeFiles() drops the project's own lines
    // for them.
    static const QList<QByteArray> keys = {"listener", "certfile", "keyfile", "password_file",
                                           "acl_file", "log_dest", "user"};
    return keys;
}

QString findTool(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    // Daemons often sit in sbin folders, which an ordinary user's PATH may leave out. The result
    // is empty when neither search finds the tool.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                                     QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
    return path;
}

bool readFile(const QString &path, QByteArray *contents, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *contents = file.readAll();
    return true;
}

bool writeFile(const QString &path, const QByteArray &contents, QString *error)
{
    QFile file(path);
    // A short write counts as a failure too, so a truncated file is not taken for a complete one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QList<MosquittoBroker::Account> MosquittoBroker::sampleAccounts()
{
    QList<Account> accounts;
    QFile file(sourcePath(QStringLiteral("config/mosquitto/passwords.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return accounts;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype colon = line.indexOf(u':');
        // Splits at the first colon, so "ann:a:b" gives the name "ann" and the token "a:b". A line
        // without a colon (-1) or with an empty name (0) is skipped.
        if (colon > 0)
            accounts.append({line.left(colon), line.mid(colon + 1)});
    }
    return accounts;
}

bool MosquittoBroker::available(QString *why)
{
    if (findTool(QStringLiteral("mosquitto")).isEmpty()) {
        if (why)
            *why = QStringLiteral("mosquitto is not installed (Debian package: mosquitto)");
        return false;
    }
    return true;
}

MosquittoBroker::MosquittoBroker(QList<Account> accounts) : m_accounts(std::move(accounts)) {}

MosquittoBroker::~MosquittoBroker()
{
    // Ends the process while the members still exist, so the folder and the port outlive the
    // broker using them.
    stop();
}

QString MosquittoBroker::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_certFile.isEmpty() ? QLatin1String("mqtt") : QLatin1String("mqtts"))
        .arg(m_port.port());
}

void MosquittoBroker::useTls(const QString &certFile, const QString &keyFile)
{
    m_certFile = certFile;
    m_keyFile = keyFile;
}

bool MosquittoBroker::setOption(const QByteArray &key, const QByteArray &value)
{
    if (fixtureKeys().contains(key))
        return false;
    // A key set again keeps its place in the list, and so its place in the written file.
    for (auto &option : m_options) {
        if (option.first == key) {
            option.second = value;
            return true;
        }
    }
    m_options.append({key, value});
    return true;
}

bool MosquittoBroker::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString MosquittoBroker::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool MosquittoBroker::writeFiles(QString *error)
{
    if (!m_dir.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder");
        return false;
    }
    // The password file: account:token lines, hashed in place by mosquitto_passwd.
    QByteArray passwords;
    // Written afresh from the plain tokens on each call, because the hashing below replaces the
    // file's contents and must not be run on tokens already hashed.
    for (const Account &account : m_accounts)
        passwords += account.name.toUtf8() + ':' + account.token.toUtf8() + '\n';
    const QString passwdPath = m_dir.filePath(QStringLiteral("passwd"));
    if (!writeFile(passwdPath, passwords, error))
        return false;
    const QString passwdTool = findTool(QStringLiteral("mosquitto_passwd"));
    if (passwdTool.isEmpty()) {
        if (error)
            *error = QStringLiteral("mosquitto_passwd is not installed");
        return false;
    }
    QProcess hash;
    hash.setProcessChannelMode(QProcess::MergedChannels);
    hash.start(passwdTool, {QStringLiteral("-U"), passwdPath});
    // A tool that fails to start, takes over 30 seconds, crashes or returns non-zero ends the
    // writing here, before the configuration is touched.
    if (!hash.waitForFinished(30000) || hash.exitStatus() != QProcess::NormalExit || hash.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("mosquitto_passwd failed: %1").arg(QString::fromUtf8(hash.readAll()));
        return false;
    }

    QByteArray acl = m_accessRules;
    // Empty rules mean the project's file, so changeAccessRules() with an empty array goes back to
    // it.
    if (acl.isEmpty() && !readFile(sourcePath(QStringLiteral("config/mosquitto/acl")), &acl, error))
        return false;
    const QString aclPath = m_dir.filePath(QStringLiteral("acl"));
    if (!writeFile(aclPath, acl, error))
        return false;

    // The project's settings, with this test's listener, files and log in place of the local ones.
    QByteArray base;
    if (!readFile(sourcePath(QStringLiteral("config/mosquitto/mosquitto.conf")), &base, error))
        return false;
    // Left out of the project's file: the keys written below, and the local run's own files.
    static const QList<QByteArray> replaced = fixtureKeys() + QList<QByteArray>{"pid_file", "persistence_location"};
    QByteArray conf;
    for (const QByteArray &line : base.split('\n')) {
        // The key is the line's first word: "listener 1883" gives "listener" and is dropped, while
        // "# listener" gives "#" and stays.
        const QByteArray key = line.trimmed().split(' ').value(0);
        // A project line whose key was given to setOption() is left out, so the value written
        // below does not meet a second one.
        const bool set =
            std::any_of(m_options.cbegin(), m_options.cend(),
                        [&key](const QPair<QByteArray, QByteArray> &option) { return option.first == key; });
        if (!replaced.contains(key) && !set)
            conf += line + '\n';
    }
    conf += "listener " + QByteArray::number(m_port.port()) + " 127.0.0.1\n";
    if (!m_certFile.isEmpty())
        conf += "certfile " + m_certFile.toUtf8() + "\nkeyfile " + m_keyFile.toUtf8() + '\n';
    // After the listener: a listener's own settings belong to the listener they follow.
    for (const auto &[key, value] : m_options)
        conf += key + ' ' + value + '\n';
    conf += "password_file " + passwdPath.toUtf8() + '\n';
    conf += "acl_file " + aclPath.toUtf8() + '\n';
    conf += "log_dest file " + m_dir.filePath(QStringLiteral("mosquitto.log")).toUtf8() + '\n';
    // Started as root, mosquitto would drop to a user that cannot enter this private folder.
    if (::geteuid() == 0)
        conf += "user root\n";
    return writeFile(m_dir.filePath(QStringLiteral("mosquitto.conf")), conf, error);
}

bool MosquittoBroker::launch(QString *error)
{
    // A listener of another process may hold the port until this broker fails to bind it and
    // exits: a connect alone could reach that one. The broker says in its log when it listens.
    static const QRegularExpression running(QStringLiteral("mosquitto version \\S+ running"));
    // The log carries over from earlier launches, so an old "running" line proves nothing. After
    // one successful start the count is 1, and a restart waits for it to change.
    const qsizetype runsBefore = log().count(running);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_dir.filePath(QStringLiteral("mosquitto.out")));
    m_process->start(findTool(QStringLiteral("mosquitto")),
                     {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))});
    if (!m_process->waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("mosquitto did not start: %1").arg(m_process->errorString());
        return false;
    }
    // Ready once it says it runs and accepts a TCP connection on its port.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            break;
        if (log().count(running) == runsBefore) {
            // Serves as the pause between two looks at the log, and ends early if the process
            // exits, for example because its port was taken.
            if (m_process->waitForFinished(20))
                break;
            continue;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port.port()));
        if (probe.waitForConnected(500)) {
            probe.abort();
            return true;
        }
        QThread::msleep(20);
    }
    if (error) {
        QFile out(m_dir.filePath(QStringLiteral("mosquitto.out")));
        out.open(QIODevice::ReadOnly);
        *error = QStringLiteral("mosquitto is not accepting connections on port %1: %2 %3")
                     .arg(m_port.port())
                     .arg(QString::fromUtf8(out.readAll()), log());
    }
    // A broker that runs but did not become ready in time is killed here, so the next attempt does
    // not start beside it.
    stop();
    return false;
}

bool MosquittoBroker::start(QString *error)
{
    stop();
    QString why;
    // Another process may take the free port between our probe and the broker's bind: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The configuration names the port, so a new draw needs the files written again before the
        // launch.
        m_port = LoopbackPort::draw();
        if (m_port.port() <= 0) {
            why = QStringLiteral("no free loopback port");
            continue;
        }
        // Another port would not cure a missing tool or an unreadable file, so this failure ends
        // the attempts.
        if (!writeFiles(&why))
            break;
        if (launch(&why))
            return true;
    }
    if (error)
        *error = why;
    return false;
}

bool MosquittoBroker::changeToken(const QString &name, const QString &token, QString *error)
{
    // An unknown name changes no account, yet the files are still written and reloaded. With the
    // broker stopped the call returns false, but the new token is kept for the next start.
    for (Account &account : m_accounts) {
        if (account.name == name)
            account.token = token;
    }
    // The files must be complete before the signal, as the broker reads them when it gets it. True
    // means the signal was sent; the broker may still be reloading.
    return writeFiles(error) && reload(error);
}

QByteArray MosquittoBroker::accessRules() const
{
    QByteArray rules = m_accessRules;
    if (rules.isEmpty())
        readFile(sourcePath(QStringLiteral("config/mosquitto/acl")), &rules, nullptr);
    return rules;
}

bool MosquittoBroker::changeAccessRules(const QByteArray &rules, QString *error)
{
    m_accessRules = rules;
    return writeFiles(error) && reload(error);
}

bool MosquittoBroker::reload(QString *error)
{
    // The state is checked before the signal because a process that is not running has the id 0,
    // and kill() with 0 would signal the test's own process group.
    if (!m_process || m_process->state() != QProcess::Running || ::kill(pid_t(m_process->processId()), SIGHUP) != 0) {
        if (error)
            *error = QStringLiteral("the broker is not running");
        return false;
    }
    return true;
}

bool MosquittoBroker::restart(QString *error)
{
    // Stopping first frees the port for the new process. The files are not rewritten, so an option
    // set since they were last written has no effect here.
    stop();
    if (m_port.port() <= 0) {
        if (error)
            *error = QStringLiteral("the broker was never started");
        return false;
    }
    return launch(error);
}

void MosquittoBroker::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // Kills outright, without a clean shutdown, then waits for the exit so that a following
        // launch can bind the same port.
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    m_process.reset();
}

} // namespace testsupport
