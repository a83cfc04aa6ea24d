// The video player of the courseware window on real files: the sample lesson's video (pictures and a
// sound track) plays its pictures to the clock, pauses, seeks and ends; a file it cannot play says
// so; and a player ended at any moment leaves nothing of its pipeline behind.

#include "platform/media/SilentVideoPlayer.h"

#include "support/Decoders.h"
#include "support/LibraryMessages.h"
#include "support/MainThreadGaps.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace {

using testsupport::waitUntil;

constexpr int kWait = 15000;
const QString kVideo = QStringLiteral("tools/sample-service/data/files/courseware/m2102/mouth-shapes.mp4");
const QString kSound = QStringLiteral("tools/sample-service/data/files/courseware/m2102/long-a-words.mp3");

QString copied(const QTemporaryDir &dir, const QString &relative)
{
    const QString target = dir.filePath(QFileInfo(relative).fileName());
    EXPECT_TRUE(QFile::copy(testsupport::sourcePath(relative), target)) << relative.toStdString();
    return target;
}

// The sample's background, 0x1f7399.
bool showsTheSample(const QImage &frame)
{
    if (frame.isNull())
        return false;
    const QColor c = frame.pixelColor(frame.width() / 10, frame.height() / 10);
    return std::abs(c.red() - 0x1f) < 30 && std::abs(c.green() - 0x73) < 30 && std::abs(c.blue() - 0x99) < 30;
}

TEST(SilentVideoPlayer, PlaysTheSamplesPicturesToTheClockPausesSeeksAndEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::MainThreadGaps gaps;
    SilentVideoPlayer player;
    QSignalSpy frames(&player, &SilentVideoPlayer::frameReady);
    QSignalSpy ended(&player, &SilentVideoPlayer::ended);
    QSignalSpy failed(&player, &SilentVideoPlayer::failed);
    player.setSource(copied(dir, kVideo));

    // Loaded paused on its first picture, the length and the size read.
    ASSERT_TRUE(waitUntil([&] { return player.isLoaded(); }, kWait));
    EXPECT_NEAR(player.duration(), 11000, 600);
    ASSERT_TRUE(waitUntil([&] { return !frames.isEmpty(); }, kWait)) << "the first picture, before playing";
    EXPECT_EQ(player.videoSize(), QSize(320, 240));
    EXPECT_TRUE(showsTheSample(frames.last().first().value<QImage>()));
    EXPECT_EQ(player.state(), SilentVideoPlayer::State::Stopped);

    // Playing: the position follows the clock, and the pictures come at the video's 15 a second.
    player.play();
    EXPECT_EQ(player.state(), SilentVideoPlayer::State::Playing);
    ASSERT_TRUE(waitUntil([&] { return player.position() >= 500; }, kWait));
    const int framesAt = player.framesDelivered();
    const qint64 at = player.position();
    waitUntil([] { return false; }, 1000);
    EXPECT_NEAR(player.position() - at, 1000, 300);
    // 15 a second; a late one may be dropped on a busy machine.
    EXPECT_GE(player.framesDelivered() - framesAt, 5) << "the pictures keep coming";
    EXPECT_TRUE(showsTheSample(frames.last().first().value<QImage>()));

    // Paused: the position and the picture stay.
    player.pause();
    EXPECT_EQ(player.state(), SilentVideoPlayer::State::Paused);
    waitUntil([] { return false; }, 200);
    const qint64 paused = player.position();
    const int framesPaused = player.framesDelivered();
    waitUntil([] { return false; }, 500);
    EXPECT_NEAR(player.position(), paused, 40);
    EXPECT_LE(player.framesDelivered() - framesPaused, 1);

    // Sought near the end and played: it ends on its length, stopped, and plays again from the start.
    player.setPosition(player.duration() - 600);
    ASSERT_TRUE(waitUntil([&] { return std::abs(player.position() - (player.duration() - 600)) < 200; }, kWait))
        << player.position();
    player.play();
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, kWait));
    EXPECT_EQ(player.state(), SilentVideoPlayer::State::Stopped);
    EXPECT_EQ(player.position(), player.duration());
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.position() > 200 && player.position() < 3000; }, kWait))
        << player.position();
    player.stop();
    ASSERT_TRUE(waitUntil([&] { return player.position() == 0; }, kWait)) << player.position();
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_LT(gaps.longestMs(), testsupport::scaledMs(1000)) << gaps.longestWhere().toStdString();
}

