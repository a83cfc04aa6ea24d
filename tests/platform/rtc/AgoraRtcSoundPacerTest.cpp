// What the members hear of the teacher, frame by frame on a simulated clock: the silence runs
// beside the microphone at 10 ms a frame, and the microphone's frames come as a machine delivers
// them (on time, late in bursts, or not at all for a while and then with a backlog). The
// courseware sound rides on those frames.
#include "platform/rtc/AgoraRtcSoundPacer.h"
#include "platform/rtc/AgoraRtcMixQueue.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace {

using Source = AgoraRtcSoundPacer::Source;
constexpr qint64 kFrameUs = 10000;
constexpr qint64 kSecondUs = 1000000;

struct Sent
{
    int microphone = 0;
    int silence = 0;
    qint64 mostAhead = 0; // frames sent beyond one for each 10 ms since the start, at the most
};

// Runs `seconds` of the silence's frames and the microphone frames that `deliveries` gives (the
// times, in µs, at which each microphone frame arrives).
Sent run(int seconds, const std::vector<qint64> &deliveries)
{
    std::multimap<qint64, Source> arrivals;
    for (qint64 at = 0; at < seconds * kSecondUs; at += kFrameUs)
        arrivals.emplace(at + 5000, Source::Silence); // the two clocks are not in step
    for (qint64 at : deliveries)
        arrivals.emplace(at, Source::Microphone);
    AgoraRtcSoundPacer pacer;
    Sent sent;
    for (const auto &[at, source] : arrivals) {
        if (!pacer.admit(source, at))
            continue;
        ++(source == Source::Microphone ? sent.microphone : sent.silence);
        sent.mostAhead = std::max(sent.mostAhead, sent.microphone + sent.silence - at / kFrameUs);
    }
    return sent;
}

// Frames of 10 ms over [fromUs, toUs) of sound, each arriving at `arrival(its sound's end)`.
void deliver(std::vector<qint64> &deliveries, qint64 fromUs, qint64 toUs, const std::function<qint64(qint64)> &arrival)
{
    for (qint64 end = fromUs + kFrameUs; end <= toUs; end += kFrameUs)
        deliveries.push_back(arrival(end));
}

TEST(AgoraRtcSoundPacer, SendsTheMicrophoneAsItComesAndSilenceOnlyInItsRealGaps)
{
    struct Case
    {
        const char *name;
        int seconds;
        std::function<void(std::vector<qint64> &)> microphone;
        int microphoneSent; // at least
        int silenceAtMost;
        int silenceAtLeast;
    };
    const Case cases[] = {
        {"on time", 10, [](auto &d) { deliver(d, 0, 10 * kSecondUs, [](qint64 end) { return end; }); }, 1000, 1, 0},
        // A loaded machine runs the microphone's thread late: its frames come 150 ms at a time.
        // Silence goes out only before its first ones.
        {"late, in bursts", 10,
         [](auto &d) {
             deliver(d, 0, 10 * kSecondUs, [](qint64 end) { return (end + 149999) / 150000 * 150000 + 3000; });
         },
         980, 16, 0},
        // Not opened for the first second, then on time.
        {"opening", 5, [](auto &d) { deliver(d, kSecondUs, 5 * kSecondUs, [](qint64 end) { return end; }); }, 400, 101,
         75},
        // Stopped for 10 s (a sound server that stopped answering), then its backlog of those 10 s
        // at twice the pace, then on time.
        {"back with a backlog", 30,
         [](auto &d) {
             deliver(d, 0, 5 * kSecondUs, [](qint64 end) { return end; });
             deliver(d, 5 * kSecondUs, 25 * kSecondUs, [](qint64 end) {
                 return end < 15 * kSecondUs ? 15 * kSecondUs + (end - 5 * kSecondUs) / 2 : end;
             });
             deliver(d, 25 * kSecondUs, 30 * kSecondUs, [](qint64 end) { return end; });
         },
         1900, 1001, 950},
        {"never opens", 5, [](auto &) {}, 0, 500, 499},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qint64> deliveries;
        c.microphone(deliveries);
        const Sent sent = run(c.seconds, deliveries);
        EXPECT_GE(sent.microphone, c.microphoneSent);
        EXPECT_LE(sent.silence, c.silenceAtMost);
        EXPECT_GE(sent.silence, c.silenceAtLeast);
        // Never faster than real time, never a gap: a frame for every 10 ms.
        EXPECT_LE(sent.mostAhead, 4);
        EXPECT_GE(sent.microphone + sent.silence, c.seconds * 100 - 25);
    }
}

