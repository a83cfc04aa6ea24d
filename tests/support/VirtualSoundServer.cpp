/*
 * Runs a private sound server for the test process through a shell script, started by the first
 * address() call and removed in TearDown. m_ownFolder and m_address hold its state: the folder
 * outlives end() and restart(), while an empty address makes the next address() call start the
 * server again. pactl and parec reach it through PULSE_SERVER in their own environment.
 * PluggedSoundDevices loads and unloads modules on it, and OwnSoundServer decides whether this
 * process itself may be pointed at it.
 */
#include "support/VirtualSoundServer.h"

#include "support/PulseClient.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <QtEndian>

#include <cmath>
#include <csignal>

namespace testsupport {

namespace {

constexpr QLatin1String kMarker{"PULSE_SERVER='"};

} // namespace

// Made on first use and registered as a gtest environment, so that TearDown runs after the last
// test.
VirtualSoundServer *VirtualSoundServer::forThisProgram()
{
    static VirtualSoundServer *const server = [] {
        auto *made = new VirtualSoundServer; // gtest owns it
        ::testing::AddGlobalTestEnvironment(made);
        return made;
    }();
    return server;
}

// An empty result means failure, with the reason in `why`, which must not be null and is left
// alone on success. After a failed start the folder is kept, and the next call tries again in it.
QString VirtualSoundServer::address(QString *why)
{
    if (!m_address.isEmpty())
        return m_address;
    if (m_ownFolder.isEmpty()) {
        // Short: the socket's path has a limit.
        QTemporaryDir folder(QStringLiteral("/tmp/pemvo-test-audio-XXXXXX"));
        if (!folder.isValid()) {
            *why = QStringLiteral("no private folder: ") + folder.errorString();
            return {};
        }
        // The QTemporaryDir ends with this block and would take the folder with it; TearDown
        // removes it instead.
        folder.setAutoRemove(false);
        m_ownFolder = folder.path();
    }
    const QString said = virtualAudio(QStringLiteral("start"), m_ownFolder);
    const qsizetype at = said.indexOf(kMarker);
    if (at < 0) {
        *why = said;
        return {};
    }
    // The marker includes the opening quote, so the address runs up to the next one:
    // PULSE_SERVER='unix:/tmp/a' gives unix:/tmp/a.
    m_address = said.mid(at + kMarker.size()).section('\'', 0, 0);
    return m_address;
}

// Returns standard output only, so an error that pactl prints to standard error leaves the result
// empty.
QString VirtualSoundServer::pactl(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(15000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// 0 when the file cannot be read or holds no number. Callers must check for that before kill,
// where pid 0 means the caller's whole process group.
qint64 VirtualSoundServer::pid() const
{
    QFile file(m_ownFolder + QStringLiteral("/run/pid"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed().toLongLong() : 0;
}

// The stopped server keeps its sockets open but answers nothing until resume(). m_paused lets
// end() and TearDown() wake it first, since a stopped process cannot act on a request to quit.
bool VirtualSoundServer::pause()
{
    const qint64 server = pid();
    m_paused = server > 0 && ::kill(pid_t(server), SIGSTOP) == 0;
    return m_paused;
}

bool VirtualSoundServer::resume()
{
    const qint64 server = pid();
    const bool resumed = server > 0 && ::kill(pid_t(server), SIGCONT) == 0;
    m_paused = m_paused && !resumed;
    return resumed;
}

void VirtualSoundServer::end()
{
    if (m_ownFolder.isEmpty() || m_address.isEmpty())
        return;
    if (m_paused)
        resume();
    virtualAudio(QStringLiteral("stop"), m_ownFolder);
    m_address.clear();
}

bool VirtualSoundServer::restart()
{
    if (m_ownFolder.isEmpty() || m_address.isEmpty())
        return false;
    end();
    QString why;
    return !address(&why).isEmpty();
}

QByteArray VirtualSoundServer::record(const QString &sink, int ms)
{
    QProcess parec;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
    parec.setProcessEnvironment(environment);
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--format=s16le"),
                 QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10"),
                 QStringLiteral("--raw")});
    if (!parec.waitForStarted(5000))
        return {};
    QByteArray pcm;
    // Counted in samples, not in time: a loaded machine may run parec late, never the server.
    const qsizetype wanted = qsizetype(ms) * 48 * 2;
    // Runs the event loop meanwhile, so queued work of the test goes on. 1000 ms wants 96000
    // bytes; when time runs out first, the result is shorter.
    waitUntil(
        [&] {
            pcm += parec.readAllStandardOutput();
            return pcm.size() >= wanted;
        },
        scaledMs(ms) + 10000);
    parec.kill();
    parec.waitForFinished(5000);
    return pcm.left(wanted);
}

// Goes by the folder, not the address, so a start that gave no address is stopped and cleared away
// too.
void VirtualSoundServer::TearDown()
{
    if (m_ownFolder.isEmpty())
        return;
    if (m_paused)
        resume();
    virtualAudio(QStringLiteral("stop"), m_ownFolder);
    QDir(m_ownFolder).removeRecursively();
    m_ownFolder.clear();
    m_address.clear();
}

QString VirtualSoundServer::virtualAudio(const QString &command, const QString &folder)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PEMVO_AUDIO_DIR"), folder);
    process.setProcessEnvironment(environment);
    // Merged so that the script's error text reaches address(), which hands it on as the reason.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), {sourcePath("scripts/virtual-audio.sh"), command});
    process.waitForFinished(15000);
    return QString::fromUtf8(process.readAll()).trimmed();
}

bool PluggedSoundDevices::plug(const QStringList &arguments)
{
    // load-module prints the new module's number; any other output counts as failure. m_modules
    // and m_arguments stay parallel, entry for entry.
    const QString module = m_server->pactl(QStringList{QStringLiteral("load-module")} + arguments);
    bool isNumber = false;
    module.toInt(&isNumber);
    if (!isNumber)
        return false;
    m_modules.append(module);
    m_arguments.append(arguments);
    return true;
}

int PluggedSoundDevices::flapNewest(int awayMs)
{
    if (m_modules.isEmpty())
        return -1;
    // Taken off both lists first: if the flap fails, unplugAll no longer tries to unload this
    // module.
    const QStringList arguments = m_arguments.takeLast();
    const QString module = m_modules.takeLast();
    QString why;
    QElapsedTimer away;
    away.start();
    // One connection for both steps: two pactl runs took 1-2 s on a loaded machine, longer than a
    // loose plug is away.
    const qint64 loaded =
        PulseClient(m_server->address(&why))
            .flap(module.toUInt(), arguments.value(0), arguments.mid(1).join(QLatin1Char(' ')), awayMs);
    if (loaded < 0)
        return -1;
    m_modules.append(QString::number(loaded));
    m_arguments.append(arguments);
    return int(away.elapsed());
}

bool PluggedSoundDevices::unplugAll(const std::function<bool()> &gone)
{
    if (m_modules.isEmpty())
        return true;
    // Newest first, so a module that builds on an earlier one goes before it.
    for (auto it = m_modules.crbegin(); it != m_modules.crend(); ++it)
        m_server->pactl({QStringLiteral("unload-module"), *it});
    m_modules.clear();
    m_arguments.clear();
    // Qt hears of each device going on this thread, as its event loop runs.
    return !gone || waitUntil(gone, 20000);
}

double heardShare(const QByteArray &pcm, double thresholdDb)
{
    constexpr qsizetype kWindow = 480; // 10 ms
    // A last part of a window is dropped: 96000 bytes make 100 windows, and 25 loud ones give
    // 0.25.
    const qsizetype windows = pcm.size() / 2 / kWindow;
    if (windows == 0)
        return 0;
    const double threshold = 32768.0 * std::pow(10.0, thresholdDb / 20.0);
    qsizetype loud = 0;
    for (qsizetype w = 0; w < windows; ++w) {
        double sum = 0;
        for (qsizetype i = 0; i < kWindow; ++i) {
            const double sample = qFromLittleEndian<qint16>(pcm.constData() + (w * kWindow + i) * 2);
            sum += sample * sample;
        }
        loud += std::sqrt(sum / kWindow) > threshold ? 1 : 0;
    }
    return double(loud) / double(windows);
}

QString ownDeviceName(const char *name)
{
    return QString::fromLatin1(name) + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
}

// The initializer writes into `why`, so that member has to be declared before `address`.
OwnSoundServer::OwnSoundServer(VirtualSoundServer *server) : address(server->address(&why))
{
    // Static, because a later object would read the address that an earlier one had put into the
    // environment.
    static const QString run = qEnvironmentVariable("PULSE_SERVER");
    runServer = run;
    const ::testing::UnitTest *unit = ::testing::UnitTest::GetInstance();
    // Counts the tests with a start time. The switch is made if this is the only one, or if
    // PULSE_SERVER already names this server, as after an earlier switch.
    int started = 0;
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const ::testing::TestSuite *suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j)
            started += suite->GetTestInfo(j)->result()->start_timestamp() != 0 ? 1 : 0;
    }
    // This test has started too.
    if (!address.isEmpty() && (started <= 1 || qEnvironmentVariable("PULSE_SERVER") == address)) {
        qputenv("PULSE_SERVER", address.toUtf8());
        switched = true;
    }
}

// An empty string means the switch was made and the tests can run.
std::string OwnSoundServer::whyNot() const
{
    if (address.isEmpty())
        return "no virtual sound server: " + why.toStdString();
    if (!switched)
        return "other tests of this process connected to another sound server first: run these tests alone, or "
               "together (ctest runs each alone)";
    return {};
}

int OwnSoundServer::playingClients(VirtualSoundServer *server)
{
    int playing = 0;
    // The third column is the client, "-" for a stream without one, such as a loopback module's:
    // "7, 1, 12" counts and "8, 1, -" does not.
    for (const QString &line : server->pactl({"list", "short", "sink-inputs"}).split('\n'))
        playing += !line.isEmpty() && line.section('\t', 2, 2) != QLatin1String("-") ? 1 : 0;
    return playing;
}

} // namespace testsupport
