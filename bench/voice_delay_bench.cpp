// Mouth-to-ear delay of a call on loopback, both ways: the media engine (the teacher, in this
// process) and tools/media-peer (the student), each on a private PulseAudio server of its own.
// Each side's microphone hears tone pulses (200 ms of 1 kHz each second) played into a null sink
// behind it; a pulse's onset is timed where it enters (that sink's monitor) and where it arrives
// (the other side's speaker monitor), both placed on the monotonic clock (TimedRecording).
// Prints, for each block of 10 s, the median and largest delay each way.
//
//   bench_voice_delay_bench [--seconds N]   (30 by default; 930 for the figure after 15 minutes)
#include "BenchFigures.h"
#include "general/utils/ProcessTeardown.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"
#include "support/TimedRecording.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using benchfigures::percentile;

// A private sound server (scripts/virtual-audio.sh) with a microphone that hears what is played
// into its feed.
struct SoundServer
{
    QTemporaryDir folder{QStringLiteral("/tmp/pemvo-delay-XXXXXX")};
    QString address;
    std::unique_ptr<QProcess> feed;

    QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PEMVO_AUDIO_DIR"), folder.path());
        environment.insert(QStringLiteral("PULSE_SERVER"), address);
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForFinished(15000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    bool start()
    {
        const QString said =
            run(QStringLiteral("bash"), {QStringLiteral(PEMVO_SOURCE_DIR "/scripts/virtual-audio.sh"), "start"});
        address = said.section('\'', 1, 1);
        if (address.isEmpty())
            return false;
        run("pactl", {"load-module", "module-null-sink", "sink_name=onset_feed"});
        run("pactl", {"load-module", "module-remap-source", "master=onset_feed.monitor", "source_name=onset_mic",
                      "source_properties=device.description=Onset-Microphone"});
        run("pactl", {"set-default-source", "onset_mic"});
        return true;
    }
    // Plays the pulses into the feed, over and over.
    bool startPulses(const QString &file)
    {
        feed = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), address);
        feed->setProcessEnvironment(environment);
        feed->start("bash", {"-c",
                             "while :; do pacat --playback --device=onset_feed --format=s16le --rate=48000 "
                             "--channels=1 --raw --latency-msec=20 \"$0\" || exit; done",
                             file});
        return feed->waitForStarted(5000);
    }
    ~SoundServer()
    {
        if (feed) {
            feed->kill();
            feed->waitForFinished(5000);
        }
        if (!address.isEmpty())
            run(QStringLiteral("bash"), {QStringLiteral(PEMVO_SOURCE_DIR "/scripts/virtual-audio.sh"), "stop"});
    }
};

