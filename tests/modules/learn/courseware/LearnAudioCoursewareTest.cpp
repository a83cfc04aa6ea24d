// The audio courseware panel and its rows: layouts, time texts, downloads from the sample service,
// one audio at a time through the player registry with real players, and stopping with the class.

#include "CoursewareTestSupport.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/Preferences.h"
#include "general/views/LearnButton.h"
#include "general/views/LearnProgressView.h"
#include "general/views/NSImageView.h"
#include "general/views/VideoListView.h"
#include "general/views/ViewStyle.h"
#include "models/LessonAudio.h"
#include "modules/learn/courseware/LearnAudioUnitView.h"
#include "modules/learn/courseware/LearnYinpinView.h"
#include "modules/learn/util/LearnAVManager.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/util/LearnMediaPlayers.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "platform/media/SilentAudioPlayer.h"
#include "support/FakeClass.h"
#include "support/LibraryMessages.h"
#include "support/TestSupport.h"

#include <SampleService.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using testsupport::waitUntil;

namespace {

// The mid and the last part of the path decide where a row looks for its file: mid "m1" and a path
// ending in two.wav give m1/two.wav under the resource path.
std::shared_ptr<LessonResource> audio(const QString &mid, const QString &name, const QString &path)
{
    auto resource = std::make_shared<LessonAudio>();
    resource->setMid(mid);
    resource->setName(name);
    resource->setPath(path);
    return resource;
}

// Loads the named image afresh and compares pixels, because two pixmaps made separately are
// different objects even when they look alike. The size has to be the one the widget loaded its
// image at.
bool sameImage(const QPixmap &a, const QString &name, QSize size)
{
    return a.toImage() == ViewStyle::namedImage(name, size).toImage();
}

// The class the audio rows play in: it remembers the file mixed.
class AudioCoursewareTest : public ::testing::Test, protected testsupport::FakeClass<>
{
protected:
    // GoogleTest builds the fixture anew for each test, so no test finds files that another one
    // wrote or downloaded.
    QTemporaryDir root;

    // The resource path and the classroom layer are set through static calls and outlive the test,
    // so TearDown has to put both back.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Preferences::setResourcePath(root.path());
        LearnIMUtil::setClassroomLayerForTesting(im.get());
    }
    // Runs when the test's local panels and rows are already gone. What is left to undo is the
    // session's player registry, its delegate and the two static settings from SetUp.
    void TearDown() override
    {
        session->players().disposal();
        session->players().delegate.clear();
        LearnIMUtil::setClassroomLayerForTesting(nullptr);
        Preferences::setResourcePath(std::nullopt);
    }
    // Takes the recorded engine calls and keeps the names of the mixing ones, cut at the first
    // parenthesis. Taking empties the record, so each result covers only what happened since the
    // previous call. Tests therefore also call it just to discard old entries.
    QStringList mixCalls()
    {
        QStringList mix;
        for (const QString &call : engine.takeCalls()) {
            if (call.contains(QLatin1String("AudioMixing")))
                mix.append(call.section(QLatin1Char('('), 0, 0));
        }
        return mix;
    }
    // Writes into the m1 folder, which matches the mid most tests give their resources, so a row
    // with the same file name finds it on disk. Call it before the panel gets its resources if the
    // row is to start as downloaded.
    QString wav(const QString &name, double seconds)
    {
        const QString path = root.filePath(QStringLiteral("m1/") + name);
        coursewaretest::writeWav(path, seconds);
        return path;
    }
    // Waits until the row knows its length. If the length is there already the signal may not come
    // again, so the wait is skipped. A timeout fails the test but returns only from this helper,
    // and the caller's next lines still run.
    static void waitForEnd(LearnAudioUnitView &row)
    {
        QSignalSpy spy(&row, &LearnAudioUnitView::endTimeUpdated);
        if (row.duration() == 0) {
            ASSERT_TRUE(spy.wait(15000));
        }
    }
};

// The junk file's errors on the bus of the row's player and of its length probe: each pipeline's
// decoder finds no audio in it, and its type finder stops.
testsupport::ExpectedPipelineMessage junkFileErrors()
{
    // The caller has to hold the returned object in a variable for as long as such messages can
    // arrive; a temporary would end at once.
    return {QStringLiteral("silent player error from (decodebin\\d+|typefind): .*"),
            QStringLiteral("a file that cannot be decoded, fed on purpose to a row's player and its length probe"), 4};
}

} // namespace

