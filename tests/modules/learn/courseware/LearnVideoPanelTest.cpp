// The video courseware panel and its rows: the layouts, the rows from the lesson's videos on and
// off disk, both downloads of a row from the sample service, and the panel's close.

#include "CoursewareTestSupport.h"

#include "general/utils/Preferences.h"
#include "general/views/LearnProgressView.h"
#include "general/views/NSImageView.h"
#include "general/views/VideoListView.h"
#include "modules/learn/courseware/LearnShipinView.h"
#include "platform/media/SilentVideoPlayer.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

// Checks the courseware panel by building real panels and rows and reading back their geometry,
// visible buttons, state numbers and file paths. The records made here point at a loopback port
// where no test starts a server, so rows built from them depend on which files lie under the
// temporary resource folder. The download tests start a local sample service instead and wait on
// the button and the log. A record given no voice name has its voice path left unset, which
// differs from naming a sound file that is absent.
LessonVideo video(const QString &name, const QString &file, const std::optional<QString> &voice)
{
    LessonVideo v;
    v.setMid(QStringLiteral("m1"));
    v.setName(name);
    v.setPath(QStringLiteral("http://127.0.0.1:9/m1/") + file);
    if (voice)
        v.setVoicePath(QStringLiteral("http://127.0.0.1:9/m1/") + *voice);
    return v;
}

