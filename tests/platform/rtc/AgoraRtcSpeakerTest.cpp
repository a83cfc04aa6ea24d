// A member's sound on a speaker, as a listener hears it (the speaker's sink monitor, each sample
// placed on the clock): fed in real time by a live source of 10 ms frames, in tone pulses whose
// onsets are timed at the push and again where they are heard.
#include "platform/rtc/AgoraRtcSpeaker.h"
#include "platform/rtc/AgoraRtcEffectPlayer.h"
#include "platform/rtc/AgoraRtcGst.h"

#include "support/TestSupport.h"
#include "support/TimedRecording.h"
#include "support/VirtualSoundServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <glib.h>

#include <cmath>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>

namespace {

testsupport::VirtualSoundServer *const speakerServer = testsupport::VirtualSoundServer::forThisProgram();

// What a listener may wait between a sound's arrival and its playing, on a loaded machine (a lasting
// backlog of the speaker's source alone was 250 ms).
constexpr qint64 kMostDelayUs = 220000;

// The same from a speaker's opening, where nothing came before: its sink and server buffers,
// nothing piled up (a source that kept what came while the stream opened played 130 ms late).
constexpr qint64 kOpeningDelayUs = 110000;

// Tone pulses of `toneFrames` every `periodFrames` 10 ms frames, pushed into a speaker as a live
// source delivers them; a burst pushes that many frames of silence at once.
class PulseFeeder
{
public:
    PulseFeeder(AgoraRtcSpeaker &speaker, int periodFrames, int toneFrames)
        : m_speaker(speaker)
        , m_period(periodFrames)
        , m_tone(toneFrames)
    {
        m_capture.reset(AgoraRtcGst::Capture::audio(
            QStringLiteral("audiotestsrc is-live=true wave=sine freq=1000 volume=0.5 samplesperbuffer=480"),
            [this](const QByteArray &frame) { feed(frame); }));
    }
    ~PulseFeeder() { m_capture.reset(); }
    bool running() const { return m_capture != nullptr; }
    void burst(int frames) { m_burst = frames; }
    // The pushes of each pulse's first frame (µs).
    QList<qint64> onsets() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_onsets;
    }

private:
    void feed(QByteArray pcm)
    {
        const int k = m_frame++;
        if (k % m_period >= m_tone)
            pcm.fill('\0');
        if (const int burst = m_burst.exchange(0); burst > 0) {
            const QByteArray silence(pcm.size(), '\0');
            for (int i = 0; i < burst; ++i)
                m_speaker.push(silence);
        }
        if (k % m_period == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_onsets.append(g_get_monotonic_time());
        }
        m_speaker.push(pcm);
    }

    AgoraRtcSpeaker &m_speaker;
    const int m_period;
    const int m_tone;
    std::atomic<int> m_frame{0};
    std::atomic<int> m_burst{0};
    mutable std::mutex m_mutex;
    QList<qint64> m_onsets;
    std::unique_ptr<AgoraRtcGst::Capture> m_capture;
};

// For each pushed onset from `fromUs` on, its delay to the first heard onset after it (within
// `withinUs`); -1 where none was heard. A sound that plays at once may be placed up to the monitor's
// lead before its push (a speaker's first stream, with little ahead of it, often is): no delay.
QList<qint64> delays(const QList<qint64> &pushed, const QList<qint64> &heard, qint64 fromUs, qint64 withinUs)
{
    QList<qint64> found;
    for (const qint64 push : pushed) {
        if (push < fromUs)
            continue;
        const auto it =
            std::lower_bound(heard.begin(), heard.end(), push - testsupport::TimedRecording::kMonitorLeadUs);
        found.append(it != heard.end() && *it - push <= withinUs ? std::max<qint64>(0, *it - push) : -1);
    }
    return found;
}

