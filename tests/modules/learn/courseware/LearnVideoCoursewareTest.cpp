// The courseware video player and the video row's window: the fitting to the screen, and the row's
// play, replace and close against a recording stand-in of the share and mix facades, with the
// sample service's video downloaded and played through the window's own pipeline.

#include "CoursewareTestSupport.h"

#include "general/views/LearnDragWindow.h"
#include "modules/learn/courseware/LearnVideoPlayController.h"
#include "modules/learn/courseware/LearnVideoUnitView.h"
#include "platform/media/SilentVideoPlayer.h"
#include "platform/rtc/AgoraRtcFrameView.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "support/GstTracing.h"
#include "support/LibraryMessages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>

using coursewaretest::FacadeStandIn;
using testsupport::waitUntil;

namespace {

constexpr int kWait = 15000;

TEST(LearnVideoPlayControllerFit, FitsTheLargestTrackSizesToTheScreen)
{
    struct Case
    {
        QList<QSizeF> tracks;
        std::optional<QSizeF> screen;
        std::optional<QSizeF> fitted;
    };
    const QSizeF wide(1440, 900);
    const Case cases[] = {
        {{{1920, 1080}}, wide, QSizeF(1152, 648)},
        {{{640, 480}}, wide, QSizeF(960, 720)},
        {{{320, 240}}, wide, QSizeF(960, 720)},                        // the sample video
        {{{1920, 1080}}, QSizeF(2560, 1440), QSizeF(2048, 1152)},      // the screen's own ratio
        {{{1280, 720}, {640, 1080}}, wide, QSizeF(2560.0 / 3.0, 720)}, // maxima of two tracks
        {{{640, 480}}, std::nullopt, QSizeF(0.8, 0.6)},                // no screen: 1 by 1
        {{}, wide, std::nullopt},
        {{{0, 480}}, wide, std::nullopt},
        {{{640, 0}}, wide, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto fitted = LearnVideoPlayController::fittedVideoSize(c.tracks, c.screen);
        ASSERT_EQ(fitted.has_value(), c.fitted.has_value()) << c.tracks.size();
        if (fitted) {
            EXPECT_NEAR(fitted->width(), c.fitted->width(), 1e-9) << c.tracks.first().width();
            EXPECT_NEAR(fitted->height(), c.fitted->height(), 1e-9) << c.tracks.first().width();
        }
    }
}

TEST(LearnVideoPlayControllerFit, TheWindowIsSizedInPlaceAndMovedOnlyToStayOnTheScreen)
{
    // A small screen share keeps the fitted window inside the test screen: 320 x 240 at 0.8 of
    // 400 x 300 is 320 x 240, and the controls' strip makes the grabbed content 320 x 270.
    LearnVideoPlayController::setScreenSizeForTesting(QSizeF(400, 300));
    FacadeStandIn facades;
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto *player = new LearnVideoPlayController(*facades.session, QString(), &window);
    window.resize(LearnVideoPlayController::kRootSize / 4);
    window.show();
    ASSERT_NE(window.screen(), nullptr);
    const QRect area = window.screen()->availableGeometry();
    const struct
    {
        QPoint at;
        QPoint expected;
    } cases[] = {
        {area.topLeft() + QPoint(10, 20), area.topLeft() + QPoint(10, 20)},
        {area.bottomRight() - QPoint(100, 50), area.bottomRight() + QPoint(1, 1) - QPoint(320, 270)},
    };
    for (const auto &c : cases) {
        window.resize(100, 100);
        window.move(c.at);
        player->setWindowToNaturalSize({QSizeF(320, 240)});
        EXPECT_EQ(window.size(), QSize(320, 270));
        EXPECT_EQ(window.pos(), c.expected);
        // The students are told the size of what the share grabs.
        EXPECT_DOUBLE_EQ(facades.user.videoWidth, 320);
        EXPECT_DOUBLE_EQ(facades.user.videoHeight, 270);
    }
    LearnVideoPlayController::setScreenSizeForTesting(std::nullopt);
}

class VideoCoursewareTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    SampleService service;
    std::unique_ptr<FacadeStandIn> facades;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(service.listen());
        LearnVideoPlayController::setScreenSizeForTesting(coursewaretest::kScreen);
        facades = std::make_unique<FacadeStandIn>();
        facades->user.setTeacherVideoOpened(true);
        facades->user.setShareWindowId(-1);
    }
    void TearDown() override
    {
        facades.reset();
        LearnVideoPlayController::setScreenSizeForTesting(std::nullopt);
    }
    // Clicks the ready row and waits for its window to be fitted and shared.
    QWidget *openAndShare(LearnVideoUnitView &row)
    {
        row.playButton()->click();
        QWidget *window = row.videoWindow();
        if (!window)
            return nullptr;
        const QString capture = QStringLiteral("startScreenCapture(%1)").arg(window->winId());
        if (!waitUntil(
                [&] { return window->size() == coursewaretest::kFittedWindow && facades->log.contains(capture); },
                kWait))
            return nullptr;
        return window;
    }
    QString startNotice() const { return QStringLiteral("notice:1:1:960x750"); }
};

