// Mouth to ear, both ways, as the members of a call meet it: this process is the teacher, on the
// program's sound server, tools/media-peer the student, on a server of its own. Each side's
// microphone hears tone pulses; each pulse is timed where it enters and where the other side's
// speaker plays it (VoiceDelay.h).
#include "platform/rtc/AgoraRtcEngineKit.h"

#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"
#include "support/VirtualSoundServer.h"
#include "support/VoiceDelay.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <glib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

testsupport::VirtualSoundServer *const delayServer = testsupport::VirtualSoundServer::forThisProgram();

const QString kChannel = QStringLiteral("delay-1");
constexpr quint64 kTeacher = 41001;
constexpr quint64 kStudent = 41002;
constexpr int kCallTimeoutMs = 30000;
// The sound's start and its settling: the speakers have opened and what piled up meanwhile has gone.
constexpr int kSettleMs = 3000;
// The pulses judged each way, one a second, and how many of them may go unheard.
constexpr int kPulses = 10;
constexpr int kMostUnheard = 3;
// What a listener may wait from the other side's mouth, on a loaded machine: the path takes
// 100-120 ms there; a speaker that keeps what piles up at its opening plays 320-380 ms late.
constexpr double kMostMedianMs = 250;
// How much later than the pulses after it a speaker's first sound may be heard: a 10 ms window at
// each end, a late thread. Keeping what came while the speaker waited for its device made it
// 65-150 ms.
constexpr double kFirstSoundLateMs = 50;

// The end of the sound heard on `recording` from `fromUs` on: its first quiet 10 ms window.
qint64 soundEnd(const testsupport::TimedRecording &recording, qint64 fromUs)
{
    qint64 at = fromUs;
    while (recording.loudAt(at) && at < fromUs + 2000000)
        at += 10000;
    return at;
}

// The end of the last sound heard on `recording` before `us` (within 900 ms); 0 where none was.
qint64 lastSoundEnd(const testsupport::TimedRecording &recording, qint64 us)
{
    for (qint64 at = us - 10000; at > us - 900000; at -= 10000)
        if (recording.loudAt(at))
            return at + 10000;
    return 0;
}

// The middle one of `delays` (not empty), in ms.
double medianMs(std::vector<testsupport::PulseDelay> delays)
{
    std::sort(delays.begin(), delays.end(), [](const auto &a, const auto &b) { return a.ms < b.ms; });
    return delays[delays.size() / 2].ms;
}

// One way of a call: where it is said, and where the other side hears it.
struct Way
{
    const char *name;
    const testsupport::TimedRecording &mouth;
    const testsupport::TimedRecording &ear;
};

std::array<Way, 2> waysOf(const testsupport::MouthToEar &heard)
{
    return {Way{"teacher to student", heard.teacherMouth, heard.studentEar},
            Way{"student to teacher", heard.studentMouth, heard.teacherEar}};
}

QString said(const std::vector<testsupport::PulseDelay> &delays)
{
    QStringList text;
    for (const testsupport::PulseDelay &delay : delays)
        text.append(QString::number(delay.ms, 'f', 0));
    return text.join(QLatin1Char(' ')) + QStringLiteral(" (ms)");
}