// ---- the courseware sound on a machine that stalls ------------------------------------------

constexpr qsizetype kFrameBytes = 480 * 2;
constexpr qint16 kTone = 8000;
constexpr qint16 kMicrophone = 300;

// When a process stopped for `stopUs` of every `everyUs` (SIGSTOP and SIGCONT, or a machine
// that stalls) gets to run what was due at `dueUs`.
qint64 runsAt(qint64 dueUs, qint64 everyUs, qint64 stopUs)
{
    if (stopUs <= 0)
        return dueUs;
    const qint64 into = dueUs % everyUs;
    return into < everyUs - stopUs ? dueUs : dueUs - into + everyUs;
}

// What a member plays of the frames that went out, 10 ms a slot, back to back as they came: 'T'
// the tone, 's' no tone, '-' nothing came in time (a drop-out).
QByteArray played(const std::vector<std::pair<qint64, QByteArray>> &sent)
{
    QByteArray timeline;
    qint64 nextUs = sent.empty() ? 0 : sent.front().first;
    for (const auto &[atUs, pcm] : sent) {
        for (; nextUs + kFrameUs <= atUs; nextUs += kFrameUs)
            timeline.append('-');
        nextUs = std::max(nextUs, atUs) + kFrameUs;
        const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
        qint64 sum = 0;
        for (qsizetype i = 0; i < pcm.size() / 2; ++i)
            sum += std::abs(samples[i]);
        timeline.append(sum / std::max<qsizetype>(1, pcm.size() / 2) > kTone / 2 ? 'T' : 's');
    }
    return timeline;
}

// The lengths, in ms, of the tone and of the quiet between, as a listener hears them come and
// go: a drop-out belongs to what it interrupts. The first and last are cut off by the run.
std::vector<std::pair<char, int>> spans(const QByteArray &timeline)
{
    std::vector<std::pair<char, int>> result;
    char last = 0;
    for (char slot : timeline) {
        const char heard = slot == '-' ? last : slot;
        if (heard == 0)
            continue;
        if (heard != last)
            result.emplace_back(heard, 0);
        result.back().second += 10;
        last = heard;
    }
    if (result.size() >= 2) {
        result.erase(result.begin());
        result.pop_back();
    }
    return result;
}