TEST_F(VideoCoursewareTest, OpensFitsAndSharesTheWindowThenFollowsPlayback)
{
    LearnVideoUnitView row(*facades->session, 0);
    coursewaretest::downloadVideoRow(row, service, root);
    facades->take();

    row.playButton()->click();
    EXPECT_EQ(row.state(), 2);
    QWidget *window = row.videoWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint) << "resizable";
    EXPECT_EQ(window->size(), LearnVideoPlayController::kRootSize) << "the controller's size until fitted";
    LearnVideoPlayController *player = row.videoController();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(facades->session->players().videoDelegate.get(), player);
    EXPECT_NE(facades->session->players().videoPlayer, nullptr);
    EXPECT_EQ(facades->user.videoShareVoiceFileURL(), row.voiceFileURL());
    EXPECT_TRUE(facades->log.isEmpty()) << "nothing is shared before the second has passed";

    ASSERT_TRUE(waitUntil([&] { return window->size() == coursewaretest::kFittedWindow; }, kWait));
    EXPECT_EQ(player->playerView()->size(), coursewaretest::kFitted) << "the controls lie below the picture";
    EXPECT_DOUBLE_EQ(facades->user.videoWidth, 960);
    EXPECT_DOUBLE_EQ(facades->user.videoHeight, 750);
    const QString capture = QStringLiteral("startScreenCapture(%1)").arg(window->winId());
    ASSERT_TRUE(waitUntil([&] { return facades->log.contains(capture); }, kWait));
    // The sound, the notice with the fitted size, the capture (a slow start that fitted the window
    // after the share announces the size again).
    QStringList shared = facades->take();
    if (shared.size() == 7)
        EXPECT_EQ(shared.mid(4), (QStringList{"stopScreenCapture", capture, startNotice()}));
    else
        EXPECT_EQ(shared.mid(2), (QStringList{startNotice(), capture}));
    EXPECT_EQ(shared.mid(0, 2), (QStringList{"stopAudioMixing", "startAudioMixing(mouth-shapes-voice.mp3)"}));
    EXPECT_EQ(facades->user.shareWindowId(), qint64(window->winId()));
    // A size that arrives while shared is announced again.
    player->setWindowToNaturalSize({QSizeF(1920, 1080)});
    EXPECT_EQ(facades->take(), (QStringList{"stopScreenCapture", capture, "notice:1:1:1152x678"}));
    EXPECT_EQ(window->size(), QSize(1152, 678));
    player->setWindowToNaturalSize({QSizeF(320, 240)});
    facades->take();
    ASSERT_TRUE(waitUntil([&] { return player->positionBar()->value() > 0; }, kWait)) << "the video plays";
    // Its pictures are drawn over the picture's place, the video's colours in them.
    EXPECT_TRUE(waitUntil([&] { return player->frameView()->framesDrawn() > 1; }, kWait));
    EXPECT_EQ(player->frameView()->geometry(), player->playerView()->rect());
    EXPECT_EQ(player->frameView()->frame().size(), QSize(320, 240));
    EXPECT_GT(player->frameView()->frame().pixelColor(20, 20).blue(), 120) << "the sample's blue";

    // The controls: pause stops the share and the mix, play brings both back to this window.
    player->playButton()->click();
    ASSERT_TRUE(waitUntil([&] { return facades->log.contains("stopScreenCapture"); }, kWait));
    EXPECT_EQ(facades->take(), (QStringList{"pauseAudioMixing", "notice:0:1", "stopScreenCapture"}));
    player->playButton()->click();
    ASSERT_TRUE(waitUntil([&] { return facades->log.contains(capture); }, kWait));
    EXPECT_EQ(facades->take(), (QStringList{"resumeAudioMixing", "stopScreenCapture", capture, startNotice()}));

    // The position bar lies under the strip that swallows presses.
    const QPoint bar = player->positionBar()->mapTo(player, player->positionBar()->rect().center());
    EXPECT_EQ(player->childAt(bar), player->coverView());
    EXPECT_EQ(player->coverView()->geometry(), QRect(50, player->height() - 30, player->width() - 150, 30));
    const int before = player->positionBar()->value();
    QTest::mouseClick(window, Qt::LeftButton, {}, player->mapTo(window, bar + QPoint(200, 0)));
    EXPECT_LE(std::abs(player->positionBar()->value() - before), 1500) << "no seek";

    // Hidden, the player no longer reaches the facades; shown again, it neither restarts nor resizes.
    window->hide();
    QSignalSpy stateChanged(player->player(), &SilentVideoPlayer::stateChanged);
    player->player()->pause();
    ASSERT_TRUE(waitUntil([&] { return !stateChanged.isEmpty(); }, kWait)) << "the pause was reported";
    EXPECT_TRUE(facades->take().isEmpty());
    window->resize(700, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), QSize(700, 400));
    EXPECT_EQ(player->player()->state(), SilentVideoPlayer::State::Paused);
    player->player()->play();
    ASSERT_TRUE(waitUntil([&] { return facades->log.contains(capture); }, kWait));
    facades->take();

    // Full screen and back.
    player->fullScreenButton()->click();
    EXPECT_TRUE(window->isFullScreen());
    player->fullScreenButton()->click();
    EXPECT_FALSE(window->isFullScreen());

    // Clicking the open row only shows it ready; the window stays open and shared.
    row.playButton()->click();
    EXPECT_EQ(row.state(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(facades->take().isEmpty());
}

// Closing the window: the share never stays on it, and the video's sound stops.
TEST_F(VideoCoursewareTest, ClosingHandsTheShareBackOrEndsIt)
{
    struct Case
    {
        bool cameraOn;
        bool screenShareOn;
        qint64 shareWindowId;
        QString lastNotice;
    };
    const Case cases[] = {
        {true, false, -1, "notice:0:1"},
        {false, false, -1, "notice:0:1"},
        {true, true, 0, "notice:1:0:1440x900"},
        {false, true, 0, "notice:1:0:1440x900"},
    };
    LearnVideoUnitView row(*facades->session, 0);
    coursewaretest::downloadVideoRow(row, service, root);
    for (const Case &c : cases) {
        const std::string which = std::string(c.cameraOn ? "camera on" : "camera off")
                                  + (c.screenShareOn ? ", share tool on" : ", share tool off");
        facades->user.setTeacherVideoOpened(c.cameraOn);
        facades->user.setShareWindowId(-1);
        row.setScreenShareOn(c.screenShareOn);
        QWidget *window = openAndShare(row);
        ASSERT_NE(window, nullptr) << which;
        facades->take();

        window->close();
        EXPECT_EQ(row.state(), 1) << which;
        EXPECT_EQ(facades->user.shareWindowId(), c.shareWindowId) << which;
        EXPECT_EQ(facades->user.videoShareVoiceFileURL(), QString()) << which;
        EXPECT_EQ(LearnAudioUtil::audioURL(), QString()) << which;
        EXPECT_NE(row.videoController()->player()->state(), SilentVideoPlayer::State::Playing) << which;
        const QStringList calls = facades->take();
        EXPECT_TRUE(calls.contains("stopAudioMixing")) << which << " " << calls.join(' ').toStdString();
        QStringList notices = calls.filter("notice:");
        ASSERT_FALSE(notices.isEmpty()) << which;
        EXPECT_EQ(notices.last(), c.lastNotice) << which;
        EXPECT_EQ(calls.filter("startScreenCapture").size(), c.screenShareOn ? 1 : 0) << which;
        if (c.screenShareOn)
            EXPECT_TRUE(calls.contains("startScreenCapture(0)")) << which;
        else
            EXPECT_EQ(calls.last(), "stopAudioMixing") << which << " " << calls.join(' ').toStdString();
        EXPECT_EQ(row.videoWindow(), window) << "kept until the next window";
    }
}

TEST_F(VideoCoursewareTest, DuringAWholeScreenShareTheRowMixesItsSoundAndMovesTheShare)
{
    LearnVideoUnitView row(*facades->session, 0);
    coursewaretest::downloadVideoRow(row, service, root);
    row.setScreenShareOn(true);
    LearnVideoUtil::screenShare(0);
    ASSERT_EQ(facades->user.shareWindowId(), 0);
    facades->take();

    row.playButton()->click();
    QWidget *window = row.videoWindow();
    const QString capture = QStringLiteral("startScreenCapture(%1)").arg(window->winId());
    ASSERT_TRUE(waitUntil(
        [&] { return facades->log.contains(capture) && window->size() == coursewaretest::kFittedWindow; }, kWait));
    const QStringList calls = facades->take();
    EXPECT_EQ(calls.mid(0, 4), (QStringList{"stopAudioMixing", "startAudioMixing(mouth-shapes-voice.mp3)",
                                            "stopScreenCapture", capture}));
    EXPECT_EQ(calls.last(), startNotice());
    EXPECT_EQ(facades->user.shareWindowId(), qint64(window->winId()));
}

TEST_F(VideoCoursewareTest, ANewWindowClosesThePreviousOneBeforeItShows)
{
    LearnVideoUnitView row(*facades->session, 0);
    coursewaretest::downloadVideoRow(row, service, root);
    QWidget *first = openAndShare(row);
    ASSERT_NE(first, nullptr);
    LearnVideoPlayController *firstPlayer = row.videoController();
    row.playButton()->click(); // shows ready, the window stays
    ASSERT_TRUE(first->isVisible());
    facades->take();

    // The click shows playing; closing the first window on the way shows ready, and so the row stays.
    row.playButton()->click();
    EXPECT_EQ(row.state(), 1);
    QWidget *second = row.videoWindow();
    ASSERT_NE(second, first);
    EXPECT_NE(firstPlayer->player()->state(), SilentVideoPlayer::State::Playing);
    EXPECT_EQ(facades->session->players().videoDelegate.get(), row.videoController());
    const QStringList closing = facades->take();
    EXPECT_EQ(closing.filter("notice:").last(), "notice:0:1") << "the first window's share ended";
    EXPECT_EQ(facades->user.shareWindowId(), -1);
    EXPECT_EQ(facades->user.videoShareVoiceFileURL(), row.voiceFileURL()) << "the new window's sound";
    const QString capture = QStringLiteral("startScreenCapture(%1)").arg(second->winId());
    ASSERT_TRUE(waitUntil([&] { return facades->log.contains(capture); }, kWait));
    EXPECT_EQ(facades->user.shareWindowId(), qint64(second->winId()));
}

TEST_F(VideoCoursewareTest, AWindowClosedWithinTheSecondIsNeverShared)
{
    LearnVideoUnitView row(*facades->session, 0);
    coursewaretest::downloadVideoRow(row, service, root);
    // The window closes before the row returns to the event loop, so a short wait proves the same.
    row.setShareDelay(50);
    QSignalSpy delayPassed(&row, &LearnVideoUnitView::shareDelayPassed);
    row.playButton()->click();
    QWidget *window = row.videoWindow();
    ASSERT_NE(window, nullptr);
    window->close();
    facades->take();
    ASSERT_TRUE(waitUntil([&] { return !delayPassed.isEmpty(); }, kWait));
    EXPECT_TRUE(facades->take().filter("startScreenCapture").isEmpty());
    EXPECT_EQ(facades->user.shareWindowId(), -1);
}

// The elements the window's thread makes, each with whether its plugin was loaded when the open began.
class ElementsMadeOnTheWindowsThread
{
public:
    ElementsMadeOnTheWindowsThread()
    {
        s_window = std::this_thread::get_id();
        testsupport::traceGst(
            "PemvoElementMadeTracer",
            {{"element-new", G_CALLBACK(+[](GObject *, GstClockTime, GstElement *element) { seen(element); })}});
    }
    // From now on, an element made on the window's thread whose plugin is not loaded yet counts.
    void markLoaded()
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        s_loaded.clear();
        GList *plugins = gst_registry_get_plugin_list(gst_registry_get());
        for (GList *p = plugins; p; p = p->next)
            if (gst_plugin_is_loaded(GST_PLUGIN(p->data)))
                s_loaded.insert(gst_plugin_get_name(GST_PLUGIN(p->data)));
        gst_plugin_list_free(plugins);
        s_counting = true;
    }
    // "element (plugin)" of each made since markLoaded from a plugin it had to load.
    QStringList loadedForThem() const
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        return s_loadedFor;
    }
    int made() const
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        return s_made;
    }