class AgoraRtcVoiceDelayTest : protected testsupport::OwnSoundServer, public ::testing::Test
{
protected:
    AgoraRtcVoiceDelayTest() : OwnSoundServer(delayServer) {}
    void SetUp() override
    {
        PEMVO_ON_OWN_SOUND_SERVER();
        PEMVO_START_BROKER(broker);
        QString why;
        ASSERT_TRUE(studentServer.start(&why)) << why.toStdString();
        teacherMicrophone.emplace(address);
        studentMicrophone.emplace(studentServer.address());
        ASSERT_TRUE(teacherMicrophone->plug());
        ASSERT_TRUE(studentMicrophone->plug());
        ASSERT_TRUE(folder.isValid());
        pulses = testsupport::writePulses(folder.path());
        ASSERT_FALSE(pulses.isEmpty());
    }
    void TearDown() override
    {
        teacher.reset();
        if (student.state() != QProcess::NotRunning) {
            student.write("quit\n");
            if (!student.waitForFinished(kCallTimeoutMs)) {
                student.kill();
                student.waitForFinished(5000);
            }
        }
    }
    // The machine's speaker and microphone (the program's server's), the test pattern's pictures,
    // the student's pictures drawn.
    void prepareTeacher()
    {
        teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture});
        teacher->setBrokerUrl(broker.url());
        teacher->enableAudio();
        remoteView.resize(320, 240);
        teacher->setupRemoteVideo(AgoraRtcVideoCanvas{kStudent, &remoteView, AgoraRtcRenderModeFit});
    }
    // Pulses each way through a call, once its sound has settled: nearly all heard, within a
    // quarter of a second.
    void eachSideHearsTheOtherWithinAQuarterSecond()
    {
        prepareTeacher();
        ASSERT_TRUE(testsupport::startMediaPeer(student, studentServer.address(), broker.url(), kChannel, kStudent,
                                                "key-student"));
        ASSERT_EQ(teacher->joinChannelByKey("key-teacher", kChannel, {}, kTeacher, nullptr), 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return teacher->isPeerConnected(kStudent); }, kCallTimeoutMs))
            << broker.log().toStdString() << student.readAllStandardError().toStdString();

        testsupport::MouthToEar heard(address, studentServer.address());
        ASSERT_TRUE(teacherMicrophone->startPulses(pulses));
        ASSERT_TRUE(studentMicrophone->startPulses(pulses));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !heard.teacherEar.onsets().isEmpty() && !heard.studentEar.onsets().isEmpty(); },
            kCallTimeoutMs))
            << "heard by the teacher: " << heard.teacherEar.onsets().size()
            << ", by the student: " << heard.studentEar.onsets().size() << "\n"
            << student.readAllStandardError().toStdString();
        ASSERT_TRUE(hear(heard.teacherEar, kSettleMs));

        const qint64 fromUs = g_get_monotonic_time();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return onsetsFrom(heard.teacherMouth, fromUs).size() >= kPulses
                       && onsetsFrom(heard.studentMouth, fromUs).size() >= kPulses;
            },
            kCallTimeoutMs));
        // The last pulses' arrival.
        ASSERT_TRUE(hear(heard.teacherEar, 1000));
        ASSERT_TRUE(hear(heard.studentEar, 1000));
        heard.stop();

        for (const Way &way : waysOf(heard)) {
            SCOPED_TRACE(way.name);
            const QList<qint64> entered = onsetsFrom(way.mouth, fromUs).mid(0, kPulses);
            ASSERT_EQ(entered.size(), kPulses);
            std::vector<testsupport::PulseDelay> delays = testsupport::pairOnsets(entered, way.ear.onsets());
            EXPECT_GE(int(delays.size()), kPulses - kMostUnheard) << said(delays).toStdString();
            if (delays.empty())
                continue;
            EXPECT_LE(medianMs(delays), kMostMedianMs) << said(delays).toStdString();
        }
    }
    // Waits for `ms` of the clock, heard on `recording`.
    static bool hear(const testsupport::TimedRecording &recording, int ms)
    {
        const qint64 until = recording.recordedMs() + ms;
        return testsupport::waitUntil([&] { return recording.recordedMs() >= until; }, ms + 10000);
    }
    // The onsets `recording` heard from `fromUs` on.
    static QList<qint64> onsetsFrom(const testsupport::TimedRecording &recording, qint64 fromUs)
    {
        QList<qint64> onsets = recording.onsets();
        onsets.erase(onsets.begin(), std::lower_bound(onsets.begin(), onsets.end(), fromUs));
        return onsets;
    }

    testsupport::MosquittoBroker broker{{{"41001", "key-teacher"}, {"41002", "key-student"}}};
    testsupport::PrivateSoundServer studentServer;
    std::optional<testsupport::PulsedMicrophone> teacherMicrophone;
    std::optional<testsupport::PulsedMicrophone> studentMicrophone;
    QTemporaryDir folder;
    QString pulses;
    std::unique_ptr<AgoraRtcEngineKit> teacher = std::make_unique<AgoraRtcEngineKit>("app", nullptr);
    QWidget remoteView;
    QProcess student;
};