// 10 s of pulses: 200 ms of a 1 kHz tone each second.
QString writePulses(const QString &folder)
{
    QByteArray pcm;
    for (int i = 0; i < 48000 * 10; ++i) {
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

// Each onset entered at `mouth` with the first one heard at `ear` within 900 ms: (when, delay).
std::vector<std::pair<qint64, double>> delays(const QList<qint64> &mouth, const QList<qint64> &ear)
{
    std::vector<std::pair<qint64, double>> found;
    for (const qint64 at : mouth) {
        const auto it = std::lower_bound(ear.begin(), ear.end(), at);
        if (it != ear.end() && *it - at < 900000)
            found.emplace_back(at, double(*it - at) / 1000.0);
    }
    return found;
}

void printBlocks(const char *way, const std::vector<std::pair<qint64, double>> &found, qint64 startUs, int seconds)
{
    for (int block = 0; block * 10 < seconds; ++block) {
        std::vector<double> ms;
        for (const auto &[at, delay] : found) {
            if (at >= startUs + block * 10000000LL && at < startUs + (block + 1) * 10000000LL)
                ms.push_back(delay);
        }
        if (ms.empty()) {
            std::printf("%-18s %4d-%4d s: no pulse heard\n", way, block * 10, block * 10 + 10);
            continue;
        }
        std::printf("%-18s %4d-%4d s: median %6.1f ms, largest %6.1f ms (%zu pulses)\n", way, block * 10,
                    block * 10 + 10, percentile(ms, 0.5), *std::max_element(ms.begin(), ms.end()), ms.size());
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("PEMVO_ICE_LOOPBACK_ONLY", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SoundServer teacherServer;
    SoundServer studentServer;
    if (!teacherServer.start() || !studentServer.start()) {
        std::fprintf(stderr, "no private sound servers (pulseaudio)\n");
        return 1;
    }
    // Before anything of this process meets a sound server.
    qputenv("PULSE_SERVER", teacherServer.address.toUtf8());
    qputenv("PEMVO_MEDIA_TEST_DEVICES", "0");
    QApplication app(argc, argv);
    ProcessTeardown::Scope teardown;
    int seconds = 30;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--seconds")); at >= 0)
        seconds = std::max(10, arguments.value(at + 1).toInt());
    testsupport::MosquittoBroker broker({{"1001", "key-a"}, {"1002", "key-b"}});
    QString why;
    if (!testsupport::MosquittoBroker::available(&why) || !broker.start(&why)) {
        std::fprintf(stderr, "no broker: %s\n", why.toUtf8().constData());
        return 1;
    }
    QTemporaryDir folder;
    const QString pulses = writePulses(folder.path());

    AgoraRtcEngineKit teacher(QStringLiteral("bench"), nullptr);
    teacher.setBrokerUrl(broker.url());
    teacher.enableAudio();
    QWidget view;
    view.resize(320, 240);
    teacher.setupRemoteVideo(AgoraRtcVideoCanvas{1002, &view, AgoraRtcRenderModeFit});
    QProcess student;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), studentServer.address);
    environment.insert(QStringLiteral("PEMVO_MEDIA_TEST_DEVICES"), QStringLiteral("0"));
    student.setProcessEnvironment(environment);
    student.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    student.start(QStringLiteral(PEMVO_BINARY_DIR "/tools/media-peer/pemvo-media-peer"),
                  {"--broker", broker.url(), "--channel", "delay", "--uid", "1002", "--key", "key-b"});
    if (!student.waitForStarted(10000)) {
        std::fprintf(stderr, "no media peer\n");
        return 1;
    }
    teacher.joinChannelByKey("key-a", "delay", {}, 1001, nullptr);
    if (!testsupport::waitUntil([&] { return teacher.isPeerConnected(1002); }, 30000)) {
        std::fprintf(stderr, "the call did not start\n");
        return 1;
    }
    // Timed from the moment the call runs: the start of a class.
    testsupport::TimedRecording teacherMouth(teacherServer.address, QStringLiteral("onset_feed"));
    testsupport::TimedRecording teacherEar(teacherServer.address, QStringLiteral("pemvo_speaker"));
    testsupport::TimedRecording studentMouth(studentServer.address, QStringLiteral("onset_feed"));
    testsupport::TimedRecording studentEar(studentServer.address, QStringLiteral("pemvo_speaker"));
    const qint64 startUs = g_get_monotonic_time();
    teacherServer.startPulses(pulses);
    studentServer.startPulses(pulses);
    testsupport::waitUntil([] { return false; }, seconds * 1000);
    for (testsupport::TimedRecording *recording : {&teacherMouth, &teacherEar, &studentMouth, &studentEar})
        recording->stop();
    const auto toStudent = delays(teacherMouth.onsets(), studentEar.onsets());
    const auto toTeacher = delays(studentMouth.onsets(), teacherEar.onsets());
    printBlocks("teacher -> student", toStudent, startUs, seconds);
    printBlocks("student -> teacher", toTeacher, startUs, seconds);
    std::vector<double> all[2];
    for (const auto &[at, ms] : toStudent)
        all[0].push_back(ms);
    for (const auto &[at, ms] : toTeacher)
        all[1].push_back(ms);
    std::printf("mouth to ear, whole run: teacher -> student median %.1f ms (p90 %.1f), student -> teacher "
                "median %.1f ms (p90 %.1f); pulses heard %zu and %zu of %lld\n",
                percentile(all[0], 0.5), percentile(all[0], 0.9), percentile(all[1], 0.5), percentile(all[1], 0.9),
                all[0].size(), all[1].size(), static_cast<long long>(teacherMouth.onsets().size()));
    teacher.leaveChannel(nullptr);
    student.write("quit\n");
    student.waitForFinished(10000);
    return 0;
}
