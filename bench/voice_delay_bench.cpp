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
#include "support/VoiceDelay.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using benchfigures::percentile;
using testsupport::PulseDelay;

void printBlocks(const char *way, const std::vector<PulseDelay> &found, qint64 startUs, int seconds)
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
    testsupport::PrivateSoundServer teacherServer;
    testsupport::PrivateSoundServer studentServer;
    QString why;
    if (!teacherServer.start(&why) || !studentServer.start(&why)) {
        std::fprintf(stderr, "no private sound servers (pulseaudio): %s\n", why.toUtf8().constData());
        return 1;
    }
    testsupport::PulsedMicrophone teacherMicrophone(teacherServer.address());
    testsupport::PulsedMicrophone studentMicrophone(studentServer.address());
    if (!teacherMicrophone.plug() || !studentMicrophone.plug()) {
        std::fprintf(stderr, "no pulsed microphones\n");
        return 1;
    }
    // Before anything of this process meets a sound server.
    qputenv("PULSE_SERVER", teacherServer.address().toUtf8());
    qputenv("PEMVO_MEDIA_TEST_DEVICES", "0");
    QApplication app(argc, argv);
    ProcessTeardown::Scope teardown;
    int seconds = 30;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--seconds")); at >= 0)
        seconds = std::max(10, arguments.value(at + 1).toInt());
    testsupport::MosquittoBroker broker({{"1001", "key-a"}, {"1002", "key-b"}});
    if (!testsupport::MosquittoBroker::available(&why) || !broker.start(&why)) {
        std::fprintf(stderr, "no broker: %s\n", why.toUtf8().constData());
        return 1;
    }
    QTemporaryDir folder;
    const QString pulses = testsupport::writePulses(folder.path());

    AgoraRtcEngineKit teacher(QStringLiteral("bench"), nullptr);
    teacher.setBrokerUrl(broker.url());
    teacher.enableAudio();
    QWidget view;
    view.resize(320, 240);
    teacher.setupRemoteVideo(AgoraRtcVideoCanvas{1002, &view, AgoraRtcRenderModeFit});
    // Recorded from before the call: a null sink nobody listens to renders up to two seconds ahead,
    // and a stream that opens on it waited 1.7 s to start (its opening's backlog then kept), which
    // no device does.
    testsupport::MouthToEar heard(teacherServer.address(), studentServer.address());
    QProcess student;
    student.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!testsupport::startMediaPeer(student, studentServer.address(), broker.url(), "delay", 1002, "key-b")) {
        std::fprintf(stderr, "no media peer\n");
        return 1;
    }
    teacher.joinChannelByKey("key-a", "delay", {}, 1001, nullptr);
    if (!testsupport::waitUntil([&] { return teacher.isPeerConnected(1002); }, 30000)) {
        std::fprintf(stderr, "the call did not start\n");
        return 1;
    }
    // Timed from the moment the call runs: the start of a class.
    const qint64 startUs = g_get_monotonic_time();
    teacherMicrophone.startPulses(pulses);
    studentMicrophone.startPulses(pulses);
    testsupport::waitUntil([] { return false; }, seconds * 1000);
    heard.stop();
    const std::vector<PulseDelay> toStudent = heard.toStudent();
    const std::vector<PulseDelay> toTeacher = heard.toTeacher();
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
                all[0].size(), all[1].size(), static_cast<long long>(heard.teacherMouth.onsets().size()));
    teacher.leaveChannel(nullptr);
    student.write("quit\n");
    student.waitForFinished(10000);
    return 0;
}