// Once the call's sound has started and settled, each side hears the other's pulses within a
// quarter of a second, nearly all of them.
TEST_F(AgoraRtcVoiceDelayTest, EachSideHearsTheOtherWithinAQuarterSecond)
{
    eachSideHearsTheOtherWithinAQuarterSecond();
}

// The teacher's pictures are slow to make (a filter that takes 300 ms a picture, as a busy machine
// may hold the camera's thread): what the microphone hears goes on at its own pace. It waited
// behind each picture, and the microphone's source dropped what it could not hand on.
TEST_F(AgoraRtcVoiceDelayTest, TheTeacherIsHeardWholeThoughHisPicturesAreSlowToMake)
{
    const auto pictures = std::make_shared<std::atomic<int>>(0);
    teacher->setOutgoingFrameFilter([pictures](QImage &) {
        ++*pictures;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    eachSideHearsTheOtherWithinAQuarterSecond();
    EXPECT_GT(pictures->load(), 10) << "the pictures were made all along";
}

// The other side talks before the call opens: the first sound each side hears is what is said
// then, no later than the rest. It used to be a piece of what was said while the speaker waited for
// its device, heard 130 ms later than what followed.
TEST_F(AgoraRtcVoiceDelayTest, TheFirstSoundOfTheCallIsHeardAtTheUsualDelay)
{
    prepareTeacher();
    testsupport::MouthToEar heard(address, studentServer.address());
    ASSERT_TRUE(teacherMicrophone->startPulses(pulses));
    ASSERT_TRUE(studentMicrophone->startPulses(pulses));
    ASSERT_TRUE(
        testsupport::startMediaPeer(student, studentServer.address(), broker.url(), kChannel, kStudent, "key-student"));
    ASSERT_EQ(teacher->joinChannelByKey("key-teacher", kChannel, {}, kTeacher, nullptr), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !heard.teacherEar.onsets().isEmpty() && !heard.studentEar.onsets().isEmpty(); }, kCallTimeoutMs))
        << "heard by the teacher: " << heard.teacherEar.onsets().size()
        << ", by the student: " << heard.studentEar.onsets().size() << "\n"
        << broker.log().toStdString() << student.readAllStandardError().toStdString();
    // The pulses after the first sound, for the usual delay.
    ASSERT_TRUE(hear(heard.teacherEar, 4500));
    ASSERT_TRUE(hear(heard.studentEar, 500));
    heard.stop();

    for (const Way &way : waysOf(heard)) {
        SCOPED_TRACE(way.name);
        // The first sound may be a pulse's last part: its end tells its delay.
        const qint64 firstHeard = way.ear.onsets().first();
        const qint64 firstEnd = soundEnd(way.ear, firstHeard);
        const qint64 saidEnd = lastSoundEnd(way.mouth, firstEnd);
        ASSERT_GT(saidEnd, 0) << "nothing said in the 900 ms before the first sound heard";
        const double firstMs = double(firstEnd - saidEnd) / 1000.0;
        const QList<qint64> later = onsetsFrom(way.mouth, firstEnd + 500000);
        const std::vector<testsupport::PulseDelay> delays = testsupport::pairOnsets(later, way.ear.onsets());
        ASSERT_GE(delays.size(), 2u) << said(delays).toStdString();
        const double usualMs = medianMs(delays);
        EXPECT_LE(usualMs, kMostMedianMs) << said(delays).toStdString();
        EXPECT_LE(firstMs, usualMs + kFirstSoundLateMs)
            << "the first sound (" << (firstEnd - firstHeard) / 1000 << " ms) heard " << firstMs
            << " ms after it was said; the pulses after it " << said(delays).toStdString();
        std::printf("%s: the first sound %.0f ms after it was said, the pulses after it %s\n", way.name, firstMs,
                    qPrintable(said(delays)));
    }
}

} // namespace