private:
    static void seen(GstElement *element)
    {
        if (std::this_thread::get_id() != s_window)
            return;
        GstElementFactory *factory = gst_element_get_factory(element);
        GstPlugin *plugin = factory ? gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory)) : nullptr;
        const std::lock_guard<std::mutex> lock(s_mutex);
        if (s_counting && plugin) {
            ++s_made;
            const std::string name = gst_plugin_get_name(plugin);
            if (!s_loaded.count(name))
                s_loadedFor << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(GST_OBJECT_NAME(factory)),
                                                             QString::fromStdString(name));
        }
        if (plugin)
            gst_object_unref(plugin);
    }

    static inline std::thread::id s_window;
    static inline std::mutex s_mutex;
    static inline bool s_counting = false;
    static inline std::set<std::string> s_loaded;
    static inline QStringList s_loadedFor;
    static inline int s_made = 0;
};

// A plugin's first load reads it from disk and links it in, which a busy machine stretches to a
// second: what the row's window is made of is loaded while the row waits to be clicked.
TEST_F(VideoCoursewareTest, TheFirstOpenLoadsNothingOnTheWindowsThread)
{
    ASSERT_TRUE(AgoraRtcGst::ensureInitialized());
    ElementsMadeOnTheWindowsThread elements;
    LearnVideoUnitView row(*facades->session, 0);
    coursewaretest::downloadVideoRow(row, service, root);
    ASSERT_TRUE(SilentVideoPlayer::drain(kWait)) << "the row's preparation ran";
    elements.markLoaded();

    QWidget *window = openAndShare(row);
    ASSERT_NE(window, nullptr);
    LearnVideoPlayController *player = row.videoController();
    ASSERT_TRUE(waitUntil([&] { return player->frameView()->framesDrawn() > 1; }, kWait)) << "the video plays";
    EXPECT_GT(elements.made(), 0) << "the open makes its pipeline on the window's thread";
    const QStringList loaded = elements.loadedForThem();
    EXPECT_TRUE(loaded.isEmpty()) << "made on the window's thread from a plugin loaded then: "
                                  << loaded.join(QStringLiteral(", ")).toStdString();
}