TEST(LearnAudioUnitViewText, FormatsWholeSeconds)
{
    // The hours part appears from 3600 s on and is not limited to two digits: 3599 gives 59:59,
    // 3600 gives 01:00:00 and 360000 gives 100:00:00. A negative time shows as zero.
    const std::pair<qint64, const char *> cases[] = {
        {0, "00:00"},       {59, "00:59"},       {60, "01:00"},         {75, "01:15"}, {3599, "59:59"},
        {3600, "01:00:00"}, {36000, "10:00:00"}, {360000, "100:00:00"}, {-5, "00:00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(LearnAudioUnitView::formatTimeWithTime(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(LearnAudioUnitViewText, RoundsHalvesAwayFromZeroAndDropsQueries)
{
    // The values sit on both sides of a half second: 499 ms stays 0 and 500 ms becomes 1, 10499 ms
    // gives 10 and 10500 ms gives 11.
    const std::pair<qint64, int> rounding[] = {{0, 0},      {-1, 0},     {499, 0},   {500, 1},
                                               {10400, 10}, {10500, 11}, {10499, 10}};
    for (const auto &[ms, seconds] : rounding)
        EXPECT_EQ(LearnAudioUnitView::roundedSeconds(ms), seconds) << ms;
    // Both the query and the fragment are cut, so a token carried in an address does not reach the
    // text meant for the log.
    EXPECT_EQ(LearnAudioUnitView::logAddress(QStringLiteral("https://h/a.mp3?token=secret#x")),
              QStringLiteral("https://h/a.mp3"));
    EXPECT_EQ(LearnAudioUnitView::logAddress(QString()), QString());
}

TEST_F(AudioCoursewareTest, LaysOutEachState)
{
    struct Case
    {
        int state;
        QSize size;
        // Colour without alpha, which is why the comparisons mask with 0xFFFFFF: rgb() sets the
        // top byte to the alpha.
        QRgb background;
        bool times;
        const char *image;
        bool download;
    };
    const Case cases[] = {
        {0, {280, 40}, 0xF0F0F0, false, "voice", true},
        {1, {280, 60}, 0xF0F0F0, true, "audio_ready", false},
        {2, {280, 60}, 0xDCDCDC, true, "audio_play", false},
    };
    VideoListView list;
    for (const Case &c : cases) {
        // The list is the parent, so it deletes the rows, and findChildren below returns them in
        // the order they were made here.
        auto *row = new LearnAudioUnitView(*session, c.state, &list);
        EXPECT_EQ(row->size(), QSize(0, 0)) << "no layout before the first assignment";
        // This is the same state the constructor was given, and it must still lay the row out: a
        // shortcut for an unchanged state would leave the size at 0 by 0.
        row->setState(c.state);
        // A title with markup must appear letter for letter, hence the check for plain text
        // further down.
        row->setTitle(QStringLiteral("<b>Menu</b>"));
        EXPECT_EQ(row->size(), c.size) << c.state;
        EXPECT_EQ(row->backgroundColor().rgb() & 0xFFFFFF, c.background) << c.state;
        // The row itself is never shown here, so isVisible would be false for every child.
        // isVisibleTo tells whether the child would show once the row does.
        EXPECT_EQ(row->start()->isVisibleTo(row), c.times) << c.state;
        EXPECT_EQ(row->end()->isVisibleTo(row), c.times) << c.state;
        EXPECT_EQ(row->slider()->isVisibleTo(row), c.times) << c.state;
        EXPECT_EQ(row->downloadButton()->isVisibleTo(row), c.download) << c.state;
        EXPECT_EQ(row->progressView()->isVisibleTo(row), c.download) << c.state;
        EXPECT_TRUE(sameImage(row->leftButton()->image(), QLatin1String(c.image), {24, 24})) << c.state;
        EXPECT_EQ(row->titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(row->titleLabel()->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF,
                  c.state == 2 ? 0xF06450u : 0x666666u);
        EXPECT_FALSE(row->slider()->isEnabled());
    }
    // The list re-stacks on every assignment: rows 5.6 apart.
    EXPECT_EQ(list.findChildren<LearnAudioUnitView *>()[1]->y(), 46);
    // The offsets add up before rounding: 40 + 5.6 = 45.6 gives 46, and 45.6 + 60 + 5.6 = 111.2
    // gives 111. Adding to the rounded 46 would give 111.6 and so 112.
    EXPECT_EQ(list.findChildren<LearnAudioUnitView *>()[2]->y(), 111);
    // Another value changes nothing of the layout.
    auto *row = list.findChildren<LearnAudioUnitView *>()[0];
    row->setState(7);
    EXPECT_EQ(row->size(), QSize(280, 40));
    // A click in state 0 does nothing.
    row->setState(0);
    row->leftButton()->click();
    EXPECT_EQ(row->state(), 0);
}

TEST_F(AudioCoursewareTest, PanelBuildsRowsFromResourcesOnAndOffDisk)
{
    // Only the second file exists before the panel gets its resources, so the middle row starts in
    // state 1 and its neighbours in state 0.
    wav(QStringLiteral("two.wav"), 1.0);
    LearnYinpinView panel(*session);
    EXPECT_EQ(session->players().delegate.get(), &panel);
    panel.setResources({audio("m1", "One", "http://127.0.0.1:9/m1/one.wav"),
                        audio("m1", "Two", "http://127.0.0.1:9/m1/two.wav"),
                        audio("m1", "Three", "http://127.0.0.1:9/m1/three.wav")});
    ASSERT_EQ(panel.unitList().size(), 3);
    const int states[] = {0, 1, 0};
    // These follow from the states: a row of 40, then one of 60, with 5.6 after each.
    const int ys[] = {0, 46, 111};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(panel.unitList()[i]->state(), states[i]) << i;
        EXPECT_EQ(panel.unitList()[i]->y(), ys[i]) << i;
    }
    EXPECT_EQ(panel.unitList()[1]->titleLabel()->text(), QStringLiteral("Two"));
    EXPECT_EQ(panel.unitList()[1]->fileURL(), root.filePath(QStringLiteral("m1/two.wav")));
    EXPECT_EQ(panel.placeholder(), nullptr);

    // A resource without a path counts as downloaded, with empty addresses; a second assignment
    // appends.
    panel.setResources({audio("m1", "No path", QString())});
    ASSERT_EQ(panel.unitList().size(), 4);
    EXPECT_EQ(panel.unitList()[3]->state(), 1);
    EXPECT_EQ(panel.unitList()[3]->audioURL(), QString());
    // An empty list after rows adds no picture: the picture stands only for a panel without rows.
    panel.setResources({});
    EXPECT_EQ(panel.placeholder(), nullptr);
    LearnYinpinView unusable(*session);
    // A null entry must be skipped without making a row. The panel then counts as empty and gets
    // the picture, although the list it was given was not empty.
    unusable.setResources({nullptr});
    EXPECT_NE(unusable.placeholder(), nullptr) << "no row was made";

    LearnYinpinView empty(*session);
    empty.setResources({});
    ASSERT_NE(empty.placeholder(), nullptr);
    EXPECT_EQ(empty.placeholder()->geometry(), QRect(50, 100, 200, 201));
    empty.setResources({audio("m1", "Later", QString())});
    EXPECT_EQ(empty.unitList().size(), 1);
    EXPECT_NE(empty.placeholder(), nullptr);

    LearnYinpinView none(*session);
    // The picture comes from assigning resources, not from construction: a panel that was never
    // given a list has neither rows nor picture.
    EXPECT_EQ(none.placeholder(), nullptr);
    EXPECT_TRUE(none.unitList().isEmpty());
}

// The picture of a panel that had no rows stays when rows come later, behind them: every row shows
// whole over it and takes the pointer there.
TEST_F(AudioCoursewareTest, ThePictureOfAnEmptyPanelLiesBehindRowsThatComeLater)
{
    QWidget board;
    board.resize(800, 600);
    auto *panel = new LearnYinpinView(*session, &board);
    // The empty list has to come first, because the picture is made by it and must already exist
    // when the rows are added.
    panel->setResources({});
    ASSERT_NE(panel->placeholder(), nullptr);
    // Without a path each row is in state 1 and 60 high. Four of them, 65.6 apart, reach down to
    // about 257 in their list, well past the picture's top edge at 100.
    panel->setResources({audio("m1", "One", QString()), audio("m1", "Two", QString()), audio("m1", "Three", QString()),
                         audio("m1", "Four", QString())});
    board.show();
    // The board must be on show for the pointer check below, since childAt finds only visible
    // children.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    NSImageView *picture = panel->placeholder();
    ASSERT_TRUE(picture->isVisible());
    // The panel as composed, to be compared point by point with the picture and each row drawn by
    // themselves. The lookups take one image pixel per widget point, which holds at a device pixel
    // ratio of 1.
    const QImage shot = panel->grab().toImage();
    const QImage drawn = picture->grab().toImage().convertToFormat(QImage::Format_ARGB32);

    int covered = 0;   // points where a row lies over the picture
    int different = 0; // of those, points where the picture in front would show
    for (LearnAudioUnitView *row : panel->unitList()) {
        // Rows are not placed relative to the panel directly, so their position is mapped into the
        // panel's coordinates, the ones the picture's geometry uses.
        const QRect onPanel(row->mapTo(panel, QPoint(0, 0)), row->size());
        const QRect overlap = onPanel & picture->geometry();
        if (overlap.isEmpty())
            continue;
        // The row alone, on nothing: only its own opaque points count.
        QImage alone(row->size(), QImage::Format_ARGB32);
        alone.fill(Qt::transparent);
        // DrawWindowBackground is left out on purpose: the background would fill the image and
        // make points opaque that the row does not paint itself.
        row->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
        // QRect's bottom and right are the last points inside the rectangle, so both loops include
        // them.
        for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
            for (int x = overlap.left(); x <= overlap.right(); ++x) {
                const QPoint point(x, y);
                const QRgb own = alone.pixel(point - onPanel.topLeft());
                // A partly transparent point, such as a smoothed edge, mixes with what lies
                // beneath, so its colour cannot tell which widget is in front.
                if (qAlpha(own) != 255)
                    continue;
                ++covered;
                const QRgb behind = drawn.pixel(point - picture->pos());
                // Counts the points where the order matters. Where row and picture have the same
                // colour, the comparison below would hold with either one in front.
                if (qAlpha(behind) == 255 && (behind & 0xFFFFFF) != (own & 0xFFFFFF))
                    ++different;
                ASSERT_EQ(shot.pixel(point) & 0xFFFFFF, own & 0xFFFFFF)
                    << row->titleLabel()->text().toStdString() << " at " << x << "," << y;
                QWidget *hit = panel->childAt(point);
                // childAt returns the innermost widget, so a label or button inside the row is as
                // good as the row. A null result fails, as the row is no ancestor of it.
                ASSERT_TRUE(hit == row || row->isAncestorOf(hit)) << x << "," << y;
            }
        }
    }
    // The checks in the loop also pass when no point is compared, so both counts must be high. The
    // picture has 200 x 201 = 40200 points.
    EXPECT_GT(covered, 10000) << "the rows lie over most of the picture";
    EXPECT_GT(different, 1000) << "the picture in front would show";
}

TEST_F(AudioCoursewareTest, DragsFreelyAndEveryShowingStartsAtItsPlace)
{
    QWidget board;
    board.resize(800, 600);
    LearnYinpinView panel(*session);
    // setParent hides a widget, so the panel needs its own show call. It is declared after the
    // board and thus destroyed first, which takes it out of the board's children in time.
    panel.setParent(&board);
    board.show();
    panel.show();
    EXPECT_EQ(panel.pos(), QPoint(64, 86));
    // The global point of the press is worked out once, before the panel moves, and every later
    // step is measured from it.
    const QPointF from = panel.mapToGlobal(QPointF(150, 10));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 10), from, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&panel, &press);
    // Each step is an offset from the press, not from the step before. The first would take the
    // panel to (-136, 91), outside the board, which must be allowed. The second gives 64 + 30 = 94
    // and 86 - 20 = 66, so the first must not add to it.
    for (const QPointF step : {QPointF(-200, 5), QPointF(30, -20)}) {
        QMouseEvent drag(QEvent::MouseMove, QPointF(150, 10) + step, from + step, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&panel, &drag);
    }
    EXPECT_EQ(panel.pos(), QPoint(94, 66));
    // The dragged place is not kept: hiding and showing again puts the panel back at its start.
    panel.hide();
    panel.show();
    EXPECT_EQ(panel.pos(), QPoint(64, 86));
}