// A reward-like file: kFilePulses pulses of 50 ms, 50 ms apart, 48 kHz mono.
constexpr int kFilePulses = 15;
bool writePulses(const QString &file)
{
    constexpr int kPulseSamples = 2400;
    QByteArray pcm(kFilePulses * 2 * kPulseSamples * 2, '\0');
    for (int p = 0; p < kFilePulses; ++p)
        for (int i = 0; i < kPulseSamples; ++i)
            qToLittleEndian<qint16>(qint16(16000 * std::sin(2 * M_PI * 1000.0 * i / 48000.0)),
                                    pcm.data() + (p * 2 * kPulseSamples + i) * 2);
    return testsupport::writeMonoWav(file, pcm, 48000);
}

QString said(const QList<qint64> &us)
{
    QStringList text;
    for (const qint64 v : us)
        text.append(v < 0 ? QStringLiteral("none") : QString::number(v / 1000));
    return text.join(QLatin1Char(' ')) + QStringLiteral(" (ms)");
}

// The probe of a sound's start: pulses of 10, 20, ... 100 ms, one every 150 ms, pushed in 10 ms frames
// in real time; before them, what a speaker meets before a sound (a lead-in of short pulses, then a
// quiet in which nothing at all comes, or a burst of silence at once).
class ProbeFeeder
{
public:
    static constexpr int kPulses = 10;
    static constexpr int kPeriodFrames = 15;

    ProbeFeeder(AgoraRtcSpeaker &speaker, int leadInFrames, int quietFrames, int burstFrames)
        : m_speaker(speaker)
        , m_leadIn(leadInFrames)
        , m_quiet(quietFrames)
        , m_burst(burstFrames)
    {
        m_capture.reset(AgoraRtcGst::Capture::audio(
            QStringLiteral("audiotestsrc is-live=true wave=sine freq=1000 volume=0.5 samplesperbuffer=480"),
            [this](const QByteArray &frame) { feed(frame); }));
    }
    ~ProbeFeeder() { m_capture.reset(); }
    bool running() const { return m_capture != nullptr; }
    bool done() const { return m_frame.load() > m_leadIn + m_quiet + kPulses * kPeriodFrames; }
    // The pushes of each probe pulse's first frame (µs).
    QList<qint64> onsets() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_onsets;
    }
    static qint64 pulseUs(int pulse) { return (pulse + 1) * 10000; }

private:
    void feed(QByteArray pcm)
    {
        const int k = m_frame++;
        if (k < m_leadIn) {
            // 30 ms of tone every 150 ms.
            if (k % kPeriodFrames >= 3)
                pcm.fill('\0');
            m_speaker.push(pcm);
            return;
        }
        if (k < m_leadIn + m_quiet)
            return;
        const int p = k - m_leadIn - m_quiet;
        if (p == 0) {
            const QByteArray silence(pcm.size(), '\0');
            for (int i = 0; i < m_burst; ++i)
                m_speaker.push(silence);
        }
        if (p >= kPulses * kPeriodFrames)
            return;
        if (p % kPeriodFrames > p / kPeriodFrames)
            pcm.fill('\0');
        if (p % kPeriodFrames == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_onsets.append(g_get_monotonic_time());
        }
        m_speaker.push(pcm);
    }

    AgoraRtcSpeaker &m_speaker;
    const int m_leadIn;
    const int m_quiet;
    const int m_burst;
    std::atomic<int> m_frame{0};
    mutable std::mutex m_mutex;
    QList<qint64> m_onsets;
    std::unique_ptr<AgoraRtcGst::Capture> m_capture;
};

class AgoraRtcSpeakerTest : protected testsupport::OwnSoundServer, public ::testing::Test
{
protected:
    AgoraRtcSpeakerTest() : OwnSoundServer(speakerServer) {}
    void SetUp() override
    {
        PEMVO_ON_OWN_SOUND_SERVER();
        ASSERT_TRUE(AgoraRtcGst::ensureInitialized());
        for (const char *name : {"pemvo_speaker_a", "pemvo_speaker_b"}) {
            const QString sink = testsupport::ownDeviceName(name);
            ASSERT_TRUE(devices.plug({"module-null-sink", "sink_name=" + sink}));
            sinks.append(sink);
        }
    }
    void TearDown() override { devices.unplugAll({}); }
    // Waits for `ms` of the clock, heard on `recording`.
    static bool hear(const testsupport::TimedRecording &recording, int ms)
    {
        const qint64 until = recording.recordedMs() + ms;
        return testsupport::waitUntil([&] { return recording.recordedMs() >= until; }, ms + 10000);
    }