// Each test gets its own resource folder. Preferences holds that path outside the fixture, so
// TearDown clears it while the folder still exists; members are destroyed only afterwards.
class VideoPanelTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    testsupport::LoneClass lone;
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Preferences::setResourcePath(root.path());
    }
    // A closed player's last jobs (its file's opening among them) run on its worker: done before the
    // folder goes, or a loaded machine's worker opens a file already gone.
    void TearDown() override
    {
        EXPECT_TRUE(SilentVideoPlayer::drain(testsupport::scaledMs(10000)));
        Preferences::setResourcePath(std::nullopt);
    }
    // Writes one byte into the m1 folder that video() also uses in its addresses. The content is
    // not playable, so these files serve only tests of presence on disk. A failed ASSERT here
    // returns from this helper alone and the calling test goes on.
    void touch(const QString &name)
    {
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("m1"))));
        QFile file(root.filePath(QStringLiteral("m1/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
};

TEST_F(VideoPanelTest, RowsLayOutEachState)
{
    struct Case
    {
        int state;
        QSize size;
        bool play;
        bool download;
    };
    // Only state 0 offers the download and is 40 high; states 1 and 2 share the 80 high layout
    // with the play button.
    const Case cases[] = {
        {0, {280, 40}, false, true},
        {1, {280, 80}, true, false},
        {2, {280, 80}, true, false},
    };
    VideoListView list;
    list.show();
    for (const Case &c : cases) {
        // The list is the parent and deletes the rows. The state passed to the constructor lays
        // nothing out, which is why the checks before setState expect an empty size and both
        // buttons.
        auto *row = new LearnVideoUnitView(*lone.session, c.state, &list);
        row->show();
        EXPECT_EQ(row->size(), QSize(0, 0)) << "no layout before the first assignment";
        EXPECT_TRUE(row->playButton()->isVisibleTo(row) && row->downloadButton()->isVisibleTo(row));
        row->setState(c.state);
        // The title carries markup so that the checks below can tell plain text from rich text.
        row->setTitle(QStringLiteral("<b>Vowels</b>"));
        EXPECT_EQ(row->size(), c.size) << c.state;
        EXPECT_EQ(row->playButton()->isVisibleTo(row), c.play) << c.state;
        EXPECT_EQ(row->downloadButton()->isVisibleTo(row), c.download) << c.state;
        EXPECT_EQ(row->progressView()->isVisibleTo(row), c.download) << c.state;
        EXPECT_EQ(row->playButton()->geometry(), row->rect()) << "the whole row plays";
        EXPECT_EQ(row->titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("<b>Vowels</b>"));
        // QRect::bottom() is the last row of pixels inside the rectangle, hence 6 and not 5: in a
        // 40 high row it is 34, which leaves pixels 35 to 39 free.
        EXPECT_EQ(row->titleLabel()->geometry().bottom(), c.size.height() - 6) << "5 above the bottom";
        if (c.download) {
            EXPECT_EQ(row->downloadButton()->geometry(), QRect(245, 5, 30, 30));
        }
    }
    const auto rows = list.findChildren<LearnVideoUnitView *>();
    // The gap is 6 below the first row and 5 below the next: 40 + 6 = 46, then 46 + 80 + 5 = 131.
    EXPECT_EQ(rows[1]->y(), 46);
    EXPECT_EQ(rows[2]->y(), 131);
    // Another value keeps the layout; a click in state 0 does nothing.
    rows[0]->setState(7);
    EXPECT_EQ(rows[0]->size(), QSize(280, 40));
    // Back to 0 first, so that the click is made in the state whose play button must do nothing.
    rows[0]->setState(0);
    rows[0]->playButton()->click();
    EXPECT_EQ(rows[0]->state(), 0);
    EXPECT_EQ(rows[0]->videoWindow(), nullptr);
}

TEST_F(VideoPanelTest, BuildsRowsFromTheVideosOnAndOffDisk)
{
    // Only the first record finds both of its files. "Only video" lacks its sound and "Neither"
    // lacks both, while silent.mp4 waits for the record without a voice path further down.
    touch(QStringLiteral("both.mp4"));
    touch(QStringLiteral("both.mp3"));
    touch(QStringLiteral("only.mp4"));
    touch(QStringLiteral("silent.mp4"));
    LearnShipinView panel(*lone.session);
    panel.setResources(QList<LessonVideo>{video("Both", "both.mp4", QStringLiteral("both.mp3")),
                                          video("Only video", "only.mp4", QStringLiteral("only.mp3")),
                                          video("Neither", "none.mp4", QStringLiteral("none.mp3"))});
    const auto rows = panel.videoUnits();
    ASSERT_EQ(rows.size(), 3);
    // A row starts ready only when video and sound are both on disk; the video alone leaves it at
    // 0.
    const int states[] = {1, 0, 0};
    // The ready row is 80 high and the next one 40, so the tops are 80 + 6 = 86 and 86 + 40 + 5 =
    // 131.
    const int ys[] = {0, 86, 131};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->state(), states[i]) << i;
        EXPECT_EQ(rows[i]->y(), ys[i]) << i;
    }
    EXPECT_EQ(rows[0]->fileURL(), root.filePath(QStringLiteral("m1/both.mp4")));
    EXPECT_EQ(rows[0]->voiceFileURL(), root.filePath(QStringLiteral("m1/both.mp3")));
    EXPECT_EQ(rows[0]->voiceURL(), QStringLiteral("http://127.0.0.1:9/m1/both.mp3"));
    EXPECT_EQ(panel.placeholder(), nullptr);

    // Without a sound record: not ready even with the video on disk, no sound addresses. A second
    // assignment appends.
    panel.setResources(QList<LessonVideo>{video("Silent", "silent.mp4", std::nullopt)});
    ASSERT_EQ(panel.videoUnits().size(), 4);
    EXPECT_EQ(panel.videoUnits()[3]->state(), 0);
    EXPECT_EQ(panel.videoUnits()[3]->voiceURL(), QString());
    EXPECT_EQ(panel.videoUnits()[3]->voiceFileURL(), QString());

    // The placeholder for an empty or absent list stays through later assignments.
    for (const std::optional<QList<LessonVideo>> &none :
         {std::optional<QList<LessonVideo>>(QList<LessonVideo>()), std::optional<QList<LessonVideo>>()}) {
        // A new panel for each pass, because a placeholder once made is not removed.
        LearnShipinView empty(*lone.session);
        empty.setResources(none);
        ASSERT_NE(empty.placeholder(), nullptr);
        EXPECT_EQ(empty.placeholder()->geometry(), QRect(50, 100, 200, 201));
        empty.setResources(QList<LessonVideo>{video("Later", "later.mp4", std::nullopt)});
        EXPECT_EQ(empty.videoUnits().size(), 1);
        EXPECT_NE(empty.placeholder(), nullptr);
    }
    // The placeholder comes from assigning an empty or absent list, not from construction, so an
    // untouched panel has neither rows nor placeholder.
    LearnShipinView none(*lone.session);
    EXPECT_EQ(none.placeholder(), nullptr);
    EXPECT_TRUE(none.videoUnits().isEmpty());
}