TEST(AgoraRtcSoundPacer, TheCoursewareSoundKeepsItsTimingWhateverCarriesIt)
{
    // A file of 1 s of tone and 1 s of silence, round after round, mixed into what goes out: over
    // silence (no microphone) or a microphone. The process stalls; the sources' frames that fell
    // due meanwhile come in a burst once it runs, in either order.
    struct Case
    {
        const char *name;
        qint64 everyUs;
        qint64 stopUs;
        qint64 silenceBurstUs; // the silence's frames come this much at a time (a sanitizer's run)
        bool microphone;
        bool coursewareFirst; // after a stall, the courseware's frames come before the carrier's
    };
    const Case cases[] = {
        {"runs smoothly", kSecondUs, 0, 0, false, false},
        {"stopped 150 ms of every 300 ms", 300000, 150000, 0, false, false},
        {"stopped 150 ms of every 300 ms, the courseware's backlog first", 300000, 150000, 0, false, true},
        {"stopped 120 ms of every 500 ms", 500000, 120000, 0, false, false},
        {"the silence comes 100 ms at a time", kSecondUs, 0, 100000, false, false},
        {"stopped 400 ms of every 1000 ms", kSecondUs, 400000, 0, false, false},
        {"stopped 400 ms of every 1000 ms, the courseware's backlog first", kSecondUs, 400000, 0, false, true},
        {"stopped 150 ms of every 300 ms, over a microphone", 300000, 150000, 0, true, false},
    };
    constexpr int kSeconds = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enum Kind { Courseware, Silence, Microphone };
        // (when it comes, which comes first in a burst, when it fell due, what, its sound)
        std::vector<std::tuple<qint64, int, qint64, Kind, qint16>> arrivals;
        const int carrierOrder = c.coursewareFirst ? 1 : 0;
        for (qint64 end = kFrameUs; end <= kSeconds * kSecondUs; end += kFrameUs) {
            const qint64 silenceDue = end + 5000; // the clocks are not in step
            qint64 silenceAt = runsAt(silenceDue, c.everyUs, c.stopUs);
            if (c.silenceBurstUs > 0)
                silenceAt = (silenceAt + c.silenceBurstUs - 1) / c.silenceBurstUs * c.silenceBurstUs;
            arrivals.emplace_back(silenceAt, carrierOrder, silenceDue, Silence, 0);
            if (c.microphone) {
                const qint64 due = end + 7000;
                arrivals.emplace_back(runsAt(due, c.everyUs, c.stopUs), carrierOrder, due, Microphone, kMicrophone);
            }
            const qint64 due = end + 2000;
            const bool tone = (end - kFrameUs) % (2 * kSecondUs) < kSecondUs;
            arrivals.emplace_back(runsAt(due, c.everyUs, c.stopUs), 1 - carrierOrder, due, Courseware,
                                  tone ? kTone : 0);
        }
        std::sort(arrivals.begin(), arrivals.end());

        AgoraRtcSoundPacer pacer;
        AgoraRtcMixQueue mix;
        std::vector<std::pair<qint64, QByteArray>> sent;
        for (const auto &[atUs, order, dueUs, kind, level] : arrivals) {
            QByteArray pcm(kFrameBytes, Qt::Uninitialized);
            std::fill_n(reinterpret_cast<qint16 *>(pcm.data()), pcm.size() / 2, level);
            if (kind == Courseware) {
                mix.append(pcm, atUs);
                continue;
            }
            qint64 holeUs = 0;
            if (!pacer.admit(kind == Microphone ? Source::Microphone : Source::Silence, atUs, &holeUs))
                continue;
            mix.skip(holeUs, atUs);
            mix.mixInto(pcm, false);
            sent.emplace_back(atUs, pcm);
        }
        const QByteArray heard = played(sent);
        const std::vector<std::pair<char, int>> lengths = spans(heard);
        ASSERT_GE(lengths.size(), std::size_t(2 * kSeconds / 2 - 4)) << heard.constData();
        // Each second of tone and of quiet lasts a second, give or take a few frames, once the
        // member's playing has taken up the first stalls (its drop-outs stretch what they interrupt).
        QString said;
        bool kept = true;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            said += QStringLiteral("%1%2 ").arg(QLatin1Char(lengths[i].first)).arg(lengths[i].second);
            kept = kept && (i < 4 || std::abs(lengths[i].second - 1000) <= 30);
        }
        EXPECT_TRUE(kept) << said.toStdString() << "\n" << heard.constData();
        // What waits to be sent stays within what one stall holds back.
        EXPECT_LE(mix.pendingBytes(), 48 * 2 * (std::max(c.stopUs, c.silenceBurstUs) + 100000) / 1000);
    }
}

