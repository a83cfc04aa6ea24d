// A looping sound's next round starts on the thread of sound jobs as each round ends, while its owner
// may start a round again at that very moment (the courseware sound's round restarted by the window's
// thread): neither ever waits for the other. The round's end is told on a streaming thread, and a
// rewind holds the loop's lock through its flushing seek, which waits for that thread.
#include "platform/rtc/AgoraRtcGst.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

TEST(AgoraRtcCaptureLoop, RewindsAsTheRoundsEndNeverHang)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 10 ms: a round ends every few hundred microseconds, delivered as fast as it comes.
    const QString path = dir.filePath("click.wav");
    ASSERT_TRUE(testsupport::writeMonoWav(path, QByteArray(960, '\x10'), AgoraRtcGst::kAudioRate));
    std::atomic<int> ends{0};
    std::unique_ptr<AgoraRtcGst::Capture> capture(AgoraRtcGst::Capture::audio(
        QStringLiteral("filesrc name=file ! wavparse"), [](const QByteArray &) {},
        AgoraRtcGst::Capture::Pace::AsItComes, path, [&] { ++ends; }));
    ASSERT_TRUE(capture);
    capture->loopRounds();
    ASSERT_TRUE(testsupport::waitWithoutEvents([&] { return ends.load() >= 10; }, 10000)) << ends.load();

    constexpr int kRewinds = 300;
    std::atomic<int> rewound{0};
    std::thread owner([&] {
        for (int i = 0; i < kRewinds; ++i) {
            capture->rewind(AgoraRtcGst::Capture::Lead::InHand);
            ++rewound;
        }
    });
    const bool finished = testsupport::waitWithoutEvents([&] { return rewound.load() == kRewinds; }, 20000);
    if (!finished) {
        // Stuck for good: the capture and the thread stay as they are, and the program's end
        // reports them.
        owner.detach();
        (void)capture.release();
        FAIL() << "the owner's rewinds stopped after " << rewound.load() << " of " << kRewinds << ", at " << ends.load()
               << " ends";
    }
    owner.join();
    const int before = ends.load();
    EXPECT_TRUE(testsupport::waitWithoutEvents([&] { return ends.load() >= before + 10; }, 10000))
        << "the rounds stopped after the rewinds";
}

} // namespace