TEST_F(AudioCoursewareTest, DownloadsFromTheServiceAndFailsCleanly)
{
    SampleService service;
    ASSERT_TRUE(service.listen());
    const QString base = service.baseUrl().toString() + QStringLiteral("/files/courseware/m2101/");
    LearnYinpinView panel(*session);
    // One address that works, one the service does not have, and one whose last part is "..",
    // which gives no usable file name and so no local path.
    panel.setResources({audio("m2101", "Menu", base + QStringLiteral("menu-words.mp3")),
                        audio("m2101", "Missing", base + QStringLiteral("no-such.mp3")),
                        audio("m2101", "Unsafe", base + QStringLiteral(".."))});
    LearnAudioUnitView *good = panel.unitList()[0];
    LearnAudioUnitView *missing = panel.unitList()[1];
    LearnAudioUnitView *unsafe = panel.unitList()[2];
    ASSERT_EQ(good->state(), 0);

    good->downloadButton()->click();
    EXPECT_FALSE(good->downloadButton()->isEnabled()) << "a second click cannot start a second download";
    missing->downloadButton()->click();
    // A failed download leaves the row in state 0, where it was before, so the enabled button is
    // what tells that the second one has ended.
    ASSERT_TRUE(waitUntil([&] { return good->state() == 1 && missing->downloadButton()->isEnabled(); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("m2101/menu-words.mp3"))));
    EXPECT_DOUBLE_EQ(good->progressView()->progress(), 1.0);
    EXPECT_EQ(good->height(), 60);
    // The length is read from the file after the download and arrives later than state 1, so it
    // needs its own wait.
    ASSERT_TRUE(waitUntil([&] { return good->duration() > 0; }, 20000));
    EXPECT_EQ(good->end()->text(), LearnAudioUnitView::formatTimeWithTime(good->duration()));

    EXPECT_EQ(missing->state(), 0);
    // A failed download must not leave a file behind: a row that finds its file on disk starts as
    // downloaded.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("m2101/no-such.mp3"))));

    // No local path: nothing is fetched.
    EXPECT_EQ(unsafe->fileURL(), QString());
    // The count is taken before the click and compared after one round of events, which lets a
    // queued request go out if there was one.
    const auto before = service.requests().size();
    unsafe->downloadButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(service.requests().size(), before);
    EXPECT_EQ(unsafe->state(), 0);
    EXPECT_TRUE(unsafe->downloadButton()->isEnabled());
}

