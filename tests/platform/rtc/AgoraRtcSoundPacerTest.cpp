// What the members hear of the teacher, frame by frame on a simulated clock: the silence runs
// beside the microphone at 10 ms a frame, and the microphone's frames come as a machine delivers
// them (on time, late in bursts, or not at all for a while and then with a backlog).
#include "platform/rtc/AgoraRtcSoundPacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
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

} // namespace
