// A courseware audio row needs no sound server: what is heard of it is the media engine's mixing,
// and the row itself only follows the file. Run here and again in a process without a sound server
// (nosound.* in ctest).

#include "CoursewareTestSupport.h"

#include "modules/learn/courseware/LearnAudioUnitView.h"
#include "modules/learn/util/LearnMediaPlayers.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::waitUntil;

TEST(AudioRowWithoutSoundServer, ReadsItsLengthAndPlaysToItsEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("three.wav"));
    coursewaretest::writeWav(file, 3.0);
    coursewaretest::FacadeStandIn facades;
    LearnAudioUnitView row(*facades.session, 1);
    row.setState(1);
    row.setFileURL(file);
    ASSERT_TRUE(waitUntil([&] { return row.duration() == 3; }, 15000)) << row.duration();
    EXPECT_EQ(row.end()->text(), QStringLiteral("00:03"));

    row.leftButton()->click();
    ASSERT_EQ(row.state(), 2);
    ASSERT_NE(row.player(), nullptr);
    qint64 furthest = 0;
    bool shown = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            if (row.player())
                furthest = std::max(furthest, row.player()->player()->position());
            shown = shown || row.start()->text() != QStringLiteral("00:00");
            return row.state() == 1;
        },
        15000))
        << "its end: " << furthest << " ms played";
    EXPECT_GT(furthest, 2000) << "it played in real time up to its end";
    EXPECT_TRUE(shown) << "the elapsed time moved";
    EXPECT_EQ(row.start()->text(), QStringLiteral("00:00"));
}