TEST_F(AudioCoursewareTest, TotalTimeRoundsTheFilesLength)
{
    const std::pair<double, int> cases[] = {{10.4, 10}, {10.5, 11}};
    for (const auto &[seconds, whole] : cases) {
        LearnAudioUnitView row(*session, 1);
        row.setState(1);
        // The length is part of the name (len10.4.wav, len10.5.wav), so the second row cannot read
        // the first one's file.
        row.setFileURL(wav(QStringLiteral("len%1.wav").arg(seconds), seconds));
        waitForEnd(row);
        EXPECT_EQ(row.duration(), whole) << seconds;
        EXPECT_EQ(row.end()->text(), LearnAudioUnitView::formatTimeWithTime(whole)) << seconds;
    }
    // With no file there is nothing to wait for: the length stays 0 and the label shows the zero
    // time right after the assignment.
    LearnAudioUnitView absent(*session, 1);
    absent.setFileURL(root.filePath(QStringLiteral("none.wav")));
    EXPECT_EQ(absent.duration(), 0);
    EXPECT_EQ(absent.end()->text(), QStringLiteral("00:00"));
}

namespace {

// 2 s of a soft tone, then 2.04 s of loud noise, mono 44.1 kHz: a VBR encoder spends few bits on a
// frame of the first and many on the second, so that the bitrate of some frames says little of the
// whole.
void writeToneThenNoise(const QString &path)
{
    constexpr int kRate = 44100;
    QByteArray data;
    // A fixed seed gives the same noise in every run, and so the same input for the encoder.
    quint32 noise = 12345;
    // 44100 * 404 / 100 = 178164 samples, which is 4.04 s. The multiplication comes first to stay
    // in whole numbers, and 17816400 still fits an int.
    for (int i = 0; i < kRate * 404 / 100; ++i) {
        qint16 v = 0;
        if (i < 2 * kRate) {
            v = qint16(9000 * std::sin(2 * std::numbers::pi * 440 * i / kRate));
        } else {
            // A linear congruential generator that relies on unsigned arithmetic wrapping at 32
            // bits.
            noise = noise * 1664525u + 1013904223u;
            // Uses the upper 16 bits, as the low bits of such a generator repeat quickly. Shifted
            // down by 32768 and halved, the samples lie between -16384 and 16383.
            v = qint16(int(noise >> 16) - 32768) / 2;
        }
        // Low byte first, the order of samples in a WAV file.
        data.append(char(v & 0xff));
        data.append(char((v >> 8) & 0xff));
    }
    ASSERT_TRUE(testsupport::writeMonoWav(path, data, kRate));
}

// Runs a tool that scripts/setup.sh installs; its standard output.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Also catches a tool that is not installed: the process never starts and the wait returns
    // false.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // ASSERT macros need a function that returns void, so this records the failure and returns
        // nothing. The caller goes on and must cope with empty output.
        ADD_FAILURE() << program.toStdString()
                      << " failed (scripts/setup.sh installs it): " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

TEST_F(AudioCoursewareTest, ReadsAnMp3sLengthWhetherOrNotAHeaderCountsItsFrames)
{
    const QString wave = root.filePath(QStringLiteral("tone-then-noise.wav"));
    writeToneThenNoise(wave);
    // LAME's -t leaves out the header (Xing, or Info for CBR) that counts the frames.
    const std::pair<const char *, QStringList> cases[] = {
        {"VBR without a header", {QStringLiteral("-V"), QStringLiteral("2"), QStringLiteral("-t")}},
        {"CBR without a header", {QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("-t")}},
        {"VBR with its header", {QStringLiteral("-V"), QStringLiteral("2")}},
        {"CBR with its header", {QStringLiteral("-b"), QStringLiteral("128")}},
    };
    int index = 0;
    // The first case is the hardest. The tone's frames come first and are small, so a length
    // guessed from the file size and their bitrate would be much too long.
    for (const auto &[name, options] : cases) {
        SCOPED_TRACE(name);
        const QString mp3 = root.filePath(QStringLiteral("m1/sound%1.mp3").arg(index++));
        // The m1 folder does not exist yet in this test, and the encoder is given a path inside
        // it.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(mp3).absolutePath()));
        // The sound goes to the file, so the returned output is not used; a failure has already
        // been recorded by runTool.
        runTool(QStringLiteral("lame"), QStringList{QStringLiteral("--quiet"), QStringLiteral("--noreplaygain")}
                                            + options + QStringList{wave, mp3});
        // What a listener hears of it: every frame decoded by another decoder, 16-bit mono.
        const QByteArray pcm =
            runTool(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), mp3, QStringLiteral("-f"),
                     QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                     QStringLiteral("44100"), QStringLiteral("-")});
        // Two bytes make a sample: 178164 samples are 356328 bytes, and 356328 / 2 * 1000 / 44100
        // = 4040 ms. Padding added by the encoder can make it a little more.
        const qint64 heardMs = pcm.size() / 2 * 1000 / 44100;
        // Stops here as well when a tool failed and the output is empty, before the players are
        // compared with a length of 0.
        ASSERT_GT(heardMs, 4000);