TEST_F(VideoPanelTest, DownloadsBothFilesAndFailsCleanly)
{
    SampleService service;
    ASSERT_TRUE(service.listen());
    LearnVideoUnitView row(*lone.session, 0);
    // The shared helper takes the row through a complete download; the checks after it expect the
    // ready size, full progress and a button that can be used again.
    coursewaretest::downloadVideoRow(row, service, root);
    EXPECT_EQ(row.size(), QSize(280, 80));
    EXPECT_DOUBLE_EQ(row.progressView()->progress(), 1.0);
    EXPECT_TRUE(row.downloadButton()->isEnabled());

    struct Case
    {
        const char *video;
        const char *voice;
        int state;
        const char *error;
    };
    const QString base = coursewaretest::courseware(service, "m2102", QString());
    // Each case breaks one of the two downloads. A missing video leaves the row at 0. A missing
    // sound still lets it reach 1, unlike a row built from disk, which needs both files to start
    // there.
    const Case cases[] = {
        {"no-such.mp4", "mouth-shapes-voice.mp3", 0, "视频下载失败: "},
        {"mouth-shapes.mp4", "no-such.mp3", 1, "视频伴随音频下载失败: "},
    };
    for (const Case &c : cases) {
        // A fresh capture in each pass keeps the first case's error line out of the second case's
        // count.
        LogCapture log;
        LearnVideoUnitView other(*lone.session, 0);
        other.setVideoURL(base + QLatin1String(c.video));
        other.setFileURL(root.filePath(QStringLiteral("case/") + QLatin1String(c.video)));
        other.setVoiceURL(base + QLatin1String(c.voice));
        other.setVoiceFileURL(root.filePath(QStringLiteral("case/") + QLatin1String(c.voice)));
        other.setState(0);
        other.downloadButton()->click();
        // The click must disable the button at once, otherwise the wait that follows would be met
        // before any download had ended.
        EXPECT_FALSE(other.downloadButton()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return other.downloadButton()->isEnabled(); }, 10000)) << c.video;
        // Waited for separately, so the test does not rely on the error being logged before the
        // button comes back.
        ASSERT_TRUE(waitUntil([&] { return log.text().contains(QString::fromUtf8(c.error)); }, 20000)) << c.video;
        EXPECT_EQ(other.state(), c.state) << c.video;
        // Both error texts contain this phrase, so a count of 1 also shows that the other file
        // logged no failure.
        EXPECT_EQ(log.text().count(QStringLiteral("下载失败")), 1) << "one error line, for the failed file";
    }

    // Both addresses empty: the button stays disabled, nothing is fetched.
    const auto before = service.requests().size();
    LearnVideoUnitView empty(*lone.session, 0);
    empty.setState(0);
    empty.downloadButton()->click();
    // Lets events already queued run before the request count is compared.
    QCoreApplication::processEvents();
    EXPECT_FALSE(empty.downloadButton()->isEnabled());
    EXPECT_EQ(service.requests().size(), before);
}

TEST_F(VideoPanelTest, ClosingThePanelLeavesThePlayingVideoAlone)
{
    SampleService service;
    ASSERT_TRUE(service.listen());
    coursewaretest::FacadeStandIn facades;
    facades.user.setTeacherVideoOpened(true);
    QWidget board;
    // The board owns the panel only until the close detaches it; from then on the test must delete
    // it.
    auto *panel = new LearnShipinView(*facades.session, &board);
    LearnButton tool;
    tool.setDoubleState(true);
    tool.setIsSelected(true);
    panel->setControlBtn(&tool);
    int closed = 0;
    panel->setCloseHandler([&] { ++closed; });
    // Added without any addresses or paths; the download helper below supplies them and brings the
    // row to the ready state.
    panel->addShipinView(QStringLiteral("Mouth shapes"), {}, {}, {}, {}, 0, {});
    LearnVideoUnitView *row = panel->videoUnits()[0];
    coursewaretest::downloadVideoRow(*row, service, root);
    panel->setScreenShareOn(true);
    EXPECT_TRUE(row->screenShareOn());
    row->playButton()->click();
    ASSERT_TRUE(row->videoWindow());
    // Drops what opening the player recorded, so that the check after the close sees only calls
    // made by the close.
    facades.take();

    panel->closeEvent();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(tool.isSelected());
    EXPECT_EQ(panel->parentWidget(), nullptr);
    // State 2 is the one the row holds while its player is open; closing the panel must not put it
    // back to 1.
    EXPECT_EQ(row->state(), 2);
    EXPECT_TRUE(row->videoWindow()->isVisible());
    EXPECT_TRUE(facades.take().isEmpty());
    // Deleted here, while the session the panel refers to is still alive.
    delete panel;
}

} // namespace