TEST(SilentVideoPlayer, PlaysWhatItCanAndSaysWhatItCannot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString junk = dir.filePath(QStringLiteral("junk.mp4"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    struct Case
    {
        const char *name;
        QString path;
        bool plays;
        QSize size;
    };
    const Case cases[] = {
        {"the sample video", copied(dir, kVideo), true, QSize(320, 240)},
        {"a sound file: no pictures, it still plays", copied(dir, kSound), true, QSize()},
        {"bytes that are no video", junk, false, QSize()},
        {"a file that is not there", dir.filePath(QStringLiteral("none.mp4")), false, QSize()},
    };
    // Each file that cannot play fails once, on its first error.
    const testsupport::ExpectedPipelineMessage errors(
        QStringLiteral("video player error from (decode|typefind|file): .*"),
        QStringLiteral("files that cannot be played, fed on purpose: each fails on its first state change"), 6);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SilentVideoPlayer player;
        QSignalSpy failed(&player, &SilentVideoPlayer::failed);
        player.setSource(c.path);
        player.play();
        ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty() || player.position() > 300; }, kWait));
        EXPECT_EQ(failed.isEmpty(), c.plays);
        EXPECT_EQ(player.videoSize(), c.size);
        if (!c.plays) {
            EXPECT_FALSE(player.isLoaded());
            EXPECT_EQ(player.state(), SilentVideoPlayer::State::Stopped);
        }
    }
}

// Ended at each moment of its life, a player leaves no decoder behind (its pipeline stopped and
// freed on the players' thread), and nothing of it reaches the player after its end.
TEST(SilentVideoPlayer, NothingOfAPlayerOutlivesItWhenEverItEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = copied(dir, kVideo);
    struct Case
    {
        const char *name;
        // With what tells that the player's decoder has come up.
        std::function<void(SilentVideoPlayer &, const std::function<bool()> &)> until;
    };
    const Case cases[] = {
        {"as it starts loading", [](SilentVideoPlayer &, const std::function<bool()> &) {}},
        {"with its decoder up, before the window handled anything",
         [](SilentVideoPlayer &, const std::function<bool()> &decoderUp) {
             ASSERT_TRUE(testsupport::waitWithoutEvents(decoderUp, kWait));
         }},
        {"loaded", [](SilentVideoPlayer &p,
                      const std::function<bool()> &) { ASSERT_TRUE(waitUntil([&] { return p.isLoaded(); }, kWait)); }},
        {"playing",
         [](SilentVideoPlayer &p, const std::function<bool()> &) {
             p.play();
             ASSERT_TRUE(waitUntil([&] { return p.position() > 300; }, kWait));
         }},
        {"given another file while playing",
         [&video](SilentVideoPlayer &p, const std::function<bool()> &) {
             p.play();
             ASSERT_TRUE(waitUntil([&] { return p.position() > 300; }, kWait));
             p.setSource(video);
             p.play();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Decoders decoders;
        qint64 longest = 0;
        for (int round = 0; round < 4; ++round) {
            const int decodersBefore = decoders.up();
            auto *player = new SilentVideoPlayer;
            player->setSource(video);
            c.until(*player, [&] { return decoders.up() > decodersBefore; });
            // The end's hold: the pipeline stops elsewhere.
            testsupport::MainThreadGaps gaps;
            delete player;
            waitUntil([] { return false; }, 20);
            longest = std::max(longest, gaps.longestMs());
        }
        ASSERT_TRUE(SilentVideoPlayer::drain(kWait));
        // What the streaming threads still posted went with the players.
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(decoders.alive(), 0) << "of " << decoders.up();
        EXPECT_LT(longest, testsupport::scaledMs(1000));
    }
}

} // namespace