    // A file played once as the reward is, on the first sink: what was heard, from when.
    struct Played
    {
        std::unique_ptr<testsupport::TimedRecording> heard;
        qint64 startedAt = 0;
        QList<qint64> onsets; // from its start on
    };
    // `meanwhile` runs once the play started.
    void playEffect(const QString &file, Played *played, const std::function<void()> &meanwhile = {})
    {
        played->heard = std::make_unique<testsupport::TimedRecording>(address, sinks.at(0));
        testsupport::TimedRecording &heard = *played->heard;
        ASSERT_TRUE(heard.started());
        ASSERT_TRUE(hear(heard, 100));
        AgoraRtcEffectPlayer player(QStringLiteral("effect test"));
        QSignalSpy finished(&player, &AgoraRtcEffectPlayer::finished);
        played->startedAt = g_get_monotonic_time();
        ASSERT_TRUE(player.play(file, sinks.at(0)));
        if (meanwhile)
            meanwhile();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !finished.isEmpty(); }, 10000));
        ASSERT_TRUE(hear(heard, 800));
        heard.stop();
        for (const qint64 at : heard.onsets())
            if (at >= played->startedAt)
                played->onsets.append(at);
    }

    testsupport::PluggedSoundDevices devices{speakerServer};
    QStringList sinks;
};

// A backlog (a second of sound at once, as a stalled network hands it over) drains: a few seconds
// later the sound plays as soon after its arrival as before, and every pulse is heard.
TEST_F(AgoraRtcSpeakerTest, ABacklogDrainsToABoundedDelay)
{
    AgoraRtcSpeaker speaker(QStringLiteral("speaker test"));
    testsupport::TimedRecording heard(address, sinks.at(0));
    ASSERT_TRUE(heard.started());
    speaker.play(sinks.at(0));
    PulseFeeder feeder(speaker, 50, 10);
    ASSERT_TRUE(feeder.running());
    ASSERT_TRUE(hear(heard, 2500));
    const qint64 burstAt = g_get_monotonic_time();
    feeder.burst(100);
    ASSERT_TRUE(hear(heard, 6000));
    heard.stop();
    const QList<qint64> before = delays(feeder.onsets(), heard.onsets(), 0, 1000000);
    // The pulses pushed until half a second before the recording's end.
    QList<qint64> after = delays(feeder.onsets(), heard.onsets(), burstAt + 3000000, 450000);
    after.removeLast();
    ASSERT_GE(after.size(), 3);
    for (const qint64 delay : after) {
        EXPECT_GE(delay, 0) << "before " << said(before).toStdString() << ", after " << said(after).toStdString();
        EXPECT_LE(delay, kMostDelayUs) << "before " << said(before).toStdString() << ", after "
                                       << said(after).toStdString();
    }
    std::printf("speaker delay before the burst %s, 3 s after %s\n", qPrintable(said(before)), qPrintable(said(after)));
}

// What comes from the moment a speaker starts to play is heard, and soon: nothing that piles up
// while its stream opens is kept as delay, and nothing after the first pulse is lost.
TEST_F(AgoraRtcSpeakerTest, NothingIsLostOrKeptAsDelayWhileTheSpeakerOpens)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        AgoraRtcSpeaker speaker(QStringLiteral("speaker test"));
        testsupport::TimedRecording heard(address, sinks.at(0));
        ASSERT_TRUE(heard.started());
        ASSERT_TRUE(hear(heard, 100));
        speaker.play(sinks.at(0));
        PulseFeeder feeder(speaker, 50, 10);
        ASSERT_TRUE(feeder.running());
        ASSERT_TRUE(hear(heard, 3000));
        heard.stop();
        // The pulses pushed until half a second before the recording's end.
        QList<qint64> found = delays(feeder.onsets(), heard.onsets(), 0, 450000);
        found.removeLast();
        ASSERT_GE(found.size(), 4);
        // The first pulse may go with the opening on a loaded machine.
        EXPECT_LE(std::count(found.begin() + 1, found.end(), qint64(-1)), 0) << said(found).toStdString();
        // The first pulse may meet what piled up while the stream opened, until it is dropped; a
        // loaded machine may run one late, never most of them.
        EXPECT_LE(found.first(), kMostDelayUs) << said(found).toStdString();
        QList<qint64> later = found.mid(1);
        std::sort(later.begin(), later.end());
        EXPECT_LE(later.at(later.size() / 2), kOpeningDelayUs) << said(found).toStdString();
        EXPECT_LE(later.last(), kMostDelayUs) << said(found).toStdString();
        std::printf("delays from the opening on %s\n", qPrintable(said(found)));
    }
}