TEST(AgoraRtcMixQueue, ANewSoundOwesOnlyWhatFellDueSinceItsStart)
{
    // A courseware sound of 500 ms of tone starts (after an earlier one, or as the first); its parts
    // come 10 ms at a time, each at its end. The frames that carry it go out every 10 ms, but for a
    // hole of 150 ms that ends at `holeEndsUs` from the sound's start. What a member hears of it is
    // its length less what fell due during the hole.
    struct Case
    {
        const char *name;
        bool earlierSound;
        qint64 holeEndsUs;
        bool soundFirst; // at the same moment, the sound's part comes before the carrier's frame
        qint64 stallUs;  // the sound's parts due this long before the hole's end come with it
        bool oneFirst;   // of those, only the first comes before the carrier's frame
        int lostAtLeastMs;
        int lostAtMostMs;
    };
    const Case cases[] = {
        {"the hole ends with the sound's first part, after another sound", true, 10000, false, 0, false, 0, 10},
        {"the hole ends with the sound's first part, the first sound", false, 10000, false, 0, false, 0, 10},
        {"the hole ends after the sound's first part came", true, 10000, true, 0, false, 0, 10},
        {"the hole ends 30 ms into the sound", true, 30000, false, 0, false, 20, 30},
        // The machine stalled: the carrier and the sound come late together, the sound's time of the
        // hole is dropped to keep its timing.
        {"a stall in the middle of the sound", true, 300000, false, 150000, false, 140, 160},
        {"a stall in the middle of the sound, its parts first", true, 300000, true, 150000, false, 140, 160},
        {"a stall in the middle of the sound, one of its parts first", true, 300000, false, 150000, true, 140, 160},
    };
    constexpr qint64 kStartUs = 5000 * kSecondUs; // a monotonic clock of a machine up for a while
    constexpr qint64 kHoleUs = 150000;
    constexpr int kSoundMs = 500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enum Kind { Start, Sound, Carrier };
        // (when it comes, which comes first at one moment, what, its level)
        std::vector<std::tuple<qint64, int, Kind, qint16>> arrivals;
        const int soundOrder = c.soundFirst ? 0 : 1;
        if (c.earlierSound) {
            for (qint64 at = kStartUs - 3 * kSecondUs; at < kStartUs - 2 * kSecondUs; at += kFrameUs)
                arrivals.emplace_back(at, soundOrder, Sound, kMicrophone);
            arrivals.emplace_back(kStartUs - 2 * kSecondUs, -1, Start, 0); // it stops
        }
        arrivals.emplace_back(kStartUs, -1, Start, 0);
        for (qint64 end = kFrameUs; end <= kSoundMs * 1000; end += kFrameUs) {
            const bool stalled = end < c.holeEndsUs && end > c.holeEndsUs - c.stallUs;
            const bool first = stalled && c.oneFirst && end <= c.holeEndsUs - c.stallUs + kFrameUs;
            arrivals.emplace_back(kStartUs + (stalled ? c.holeEndsUs : end), first ? -1 : soundOrder, Sound, kTone);
        }
        for (qint64 at = kStartUs - 4 * kSecondUs; at <= kStartUs + kSecondUs; at += kFrameUs)
            if (at <= kStartUs + c.holeEndsUs - kHoleUs - kFrameUs || at >= kStartUs + c.holeEndsUs)
                arrivals.emplace_back(at, 1 - soundOrder, Carrier, 0);
        std::sort(arrivals.begin(), arrivals.end());

        AgoraRtcMixQueue mix;
        qint64 lastSentUs = -1;
        qsizetype toneSamples = 0;
        for (const auto &[atUs, order, kind, level] : arrivals) {
            if (kind == Start) {
                mix.clear();
                continue;
            }
            QByteArray pcm(kFrameBytes, Qt::Uninitialized);
            std::fill_n(reinterpret_cast<qint16 *>(pcm.data()), pcm.size() / 2, level);
            if (kind == Sound) {
                mix.append(pcm, atUs);
                continue;
            }
            mix.skip(lastSentUs < 0 ? 0 : atUs - lastSentUs - kFrameUs, atUs);
            lastSentUs = atUs;
            mix.mixInto(pcm, false);
            const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
            toneSamples += std::count(samples, samples + pcm.size() / 2, kTone);
        }
        const int lostMs = kSoundMs - int(toneSamples / 48);
        EXPECT_GE(lostMs, c.lostAtLeastMs);
        EXPECT_LE(lostMs, c.lostAtMostMs);
    }
}

