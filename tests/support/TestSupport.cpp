#include "support/TestSupport.h"

#include <algorithm>
#include <csignal>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

int scaledMs(int ms)
{
    // Slower builds (ThreadSanitizer) stretch every limit by a whole factor.
    static const int factor = std::max(1, qEnvironmentVariableIntValue("PEMVO_TEST_TIME_FACTOR"));
    return ms * factor;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(qint64(scaledMs(timeoutMs)));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

bool waitWithoutEvents(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(qint64(scaledMs(timeoutMs)));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

QString sourcePath(const QString &relative)
{
    return QDir(QStringLiteral(PEMVO_SOURCE_DIR)).filePath(relative);
}

bool underXvfb()
{
    return qEnvironmentVariableIsSet("PEMVO_X11_CHILD");
}

void runUnderXvfb(const char *test, int scale)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    ASSERT_FALSE(xvfb.isEmpty()) << "xvfb-run is installed by scripts/setup.sh";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEMVO_X11_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own: xvfb-run, its Xvfb and the test program can be killed together.
    child.setChildProcessModifier([] { ::setpgid(0, 0); });
    child.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                       QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=%1").arg(QLatin1String(test))});
    ASSERT_TRUE(child.waitForStarted(10000));
    const qint64 group = child.processId();
    if (!waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000)) {
        // Killing xvfb-run alone would leave its Xvfb and the hung test running.
        if (group > 1)
            ::kill(-pid_t(group), SIGKILL);
        child.waitForFinished(10000);
        FAIL() << "the child did not end in time:\n" << QString::fromLocal8Bit(child.readAll()).toStdString();
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

namespace {

// Claims `port` for this process's life among the test processes: a lock on a file named after it,
// which the system lets go when the process ends, however it ends.
bool claimPort(int port)
{
    static const QByteArray folder = QDir::tempPath().toLocal8Bit() + "/pemvo-test-ports";
    ::mkdir(folder.constData(), 0777);
    const QByteArray path = folder + '/' + QByteArray::number(port);
    const int fd = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true; // the descriptor stays open, and with it the claim
}

} // namespace

int freeLoopbackPort()
{
    // Below the kernel's range for ports it picks itself (a client's, a listen on port 0), and
    // claimed among the test processes: a broker stopped for a while and started again on its port
    // finds it still free, and nothing else answers there meanwhile.
    int ephemeralLow = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        ephemeralLow = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt();
    constexpr int kLowest = 10000;
    if (ephemeralLow > kLowest + 1000) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const quint16 port = quint16(kLowest + int(QRandomGenerator::global()->bounded(ephemeralLow - kLowest)));
            QTcpServer server;
            if (server.listen(QHostAddress::LocalHost, port) && claimPort(port))
                return port;
        }
    }
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

} // namespace testsupport