TEST_F(VideoCoursewareTest, AFileThatWillNotPlaySaysSo)
{
    const testsupport::ExpectedPipelineMessage junkErrors(
        QStringLiteral("video player error from (decode|typefind): .*"),
        QStringLiteral("a file that is no video, fed on purpose to the window's player"), 2);
    const QString junk = root.filePath(QStringLiteral("m1/junk.mp4"));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("m1"))));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    LearnVideoUnitView row(*facades->session, 1);
    row.setFileURL(junk);
    row.setState(1);
    row.playButton()->click();
    LearnVideoPlayController *player = row.videoController();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([&] { return player->errorLabel()->isVisible(); }, kWait));
    EXPECT_EQ(player->errorLabel()->text(), QStringLiteral("This video cannot be played."));
    EXPECT_FALSE(player->playerView()->isVisible());
    EXPECT_EQ(row.videoWindow()->size(), LearnVideoPlayController::kRootSize) << "no size to fit to";
    EXPECT_DOUBLE_EQ(facades->user.videoHeight, 800) << "the classroom user keeps its size";

    // A row without a local file opens nothing, yet the click has shown it playing.
    LearnVideoUnitView none(*facades->session, 1);
    none.setState(1);
    none.playButton()->click();
    EXPECT_EQ(none.videoWindow(), nullptr);
    EXPECT_EQ(none.state(), 2);
}

} // namespace