TEST(AgoraRtcMixQueue, APausedOrRewoundSoundOwesNothingOfTheTimeItCameFromElsewhere)
{
    // 200 ms of sound, 10 ms at a time, each part at its end; then nothing of it for 800 ms (a
    // pause, or the time its next round took to start), during which the carrier leaves a hole of
    // 100 ms; then 200 ms more. Nothing of the sound fell due in that hole.
    constexpr qint64 kStartUs = 5000 * kSecondUs;
    AgoraRtcMixQueue mix;
    qsizetype toneSamples = 0;
    for (qint64 at = 10000; at <= 1200000; at += kFrameUs) {
        const bool sounds = at <= 200000 || at > 1000000;
        if (sounds) {
            QByteArray part(kFrameBytes, Qt::Uninitialized);
            std::fill_n(reinterpret_cast<qint16 *>(part.data()), part.size() / 2, kTone);
            mix.append(part, kStartUs + at);
        }
        if (at == 200000 || at == 1000000)
            mix.restart();
        if (at > 600000 && at < 700000)
            continue; // the carrier's hole
        mix.skip(at == 700000 ? 100000 : 0, kStartUs + at);
        QByteArray pcm(kFrameBytes, '\0');
        mix.mixInto(pcm, false);
        const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
        toneSamples += std::count(samples, samples + pcm.size() / 2, kTone);
    }
    EXPECT_EQ(toneSamples / 48, 400);
}

TEST(AgoraRtcMixQueue, APausedSoundKeepsWhatCameAheadAndPlaysOnInOrder)
{
    // A sound decoded 200 ms ahead: its first 200 ms come at once, then 10 ms every 10 ms. Paused
    // after 50 ms of it went out, for 500 ms, while the carrier goes on and leaves a hole of 250 ms;
    // then it plays on. Each part has a level of its own: what goes out is every part once, in
    // order, and nothing while paused.
    constexpr qint64 kStartUs = 5000 * kSecondUs;
    constexpr qint64 kPauseUs = 50000;
    constexpr qint64 kResumeUs = 550000;
    AgoraRtcMixQueue mix;
    qint16 nextPart = 1;
    const auto append = [&](qint64 atUs) {
        QByteArray part(kFrameBytes, Qt::Uninitialized);
        std::fill_n(reinterpret_cast<qint16 *>(part.data()), part.size() / 2, nextPart++);
        mix.append(part, kStartUs + atUs);
    };
    for (int i = 0; i < 20; ++i)
        append(0);
    std::vector<qint16> sent;
    qint64 lastSentUs = 0;
    for (qint64 at = kFrameUs; at <= 1000000; at += kFrameUs) {
        const bool paused = at > kPauseUs && at <= kResumeUs;
        if (at == kPauseUs + kFrameUs)
            mix.setPaused(true, kStartUs + at);
        if (at == kResumeUs + kFrameUs)
            mix.setPaused(false, kStartUs + at);
        if (!paused)
            append(at);
        if (at > 200000 && at <= 450000)
            continue; // the carrier's hole, inside the pause
        mix.skip(at - lastSentUs - kFrameUs, kStartUs + at);
        lastSentUs = at;
        QByteArray pcm(kFrameBytes, '\0');
        mix.mixInto(pcm, false);
        const qint16 level = reinterpret_cast<const qint16 *>(pcm.constData())[0];
        if (paused)
            EXPECT_EQ(level, 0) << "went out while paused, at " << at / 1000 << " ms";
        else if (level != 0)
            sent.push_back(level);
    }
    ASSERT_FALSE(sent.empty());
    for (std::size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(sent[i], qint16(i + 1)) << "part " << i;
    // The sound went on for the 500 ms it was not paused, its lead still waiting.
    EXPECT_EQ(sent.size(), std::size_t(50));
    EXPECT_EQ(mix.pendingBytes(), 20 * kFrameBytes);
}

} // namespace