// The speaker moves to another device as it plays: the new stream opens before the old one stops,
// and the old one plays out what it holds, so that the sound goes on, on one of them, and the new
// one plays no later than the old one did.
TEST_F(AgoraRtcSpeakerTest, MovingToAnotherSpeakerLosesNothingAndKeepsTheDelay)
{
    AgoraRtcSpeaker speaker(QStringLiteral("speaker test"));
    testsupport::TimedRecording onA(address, sinks.at(0));
    testsupport::TimedRecording onB(address, sinks.at(1));
    ASSERT_TRUE(onA.started() && onB.started());
    speaker.play(sinks.at(0));
    // 450 ms of tone, 50 ms of quiet.
    PulseFeeder feeder(speaker, 50, 45);
    ASSERT_TRUE(feeder.running());
    ASSERT_TRUE(hear(onA, 2000));
    const qint64 moveAt = g_get_monotonic_time();
    speaker.play(sinks.at(1));
    ASSERT_TRUE(hear(onB, 3500));
    onA.stop();
    onB.stop();
    // The longest quiet heard on both around the move: the pulses' own 50 ms, and what the
    // move costs (the old stream's unplayed sound, 40-70 ms, when it stopped as the new one took
    // over).
    qint64 longest = 0;
    qint64 quiet = 0;
    for (qint64 at = moveAt - 500000; at < moveAt + 1500000; at += 10000) {
        quiet = onA.loudAt(at) || onB.loudAt(at) ? 0 : quiet + 10000;
        longest = std::max(longest, quiet);
    }
    EXPECT_LE(longest, 80000) << "the longest quiet around the move (ms): " << longest / 1000;
    QList<qint64> later = delays(feeder.onsets(), onB.onsets(), moveAt + 2000000, 450000);
    later.removeLast(); // pushed too near the recording's end
    ASSERT_GE(later.size(), 2);
    for (const qint64 delay : later) {
        EXPECT_GE(delay, 0) << said(later).toStdString();
        EXPECT_LE(delay, kMostDelayUs) << said(later).toStdString();
    }
    std::printf("longest quiet around the move %lld ms; on the new speaker 2 s later %s\n",
                static_cast<long long>(longest / 1000), qPrintable(said(later)));
}

// A sound file played once (the reward) is heard from its first sample: its decoding starts only
// once the speaker takes sound, where it used to lose the file's start while the stream opened.
TEST_F(AgoraRtcSpeakerTest, ASoundFileIsHeardFromItsFirstSample)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("pulses.wav"));
    ASSERT_TRUE(writePulses(file));

    QStringList faults;
    for (int round = 0; round < 5; ++round) {
        Played played;
        ASSERT_NO_FATAL_FAILURE(playEffect(file, &played));
        const QList<qint64> &onsets = played.onsets;
        const qint64 startedAt = played.startedAt;
        if (onsets.size() != kFilePulses) {
            QStringList at;
            for (const qint64 o : onsets)
                at.append(QString::number((o - startedAt) / 1000));
            faults.append(
                QStringLiteral("round %1: %2 pulses heard (%3)").arg(round).arg(onsets.size()).arg(at.join(' ')));
            continue;
        }
        // The first pulse whole: a 10 ms window at each end may straddle it.
        const double loud = played.heard->heardShare(onsets.first() - 10000, onsets.first() + 60000) * 7;
        if (loud < 4)
            faults.append(QStringLiteral("round %1: the first pulse heard %2 ms").arg(round).arg(qRound(loud * 10)));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
}

