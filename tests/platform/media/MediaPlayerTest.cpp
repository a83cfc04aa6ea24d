// A media player ends without its decoder calling back into it, even when the decoder outlives it
// still running (its pipeline could not stop it): Qt 6.4 leaves its handlers on a decoder it drops.
#include "platform/media/MediaPlayer.h"

#include "support/MediaPlayerTeardownWatch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAudioOutput>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

TEST(MediaPlayer, ADecoderThatOutlivesItsPlayerNeverCallsIntoIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("reward.mp3");
    ASSERT_TRUE(QFile::copy(":/sounds/encouragemusic.mp3", file));
    struct Case
    {
        const char *name;
        QUrl source;
    };
    const Case cases[] = {
        {"a sound through a stream, as the reward's", QUrl("qrc:/sounds/encouragemusic.mp3")},
        {"a file, as courseware sound", QUrl::fromLocalFile(file)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::MediaPlayerTeardownWatch watch;
        auto *player = new MediaPlayer;
        player->setAudioOutput(new QAudioOutput(player));
        ASSERT_EQ(watch.watch(player), 1);
        player->setSource(k.source);
        player->play();
        ASSERT_TRUE(testsupport::waitUntil([&] { return watch.withDecoderUp() == 1; }, 10000))
            << watch.summary().toStdString();
        ASSERT_GT(watch.holdDecodersRunning(), 0);
        delete player;
        ASSERT_EQ(watch.destroyed(), 1);
        // The decoder stops only now: its pads go, and no handler of the destroyed player is called.
        watch.releaseDecoders();
        EXPECT_EQ(watch.callsIntoDestroyedPlayers(), 0) << watch.summary().toStdString();
    }
}

} // namespace