        SilentAudioPlayer player;
        // The spy is in place before the source is set, so the signal cannot be missed. The wait
        // is 5 s longer than the player's own load limit.
        QSignalSpy loaded(&player, &SilentAudioPlayer::loaded);
        player.setSource(mp3);
        ASSERT_TRUE(loaded.wait(SilentAudioPlayer::kLoadTimeoutMs + 5000));
        // The tolerance is a little over one MP3 frame, which at this rate holds 1152 samples,
        // about 26 ms.
        EXPECT_NEAR(player.duration(), heardMs, 30);

        LearnAudioUnitView row(*session, 1);
        row.setState(1);
        row.setFileURL(mp3);
        waitForEnd(row);
        // The expected text comes from the decoded length, not from a constant: 4040 ms is 4.04 s,
        // rounds to 4 and reads 00:04.
        EXPECT_EQ(row.end()->text().toStdString(),
                  LearnAudioUnitView::formatTimeWithTime(std::lround(heardMs / 1000.0)).toStdString())
            << heardMs << " ms heard";
    }
}

TEST_F(AudioCoursewareTest, PlaysOneAudioAtATimeAndStopsWithThePanelAndTheClass)
{
    wav(QStringLiteral("a.wav"), 4.0);
    wav(QStringLiteral("b.wav"), 4.0);
    LearnYinpinView panel(*session);
    bool closed = false;
    LearnButton tool;
    tool.setDoubleState(true);
    tool.setIsSelected(true);
    panel.setControlBtn(&tool);
    // The handler stops the players through the registry, so the checks after closeEvent cover
    // both that it is called and what stopping does to the rows.
    panel.setCloseHandler([&] {
        closed = true;
        session->players().stopAllAudioPlay();
    });
    // There is no c.wav on disk, so the third row is in state 0 and shows that taking over leaves
    // rows that are not downloaded alone.
    panel.setResources({audio("m1", "A", "http://h/m1/a.wav"), audio("m1", "B", "http://h/m1/b.wav"),
                        audio("m1", "C", "http://h/m1/c.wav")});
    LearnAudioUnitView *a = panel.unitList()[0];
    LearnAudioUnitView *b = panel.unitList()[1];
    LearnAudioUnitView *c = panel.unitList()[2];
    waitForEnd(*a);
    EXPECT_EQ(a->end()->text(), QStringLiteral("00:04"));
    // Discards what was recorded while the rows were set up, so that the next take holds only the
    // effect of the click.
    mixCalls();

    a->leftButton()->click();
    EXPECT_EQ(a->state(), 2);
    ASSERT_NE(a->player(), nullptr);
    EXPECT_TRUE(a->timer()->isActive());
    EXPECT_EQ(mixCalls().last(), QStringLiteral("startAudioMixing"));
    ASSERT_TRUE(waitUntil([&] { return a->start()->text() != QStringLiteral("00:00"); }, 20000))
        << "the time advances while the file plays";

    b->leftButton()->click();
    EXPECT_EQ(a->state(), 1);
    EXPECT_EQ(b->state(), 2);
    EXPECT_EQ(c->state(), 0);
    // The order matters: the first file's mix is stopped before the second one starts.
    EXPECT_EQ(mixCalls(), (QStringList{"stopAudioMixing", "startAudioMixing"}));
    // The state changes within the click but the time label follows later, hence a wait here and
    // none above.
    ASSERT_TRUE(waitUntil([&] { return a->start()->text() == QStringLiteral("00:00"); }, 20000))
        << "the row that was taken over shows its start";

    // Pause and play resume the same player and the mix.
    auto *player = b->player();
    b->leftButton()->click();
    EXPECT_EQ(b->state(), 1);
    EXPECT_EQ(mixCalls(), QStringList{"pauseAudioMixing"});
    b->leftButton()->click();
    EXPECT_EQ(b->state(), 2);
    EXPECT_EQ(b->player(), player);
    EXPECT_EQ(mixCalls(), QStringList{"resumeAudioMixing"});
    // Being taken over does not drop a player: both rows keep theirs in the registry.
    EXPECT_EQ(session->players().audioPlayers.size(), 2);

    // The end of the file: 00:00, state 1, no mix.
    ASSERT_TRUE(waitUntil([&] { return b->state() == 1; }, 20000));
    EXPECT_EQ(b->start()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(b->slider()->value(), 0);
    // Only the played time goes back to zero; the total stays.
    EXPECT_EQ(b->end()->text(), QStringLiteral("00:04"));
    EXPECT_TRUE(mixCalls().contains(QStringLiteral("stopAudioMixing")));

    // Closing the panel stops everything and deselects the tool.
    a->leftButton()->click();
    EXPECT_EQ(a->state(), 2);
    panel.closeEvent();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(tool.isSelected());
    EXPECT_EQ(a->state(), 1);
    // After closing the panel the player still exists and is merely stopped, unlike after the
    // class closes below.
    EXPECT_FALSE(a->player()->isPlaying());
    EXPECT_TRUE(mixCalls().endsWith(QStringLiteral("stopAudioMixing")));

    // Other windows closing change nothing; the class closing drops the players and the mix.
    a->leftButton()->click();
    QWidget other;
    other.show();
    other.close();
    EXPECT_NE(a->player(), nullptr);
    mixCalls();
    // The checks follow without a wait, so the rows must react within the post itself.
    NotificationCenter::instance().post(NotificationName::LearningClassClosed);
    EXPECT_EQ(a->player(), nullptr);
    EXPECT_EQ(a->timer(), nullptr);
    const QStringList closing = mixCalls();
    EXPECT_FALSE(closing.isEmpty());
    // Both rows have a player at this point, and nothing but stop calls may be recorded.
    EXPECT_EQ(closing.count(QStringLiteral("stopAudioMixing")), closing.size()) << "every row with a player stops";
    EXPECT_EQ(b->player(), nullptr);
    // A pause without a player shows ready; a later play opens a new player.
    a->leftButton()->click();
    EXPECT_EQ(a->state(), 1);
    a->leftButton()->click();
    EXPECT_EQ(a->state(), 2);
    EXPECT_NE(a->player(), nullptr);
}

TEST_F(AudioCoursewareTest, AFileThatWillNotPlayTakesTheErrorPath)
{
    // Held in a named variable until the test ends, because the length probe and the player report
    // their errors at different times.
    const auto junkErrors = junkFileErrors();
    const QString junk = root.filePath(QStringLiteral("m1/junk.mp3"));
    QDir().mkpath(root.filePath(QStringLiteral("m1")));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    LearnYinpinView panel(*session);
    panel.setResources({audio("m1", "Junk", "http://h/m1/junk.mp3"), audio("m1", "Gone", "http://h/m1/gone.mp3")});
    LearnAudioUnitView *bad = panel.unitList()[0];
    // State 1 only says that the file is there; its content has not been looked at.
    EXPECT_EQ(bad->state(), 1);
    mixCalls();
    bad->leftButton()->click();
    // A paused row is in state 1 too but keeps its player, so only both conditions together mark
    // the error path.
    ASSERT_TRUE(waitUntil([&] { return bad->state() == 1 && !bad->player(); }, 15000));
    EXPECT_EQ(bad->end()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(mixCalls().last(), QStringLiteral("stopAudioMixing"));
    EXPECT_TRUE(session->players().audioPlayers.isEmpty());

    // A file removed after the download: no player, back to ready, the registry untouched.
    LearnAudioUnitView *gone = panel.unitList()[1];
    // This file never existed, so the row was built in state 0. Setting the state by hand gives
    // the same situation as a file deleted after its download.
    gone->setState(1);
    gone->leftButton()->click();
    EXPECT_EQ(gone->state(), 1);
    EXPECT_EQ(gone->player(), nullptr);
    EXPECT_TRUE(mixCalls().isEmpty());
}

// The panel as the board shows it: each row state, a download half done, and the placeholder.
// The picture is checked for what must show; with PEMVO_SHOT_DIR set it is also written there.
TEST_F(AudioCoursewareTest, PanelPicture)
{
    wav(QStringLiteral("ready.wav"), 75.0);
    wav(QStringLiteral("playing.wav"), 3.0);
    QWidget board;
    board.resize(440, 560);
    QPalette palette = board.palette();
    // A colour other than the panel's white, so the white point checked below cannot be the board
    // showing through.
    palette.setColor(QPalette::Window, QColor(0xe9e4e4));
    board.setPalette(palette);
    board.setAutoFillBackground(true);
    auto *panel = new LearnYinpinView(*session);
    panel->setParent(&board);
    panel->setResources({audio("m1", "Ordering food: dialogue", "http://h/m1/ready.wav"),
                         audio("m1", "Menu words", "http://h/m1/playing.wav"),
                         audio("m1", "At the restaurant (story)", "http://h/m1/half.mp3"),
                         audio("m1", "Check-in", "http://h/m1/later.mp3")});
    // The lengths arrive later than the rows, and the grab must show them rather than 00:00.
    waitForEnd(*panel->unitList()[0]);
    waitForEnd(*panel->unitList()[1]);
    panel->unitList()[1]->setState(2);
    panel->unitList()[2]->progressView()->setProgress(0.5);
    auto *empty = new LearnYinpinView(*session);
    board.resize(760, 560);
    empty->setParent(&board);
    empty->setResources({});
    board.show();
    // Moved only after the show, because every showing puts a panel at (64, 86), where it would
    // cover the first one.
    empty->move(400, 86);
    QImage shot = board.grab().toImage();
    EXPECT_EQ(panel->unitList()[0]->end()->text(), QStringLiteral("01:15"));
    // White panel, playing row's grey, and the fill's colour half-way along the third row.
    EXPECT_EQ(shot.pixelColor(panel->geometry().topLeft() + QPoint(150, 30)).rgb() & 0xFFFFFF, 0xFFFFFFu);
    // With the row 280 wide and the progress at a half, x = 100 lies inside the fill and x = 200
    // beyond it, where the row's own grey shows.
    const QPoint third = panel->unitList()[2]->mapTo(&board, QPoint(100, 35));
    EXPECT_EQ(shot.pixelColor(third).rgb() & 0xFFFFFF, 0xDCD2D2u);
    const QPoint thirdRest = panel->unitList()[2]->mapTo(&board, QPoint(200, 35));
    EXPECT_EQ(shot.pixelColor(thirdRest).rgb() & 0xFFFFFF, 0xF0F0F0u);
    const QString dir = qEnvironmentVariable("PEMVO_SHOT_DIR");
    if (!dir.isEmpty())
        shot.save(QDir(dir).filePath(QStringLiteral("audio-panel.png")));
}

// A player dropped just before the program ends (here a file that will not play, then nothing
// else running) must not keep the program from exiting. The test runs this same case again in a
// child process whose last act is that drop, and waits for the child to end.
TEST_F(AudioCoursewareTest, TheProgramEndsRightAfterAPlayerIsDropped)
{
    // Set only for the child. Without this branch the child would start a child of its own, and so
    // on.
    if (qEnvironmentVariableIsSet("PEMVO_DROP_AT_EXIT")) {
        // Until the program's end, which comes right after the drop: a loaded machine's length probe
        // tells its error only as the program ends.
        static const auto junkErrors = junkFileErrors();
        const QString junk = root.filePath(QStringLiteral("m1/junk.mp3"));
        QDir().mkpath(root.filePath(QStringLiteral("m1")));
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        LearnAudioUnitView row(*session, 1);
        row.setState(1);
        row.setFileURL(junk);
        row.leftButton()->click();
        // The player is gone once its error has been handled. Returning right away leaves only
        // TearDown and the program's end, which is the moment under test.
        ASSERT_TRUE(waitUntil([&] { return !row.player(); }, 10000));
        return;
    }
    QProcess child;
    // Starts from the parent's whole environment, so the child runs with the same display and
    // library settings.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PEMVO_DROP_AT_EXIT"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same test program with a filter that picks just this case.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AudioCoursewareTest.TheProgramEndsRightAfterAPlayerIsDropped")});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(30000);
    // A child that hangs is ended and waited for before the assertion below leaves the test, so it
    // does not keep running.
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray output = child.readAll();
    ASSERT_TRUE(ended) << "the child program did not end";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: a filter that matches no test also ends with 0.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