// The application stalls for a moment while a reward plays (a busy machine): the server goes on
// playing, and the reward is heard whole and in time, its pulses a period apart. Delivered in real
// time, the speaker held too little for it: the sound stopped for the rest of the stall, and the
// pulses after it came that much later.
TEST_F(AgoraRtcSpeakerTest, ASoundFileIsHeardWholeThroughAStallOfTheApplication)
{
    constexpr qint64 kPeriodUs = 100000;
    constexpr int kStallMs = 120;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("pulses.wav"));
    ASSERT_TRUE(writePulses(file));

    // The stall falls in a pulse, across a gap, and near the end.
    for (const int stallAtMs : {420, 760, 1180}) {
        SCOPED_TRACE(stallAtMs);
        // Another process stops this one for the stall, and lets it go on.
        const QString stall = QStringLiteral("sleep %1; kill -STOP %3; sleep %2; kill -CONT %3")
                                  .arg(stallAtMs / 1000.0)
                                  .arg(kStallMs / 1000.0)
                                  .arg(QCoreApplication::applicationPid());
        Played played;
        ASSERT_NO_FATAL_FAILURE(playEffect(file, &played, [&] {
            ASSERT_TRUE(QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), stall}));
        }));
        const QList<qint64> &onsets = played.onsets;
        const qint64 startedAt = played.startedAt;
        QStringList at;
        for (const qint64 o : onsets)
            at.append(QString::number((o - startedAt) / 1000));
        ASSERT_EQ(onsets.size(), kFilePulses) << at.join(' ').toStdString();
        for (qsizetype i = 1; i < onsets.size(); ++i)
            EXPECT_NEAR(onsets.at(i) - onsets.at(i - 1), kPeriodUs, 15000) << at.join(' ').toStdString();
    }
}

// A sound shorter than what a stream that ran dry waits for (a click, a word's last little) is heard
// all the same, and soon: it never waits for the next sound.
TEST_F(AgoraRtcSpeakerTest, AShortSoundAfterAQuietIsHeardAtOnce)
{
    AgoraRtcSpeaker speaker(QStringLiteral("speaker test"));
    testsupport::TimedRecording heard(address, sinks.at(0));
    ASSERT_TRUE(heard.started());
    speaker.play(sinks.at(0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return speaker.isOpen(); }, 10000));
    QByteArray tone(2 * 480 * 2, '\0');
    for (int i = 0; i < 2 * 480; ++i)
        qToLittleEndian<qint16>(qint16(16000 * std::sin(2 * M_PI * 1000.0 * i / 48000.0)), tone.data() + i * 2);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(hear(heard, 500));
        const qint64 pushedAt = g_get_monotonic_time();
        speaker.push(tone.left(960));
        speaker.push(tone.mid(960));
        ASSERT_TRUE(hear(heard, 500));
        const QList<qint64> found = delays({pushedAt}, heard.onsets(), 0, 450000);
        ASSERT_EQ(found.size(), 1);
        EXPECT_GE(found.first(), 0);
        EXPECT_LE(found.first(), kOpeningDelayUs);
        // 20 ms: a 10 ms window at each end may straddle it.
        EXPECT_GE(heard.heardShare(pushedAt, pushedAt + 450000) * 45, 1.5) << said(found).toStdString();
    }
}

struct SoundStart
{
    const char *name;
    int openedBeforeMs; // the speaker open this long before anything comes
    int leadInMs;       // short pulses before the quiet
    int quietMs;        // nothing at all comes
    int burstMs;        // silence pushed at once before the probe
};

void PrintTo(const SoundStart &c, std::ostream *os)
{
    *os << c.name;
}

class AgoraRtcSoundStartTest : public AgoraRtcSpeakerTest, public ::testing::WithParamInterface<SoundStart>
{};

