/*
 * Sets up the two ends of a measured call and pairs what goes in with what comes out.
 * PrivateSoundServer runs the virtual-audio script in a temporary folder; PulsedMicrophone loads a
 * null sink and a source on its monitor through pactl, then loops the file from writePulses into
 * that sink. Call start before using the address, and plug before startPulses, whose pacat names
 * the sink plug loads. MouthToEar records both feeds and both speakers, and pairOnsets turns the
 * onset times into delays. Children are pointed at a server through their own environment, so this
 * process's PULSE_SERVER stays untouched.
 */
#include "support/VoiceDelay.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <unistd.h>

namespace testsupport {

namespace {

// Blocks for at most 15 s. A program that does not start, or has not finished by then, gives what
// it has printed so far, perhaps nothing, so callers judge by the text and not by an exit code.
QString run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
            QString *errors = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(15000);
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QProcessEnvironment onServer(const QString &server)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), server);
    return environment;
}

} // namespace

PrivateSoundServer::~PrivateSoundServer()
{
    // Runs before the members are destroyed, so the script still finds m_folder on disk.
    if (!m_address.isEmpty())
        virtualAudio(QStringLiteral("stop"));
}

bool PrivateSoundServer::start(QString *why)
{
    if (!m_folder.isValid()) {
        *why = QStringLiteral("no private folder: ") + m_folder.errorString();
        return false;
    }
    const QString said = virtualAudio(QStringLiteral("start"));
    // The address is the text between the first two single quotes: X='unix:/a' gives unix:/a, and
    // output without quotes gives an empty string, which counts as failure.
    m_address = said.section('\'', 1, 1);
    if (m_address.isEmpty())
        *why = said;
    return !m_address.isEmpty();
}

QString PrivateSoundServer::virtualAudio(const QString &command)
{
    // Its own folder only: never the server PULSE_SERVER names.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PEMVO_AUDIO_DIR"), m_folder.path());
    environment.remove(QStringLiteral("PULSE_SERVER"));
    QString errors;
    const QString said =
        run(QStringLiteral("bash"), {QStringLiteral(PEMVO_SOURCE_DIR "/scripts/virtual-audio.sh"), command},
            environment, &errors);
    // Standard error stands in only when standard output is empty, so a failed start still has
    // something for `why`.
    return said.isEmpty() ? errors : said;
}

PulsedMicrophone::~PulsedMicrophone()
{
    // The feed ends before its sink is unloaded. The negative pid addresses the process group
    // startPulses gave the shell.
    if (m_feed && m_feed->state() != QProcess::NotRunning) {
        // The loop and the pacat it runs.
        ::kill(-static_cast<pid_t>(m_feed->processId()), SIGKILL);
        m_feed->waitForFinished(5000);
    }
    if (!m_formerSource.isEmpty())
        pactl({QStringLiteral("set-default-source"), m_formerSource});
    // Newest first, since the remapped source depends on the monitor of the sink loaded before it.
    for (auto it = m_modules.crbegin(); it != m_modules.crend(); ++it)
        pactl({QStringLiteral("unload-module"), *it});
}

QString PulsedMicrophone::pactl(const QStringList &arguments)
{
    return run(QStringLiteral("pactl"), arguments, onServer(m_server));
}

bool PulsedMicrophone::plug()
{
    const QStringList modules[] = {
        {"load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(kFeed)},
        {"load-module", "module-remap-source", QStringLiteral("master=%1.monitor").arg(kFeed), "source_name=onset_mic",
         "source_properties=device.description=Onset-Microphone"},
    };
    for (const QStringList &arguments : modules) {
        // pactl prints the new module's index; anything but a number means the load failed.
        // Indexes are kept one by one, so the destructor also unloads a feed whose microphone
        // failed.
        const QString index = pactl(arguments);
        bool number = false;
        index.toInt(&number);
        if (!number)
            return false;
        m_modules.append(index);
    }
    // Asked before the switch, which would otherwise make the answer onset_mic.
    m_formerSource = pactl({"get-default-source"});
    pactl({"set-default-source", "onset_mic"});
    return true;
}

bool PulsedMicrophone::startPulses(const QString &pulses)
{
    m_feed = std::make_unique<QProcess>();
    m_feed->setProcessEnvironment(onServer(m_server));
    // A group of its own, so that the pacat playing goes with the loop.
    m_feed->setChildProcessModifier([] { ::setpgid(0, 0); });
    // The file path arrives as $0, so it needs no quoting inside the script. pacat ends with the
    // file and is started again; a failing pacat ends the loop.
    m_feed->start("bash", {"-c",
                           QStringLiteral("while :; do pacat --playback --device=%1 --format=s16le --rate=48000 "
                                          "--channels=1 --raw --latency-msec=20 \"$0\" || exit; done")
                               .arg(kFeed),
                           pulses});
    return m_feed->waitForStarted(5000);
}

QString writePulses(const QString &folder)
{
    QByteArray pcm;
    for (int i = 0; i < 48000 * 10; ++i) {
        // The first 9600 of each 48000 samples sound: i = 9599 is tone, i = 9600 silence, i =
        // 48000 tone again.
        const bool tone = i % 48000 < 48000 / 5;
        const qint16 sample = tone ? qint16(12000 * std::sin(2 * M_PI * 1000 * i / 48000.0)) : 0;
        char bytes[2];
        qToLittleEndian(sample, bytes);
        pcm.append(bytes, 2);
    }
    const QString path = folder + QStringLiteral("/pulses.raw");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pcm) != pcm.size())
        return {};
    return path;
}

bool startMediaPeer(QProcess &peer, const QString &server, const QString &brokerUrl, const QString &channel,
                    quint64 uid, const QString &key)
{
    QProcessEnvironment environment = onServer(server);
    environment.insert(QStringLiteral("PEMVO_MEDIA_TEST_DEVICES"), QStringLiteral("0"));
    peer.setProcessEnvironment(environment);
    peer.start(QStringLiteral(PEMVO_BINARY_DIR "/tools/media-peer/pemvo-media-peer"),
               {"--broker", brokerUrl, "--channel", channel, "--uid", QString::number(uid), "--key", key});
    return peer.waitForStarted(10000);
}

std::vector<PulseDelay> pairOnsets(const QList<qint64> &mouth, const QList<qint64> &ear)
{
    std::vector<PulseDelay> found;
    for (const qint64 at : mouth) {
        // Needs `ear` in ascending order, times in microseconds. With mouth 1000000 and 2000000
        // and ear 980000, 1180000 and 3180000, the first pairs at 180 ms; the second finds
        // 3180000, 1180 ms away, and is dropped. A limit below the one-second pulse spacing keeps
        // a lost pulse from pairing with the next one.
        const auto it = std::lower_bound(ear.begin(), ear.end(), at);
        if (it != ear.end() && *it - at < 900000)
            found.push_back({at, double(*it - at) / 1000.0});
    }
    return found;
}

MouthToEar::MouthToEar(const QString &teacherServer, const QString &studentServer)
    : teacherMouth(teacherServer, QString::fromLatin1(PulsedMicrophone::kFeed))
    , teacherEar(teacherServer, QStringLiteral("pemvo_speaker"))
    , studentMouth(studentServer, QString::fromLatin1(PulsedMicrophone::kFeed))
    , studentEar(studentServer, QStringLiteral("pemvo_speaker"))
{
}

void MouthToEar::stop()
{
    for (TimedRecording *recording : {&teacherMouth, &teacherEar, &studentMouth, &studentEar})
        recording->stop();
}

} // namespace testsupport
