// The video courseware panel and the player window as the teacher sees them. Each picture is
// checked for what must show; with PEMVO_SHOT_DIR set it is also written there (under Xvfb the
// player window is taken from the screen as well, with its video).

#include "CoursewareTestSupport.h"

#include "general/utils/Localized.h"
#include "general/views/LearnProgressView.h"
#include "general/views/NSImageView.h"
#include "modules/learn/courseware/LearnShipinView.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

void save(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("PEMVO_SHOT_DIR");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name));
}

QRgb rgb(const QImage &image, QPoint at)
{
    return image.pixelColor(at).rgb() & 0xFFFFFF;
}

TEST(VideoCoursewarePictures, PanelRowsInEachStateAndThePlaceholder)
{
    testsupport::LoneClass lone;
    SampleService service;
    ASSERT_TRUE(service.listen());
    const QString cover = service.baseUrl().toString() + QStringLiteral("/files/covers/m2102.png");
    // A still from a video, as a cover usually is.
    QImage still(560, 160, QImage::Format_RGB32);
    QPainter painter(&still);
    QLinearGradient sky(0, 0, 560, 160);
    sky.setColorAt(0, QColor(0x1f7399));
    sky.setColorAt(1, QColor(0x7fb8d4));
    painter.fillRect(still.rect(), sky);
    painter.setBrush(QColor(0xf2c14e));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(440, 60), 34, 34);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    still.save(&buffer, "PNG");
    service.addFile(QStringLiteral("/files/covers/still.png"), png, "image/png");
    const QString stillCover = service.baseUrl().toString() + QStringLiteral("/files/covers/still.png");
    QWidget board;
    board.resize(680, 480);
    QPalette palette = board.palette();
    palette.setColor(QPalette::Window, QColor(0xe9e4e4));
    board.setPalette(palette);
    board.setAutoFillBackground(true);
    auto *panel = new LearnShipinView(*lone.session, &board);
    panel->move(20, 20);
    panel->addShipinView(QStringLiteral("Mouth shapes for long vowels"), {}, {}, {}, {}, 1, cover);
    panel->addShipinView(QStringLiteral("Long vowels in words"), {}, {}, {}, {}, 2, stillCover);
    panel->addShipinView(QStringLiteral("Minimal pairs: ship / sheep"), {}, {}, {}, {}, 0, stillCover);
    panel->addShipinView(QStringLiteral("Tongue twisters"), {}, {}, {}, {}, 0, QString());
    const QList<LearnVideoUnitView *> rows = panel->videoUnits();
    ASSERT_EQ(rows.size(), 4);
    rows[2]->progressView()->setProgress(0.5);
    auto *empty = new LearnShipinView(*lone.session, &board);
    empty->move(360, 20);
    empty->setResources(QList<LessonVideo>());
    board.show();
    ASSERT_TRUE(waitUntil(
        [&] { return !rows[0]->coverImageView()->image().isNull() && !rows[1]->coverImageView()->image().isNull(); },
        10000));

    const QImage shot = board.grab().toImage();
    save(shot, QStringLiteral("video-panel.png"));
    // Rows stacked from the top, 280 wide; the ready rows 80 high, the others 40.
    EXPECT_EQ(rows[0]->geometry(), QRect(0, 0, 280, 80));
    EXPECT_EQ(rows[1]->y(), 86);
    EXPECT_EQ(rows[2]->size(), QSize(280, 40));
    EXPECT_TRUE(rows[0]->playButton()->isVisibleTo(rows[0]));
    EXPECT_TRUE(rows[2]->downloadButton()->isVisibleTo(rows[2]));
    // The half-done download fills the left half of its row and not the right.
    const QPoint filled = rows[2]->mapTo(&board, QPoint(60, 20));
    const QPoint open = rows[2]->mapTo(&board, QPoint(200, 20));
    EXPECT_NE(rgb(shot, filled), rgb(shot, open));
    ASSERT_NE(empty->placeholder(), nullptr);
    EXPECT_TRUE(empty->placeholder()->isVisible());
}

TEST(VideoCoursewarePictures, PlayerWindow)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    SampleService service;
    ASSERT_TRUE(service.listen());
    LearnVideoPlayController::setScreenSizeForTesting(coursewaretest::kScreen);
    {
        coursewaretest::FacadeStandIn facades;
        LearnVideoUnitView row(*facades.session, 0);
        coursewaretest::downloadVideoRow(row, service, root);
        row.playButton()->click();
        QWidget *window = row.videoWindow();
        ASSERT_NE(window, nullptr);
        LearnVideoPlayController *player = row.videoController();
        ASSERT_TRUE(waitUntil(
            [&] { return window->size() == coursewaretest::kFittedWindow && player->positionBar()->value() >= 2000; },
            15000));
        EXPECT_EQ(player->timeLabel()->text().right(5), QStringLiteral("00:11"));
        const QImage shot = window->grab().toImage();
        save(shot, QStringLiteral("video-player.png"));
        // The control bar along the bottom, dark.
        EXPECT_LT(qGray(shot.pixel(5, shot.height() - 5)), 60);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            save(screen, QStringLiteral("video-player-screen.png"));
        }

        // At the end the time reads the length, never a second short of it; play after the end
        // reads the start at once.
        SilentVideoPlayer *video = player->player();
        video->setPosition(video->duration() - 300);
        ASSERT_TRUE(waitUntil([&] { return video->state() == SilentVideoPlayer::State::Stopped; }, 15000));
        EXPECT_EQ(player->timeLabel()->text(), QStringLiteral("00:11 / 00:11"));
        EXPECT_EQ(player->positionBar()->value(), player->positionBar()->maximum());
        player->playButton()->click();
        EXPECT_EQ(player->timeLabel()->text(), QStringLiteral("00:00 / 00:11"));
        EXPECT_LT(player->positionBar()->value(), 1000);
    }
    LearnVideoPlayController::setScreenSizeForTesting(std::nullopt);
}

// A video file with sound and no pictures plays its sound, and its black area says so.
TEST(VideoCoursewarePictures, ASoundOnlyFileSaysSoInItsPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("sound-only.wav"));
    ASSERT_TRUE(testsupport::writeMonoWav(file, QByteArray(48000 * 2 * 2, '\0'), 48000));
    coursewaretest::FacadeStandIn facades;
    LearnVideoPlayController player(*facades.session, file);
    player.show();
    ASSERT_TRUE(waitUntil([&] { return player.player()->isLoaded(); }, 15000));
    EXPECT_TRUE(player.errorLabel()->isVisible());
    EXPECT_EQ(player.errorLabel()->text(), Localized(QStringLiteral("Courseware.Video.SoundOnly")));
    EXPECT_NE(player.errorLabel()->text(), QStringLiteral("Courseware.Video.SoundOnly"));
    save(player.grab().toImage(), QStringLiteral("video-sound-only.png"));
}

} // namespace
