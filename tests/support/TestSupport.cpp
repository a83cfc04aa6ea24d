#include "support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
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

bool writeMonoWav(const QString &path, const QByteArray &pcm, int rate)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
    file.close();
    return out.status() == QDataStream::Ok && file.error() == QFile::NoError;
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
    constexpr int kChildWaitMs = 120000;
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    ASSERT_FALSE(server.isEmpty()) << "Xvfb is installed by scripts/setup.sh";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString displayFile = dir.filePath(QStringLiteral("display"));
    // Xvfb takes a free display itself and writes its number: copies of a program run side by side
    // (ctest -j) never race for one, as xvfb-run -a's guess does.
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb.setStandardOutputFile(QProcess::nullDevice());
    xvfb.start(QStringLiteral("bash"),
               {QStringLiteral("-c"),
                QStringLiteral("exec \"$0\" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>\"$1\""), server,
                displayFile});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    const auto stopServer = qScopeGuard([&] {
        xvfb.terminate();
        if (!xvfb.waitForFinished(5000)) {
            xvfb.kill();
            xvfb.waitForFinished(5000);
        }
    });
    QString display;
    ASSERT_TRUE(waitUntil(
        [&] {
            QFile file(displayFile);
            if (file.open(QIODevice::ReadOnly))
                display = QString::fromLatin1(file.readAll()).trimmed();
            return !display.isEmpty() || xvfb.state() == QProcess::NotRunning;
        },
        20000));
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEMVO_X11_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + display);
    env.remove(QStringLiteral("XAUTHORITY"));
    // A child that hangs writes its threads' stacks before the wait below gives up on it.
    env.insert(QStringLiteral("PEMVO_TEST_STACKS_AFTER"), QString::number(kChildWaitMs / 1000 - 20));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own: the test program and whatever it started can be killed together.
    child.setChildProcessModifier([] { ::setpgid(0, 0); });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1").arg(QLatin1String(test))});
    ASSERT_TRUE(child.waitForStarted(10000));
    const qint64 group = child.processId();
    if (!waitUntil([&] { return child.state() == QProcess::NotRunning; }, kChildWaitMs)) {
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

// The claims' folder, made once, shared by every user's test processes the way /tmp is: anyone may
// add a file, only its owner may remove it. `problem` says why this process cannot claim.
struct ClaimFolder
{
    QByteArray path;
    QByteArray problem;
};

const ClaimFolder &claimFolder()
{
    static const ClaimFolder folder = [] {
        ClaimFolder made;
        made.path = QFile::encodeName(QDir::tempPath()) + "/pemvo-test-port-claims";
        // mkdir's mode passes through the umask; the owner sets it whole.
        ::mkdir(made.path.constData(), 01777);
        struct stat st = {};
        if (::lstat(made.path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            made.problem = made.path + " is not a folder";
            return made;
        }
        if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != 01777)
            ::chmod(made.path.constData(), 01777);
        if (::access(made.path.constData(), W_OK | X_OK) != 0)
            made.problem = "cannot add files to " + made.path + ": " + QByteArray(std::strerror(errno));
        return made;
    }();
    return folder;
}

QByteArray claimPath(int port)
{
    return claimFolder().path + '/' + QByteArray::number(port);
}

// The locked descriptor of the file named after `port`, or -1 when another process holds it.
int lockClaimFile(int port)
{
    const QByteArray path = claimPath(port);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Read-only is enough for a lock, and lets a file of another user's be locked. An existing
        // file is opened without O_CREAT: with fs.protected_regular, a sticky folder refuses that
        // on another user's file.
        int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue; // made by another process just now
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        // A holder removes the file before it lets go: when the file locked here is no longer
        // the one under the name, it was opened before that, and the name is opened again.
        struct stat locked = {}, named = {};
        if (::fstat(fd, &locked) == 0 && ::lstat(path.constData(), &named) == 0 && locked.st_dev == named.st_dev
            && locked.st_ino == named.st_ino) {
            if (locked.st_uid == ::geteuid())
                ::fchmod(fd, 0644); // whatever the umask: other users lock it read-only
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

void sayOnce(const QByteArray &why)
{
    static std::once_flag once;
    std::call_once(once, [&why] {
        std::fprintf(stderr, "[ PORTS    ] loopback ports are drawn unclaimed: %s\n", why.constData());
    });
}

} // namespace

QString portClaimFolder()
{
    return QFile::decodeName(claimFolder().path);
}

LoopbackPort::LoopbackPort(LoopbackPort &&other) noexcept
    : m_port(std::exchange(other.m_port, 0))
    , m_lock(std::exchange(other.m_lock, -1))
{
}

LoopbackPort &LoopbackPort::operator=(LoopbackPort &&other) noexcept
{
    if (this != &other) {
        release();
        m_port = std::exchange(other.m_port, 0);
        m_lock = std::exchange(other.m_lock, -1);
    }
    return *this;
}

void LoopbackPort::release()
{
    if (m_lock >= 0) {
        // Removed while still locked (see lockClaimFile). In the shared folder only its owner can
        // remove it: one of another user's stays, unlocked, until that user claims it again.
        ::unlink(claimPath(m_port).constData());
        ::close(m_lock);
        m_lock = -1;
    }
    m_port = 0;
}

LoopbackPort LoopbackPort::claim(int port)
{
    LoopbackPort claimed;
    if (port <= 0 || port > 65535 || !claimFolder().problem.isEmpty())
        return claimed;
    claimed.m_lock = lockClaimFile(port);
    if (claimed.m_lock >= 0)
        claimed.m_port = port;
    return claimed;
}

LoopbackPort LoopbackPort::draw()
{
    // Below the kernel's range for ports it picks itself (a client's, a listen on port 0).
    int ephemeralLow = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        ephemeralLow = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt();
    constexpr int kLowest = 10000;
    if (!claimFolder().problem.isEmpty()) {
        sayOnce(claimFolder().problem);
    } else if (ephemeralLow <= kLowest + 1000) {
        sayOnce("the kernel's ephemeral ports start at " + QByteArray::number(ephemeralLow));
    } else {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int port = kLowest + int(QRandomGenerator::global()->bounded(ephemeralLow - kLowest));
            QTcpServer server;
            if (!server.listen(QHostAddress::LocalHost, quint16(port)))
                continue;
            LoopbackPort claimed = claim(port);
            if (claimed.claimed())
                return claimed;
        }
    }
    LoopbackPort unclaimed;
    QTcpServer server;
    if (server.listen(QHostAddress::LocalHost, 0))
        unclaimed.m_port = server.serverPort();
    return unclaimed;
}

} // namespace testsupport
