// The test brokers' port claims: held against every other test process, of any user, while they
// live; afterwards nothing of them stays, neither a file nor a descriptor.
#include "support/MosquittoBroker.h"
#include "support/ProcessResources.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using testsupport::LoopbackPort;

constexpr const char *kChildPort = "PEMVO_PORT_CLAIM_CHILD";
constexpr const char *kChildTest = "LoopbackPortTest.AClaimHoldsAgainstOtherProcessesUntilReleased";

QString claimFile(int port)
{
    return QDir(testsupport::portClaimFolder()).filePath(QString::number(port));
}

// A file named after `port` that no process holds: what a claim must not leave behind.
bool unheldFileOf(int port)
{
    const int fd = ::open(QFile::encodeName(claimFile(port)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unheld;
}

// This test program again, claiming a port until its input closes.
class ClaimingChild
{
public:
    ClaimingChild(int port, bool asNobody)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildPort), QString::number(port));
        m_process.setProcessEnvironment(env);
        if (asNobody) {
            m_process.setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(97);
            });
        }
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=%1").arg(QLatin1String(kChildTest))});
    }
    ~ClaimingChild() { finish(); }

    // "held" or "refused", as the child said; empty when it said neither.
    QString answer()
    {
        testsupport::waitUntil(
            [this] { return m_output.contains("[claim] ") || m_process.state() == QProcess::NotRunning; }, 30000);
        const qsizetype at = m_output.indexOf("[claim] ");
        return at < 0 ? QString() : QString::fromLatin1(m_output.mid(at + 8)).section(u'\n', 0, 0);
    }
    // Lets go of its claim and ends; its whole output.
    QString finish()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(30000))
                m_process.kill();
        }
        m_output += m_process.readAll();
        return QString::fromLocal8Bit(m_output);
    }

private:
    QProcess m_process;
    QByteArray m_output;

    void read() { m_output += m_process.readAll(); }
    QMetaObject::Connection m_reading =
        QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] { read(); });
};

TEST(LoopbackPortTest, ManyDrawsLeaveNoFileNorDescriptor)
{
    const int descriptorsBefore = testsupport::ProcessResources::now().descriptors;
    std::set<int> drawn;
    for (int i = 0; i < 200; ++i) {
        const LoopbackPort port = LoopbackPort::draw();
        ASSERT_TRUE(port.claimed()) << "draw " << i;
        EXPECT_TRUE(QFile::exists(claimFile(port.port())));
        // Held against another claim, even one of this process.
        EXPECT_FALSE(LoopbackPort::claim(port.port()).claimed());
        drawn.insert(port.port());
    }
    EXPECT_EQ(testsupport::ProcessResources::now().descriptors, descriptorsBefore);
    for (int port : drawn)
        EXPECT_FALSE(unheldFileOf(port)) << "port " << port << " left its file";
}

TEST(LoopbackPortTest, ABrokersPortIsClaimedWhileTheBrokerLivesOverARestart)
{
    int port = 0;
    {
        testsupport::MosquittoBroker broker;
        PEMVO_START_BROKER(broker);
        port = broker.port();
        EXPECT_FALSE(LoopbackPort::claim(port).claimed());
        broker.stop();
        EXPECT_FALSE(LoopbackPort::claim(port).claimed()) << "a stopped broker keeps its port";
        QString why;
        ASSERT_TRUE(broker.restart(&why)) << why.toStdString();
        EXPECT_EQ(broker.port(), port);
    }
    EXPECT_FALSE(QFile::exists(claimFile(port)));
    EXPECT_TRUE(LoopbackPort::claim(port).claimed());
    EXPECT_FALSE(QFile::exists(claimFile(port)));
}

TEST(LoopbackPortTest, AClaimHoldsAgainstOtherProcessesUntilReleased)
{
    if (qEnvironmentVariableIsSet(kChildPort)) {
        // The other process: claims, says so, holds until its input closes.
        LoopbackPort claimed = LoopbackPort::claim(qEnvironmentVariableIntValue(kChildPort));
        std::printf("[claim] %s\n", claimed.claimed() ? "held" : "refused");
        std::fflush(stdout);
        std::string rest;
        while (std::getline(std::cin, rest)) {}
        return;
    }
    struct Case
    {
        const char *name;
        bool asNobody;
    };
    const Case cases[] = {
        {"another process of this user", false},
        {"a process of another user", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        if (k.asNobody && ::geteuid() != 0) {
            std::cout << "(" << k.name << ": only root can start one)\n";
            continue;
        }
        LoopbackPort mine = LoopbackPort::draw();
        ASSERT_TRUE(mine.claimed());
        const int port = mine.port();
        {
            ClaimingChild other(port, k.asNobody);
            EXPECT_EQ(other.answer(), QStringLiteral("refused")) << other.finish().toStdString();
        }
        mine.release();
        EXPECT_FALSE(QFile::exists(claimFile(port)));
        {
            ClaimingChild other(port, k.asNobody);
            EXPECT_EQ(other.answer(), QStringLiteral("held")) << other.finish().toStdString();
            EXPECT_FALSE(LoopbackPort::claim(port).claimed());
        }
        EXPECT_FALSE(QFile::exists(claimFile(port))) << "the other process left its file";
        // A file nobody holds (a holder killed before it let go): claimed over, and removed after
        // by whoever may.
        {
            QFile stale(claimFile(port));
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        }
        {
            ClaimingChild other(port, k.asNobody);
            EXPECT_EQ(other.answer(), QStringLiteral("held")) << other.finish().toStdString();
        }
        LoopbackPort again = LoopbackPort::claim(port);
        EXPECT_TRUE(again.claimed());
        again.release();
        EXPECT_FALSE(QFile::exists(claimFile(port)));
    }
}

} // namespace