// Each pulse from 20 ms on is heard whole, at the speaker's usual delay, whatever came before the
// sound: a speaker hears a member after a network stall, the courseware after a pause, the reward
// on a speaker that opened earlier, a call's first burst as it connects.
TEST_P(AgoraRtcSoundStartTest, EachSoundIsHeardFromItsStart)
{
    const SoundStart &c = GetParam();
    AgoraRtcSpeaker speaker(QStringLiteral("speaker test"));
    testsupport::TimedRecording heard(address, sinks.at(0));
    ASSERT_TRUE(heard.started());
    ASSERT_TRUE(hear(heard, 100));
    speaker.play(sinks.at(0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return speaker.isOpen(); }, 10000));
    ASSERT_TRUE(hear(heard, c.openedBeforeMs));
    ProbeFeeder feeder(speaker, c.leadInMs / 10, c.quietMs / 10, c.burstMs / 10);
    ASSERT_TRUE(feeder.running());
    ASSERT_TRUE(testsupport::waitUntil([&] { return feeder.done(); }, 20000));
    ASSERT_TRUE(hear(heard, 600));
    heard.stop();
    const QList<qint64> pushed = feeder.onsets();
    ASSERT_EQ(pushed.size(), ProbeFeeder::kPulses);
    const QList<qint64> heardOnsets = heard.onsets();
    // Heard in order, one onset for each pulse from 20 ms on (the 10 ms pulse is too short to tell
    // apart on the recording): a pulse lost would pair the next one's onset with it.
    QList<qint64> onsets;
    for (const qint64 at : heardOnsets)
        if (at >= pushed.at(1) && at <= pushed.last() + kMostDelayUs)
            onsets.append(at);
    QList<qint64> found;
    QStringList cut;
    if (onsets.size() != ProbeFeeder::kPulses - 1)
        cut.append(QStringLiteral("%1 onsets heard for %2 pulses").arg(onsets.size()).arg(ProbeFeeder::kPulses - 1));
    for (int pulse = 1; pulse < ProbeFeeder::kPulses && pulse - 1 < onsets.size(); ++pulse) {
        const qint64 onset = onsets.at(pulse - 1);
        const qint64 delay = onset - pushed.at(pulse);
        found.append(delay >= 0 && delay <= kMostDelayUs ? delay : -1);
        // Its length heard: a 10 ms window at each end may straddle it.
        const qint64 length = ProbeFeeder::pulseUs(pulse);
        const double windows = double(length + 20000) / 10000.0;
        const double loud = heard.heardShare(onset - 10000, onset + length + 10000) * windows;
        if (loud < double(length) / 10000.0 - 1.0)
            cut.append(QStringLiteral("%1 ms pulse heard %2 ms").arg(length / 1000).arg(qRound(loud * 10)));
    }
    const std::string text = said(found).toStdString() + " " + cut.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(std::count(found.begin(), found.end(), qint64(-1)), 0) << text;
    EXPECT_TRUE(cut.isEmpty()) << text;
    QList<qint64> sorted = found;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_FALSE(sorted.isEmpty()) << text;
    EXPECT_LE(sorted.at(sorted.size() / 2), kOpeningDelayUs) << text;
    std::printf("%s: delays of the 20-100 ms pulses %s\n", c.name, text.c_str());
}

INSTANTIATE_TEST_SUITE_P(Speaker, AgoraRtcSoundStartTest,
                         ::testing::Values(SoundStart{"AfterAQuietOf200ms", 0, 1000, 200, 0},
                                           SoundStart{"AfterAQuietOf500ms", 0, 1000, 500, 0},
                                           SoundStart{"AfterAQuietOf1s", 0, 1000, 1000, 0},
                                           SoundStart{"AfterAQuietOf2s", 0, 1000, 2000, 0},
                                           SoundStart{"OpenedASecondBefore", 1000, 0, 0, 0},
                                           SoundStart{"OpenedTwoSecondsBefore", 2000, 0, 0, 0},
                                           SoundStart{"AfterABurstAsItOpens", 0, 0, 0, 600}),
                         [](const ::testing::TestParamInfo<SoundStart> &info) { return std::string(info.param.name); });

} // namespace
