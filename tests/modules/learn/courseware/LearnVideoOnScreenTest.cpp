// The courseware video window on the platform the application runs on: xcb, on an X server of the
// test's own (the offscreen platform hides how a video fails to show on a real display). The sample
// lesson's video (pictures and a sound track) is opened from its row as the teacher opens it,
// paused and closed, over and over, unloaded and beside threads that keep half the cores busy. Every
// open must show the video's pictures on the screen and play on; the window's longest wait at each
// open (a reopen from the second on), pause and close is measured.

#include "CoursewareTestSupport.h"

#include "platform/media/SilentVideoPlayer.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "support/MainThreadGaps.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using testsupport::waitUntil;

constexpr int kOpens = 12;
constexpr int kWait = 15000;
// The window's longest wait allowed at an open, a pause or a close, unloaded and beside the busy
// threads. An open maps and paints a new window, waiting on the X server: 35 to 400 ms here on a
// machine at a load of 15 to 30, up to 560 ms beside other copies of these tests; Qt's player,
// replaced, held an open 290 to 1,100 ms unloaded and up to 2.8 s beside the busy threads.
constexpr int kLongestWaitMs = 750;
constexpr int kLongestWaitBusyMs = 1000;
const QString kVideo = QStringLiteral("tools/sample-service/data/files/courseware/m2102/mouth-shapes.mp4");

// Threads that spin on half the cores while they live: the machine of a teacher who shares it.
class Burners
{
public:
    explicit Burners(bool on)
    {
        if (!on)
            return;
        const unsigned count = std::max(2u, std::thread::hardware_concurrency() / 2);
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile double x = 1.0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = std::sqrt(x + 1.0);
            });
    }
    ~Burners()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Whether most points of a row across the upper part of `area` on the screen show the sample's
// background (0x1f7399): the video's picture, not black, not the window's background.
bool screenShowsTheVideo(const QRect &area)
{
    if (area.width() < 20 || area.height() < 20)
        return false;
    const int y = area.top() + area.height() / 8;
    const QImage strip = QGuiApplication::primaryScreen()->grabWindow(0, area.left(), y, area.width(), 1).toImage();
    if (strip.isNull())
        return false;
    int matching = 0;
    const int points = 16;
    for (int i = 0; i < points; ++i) {
        const QColor c = strip.pixelColor((strip.width() - 1) * (i + 1) / (points + 1), 0);
        if (std::abs(c.red() - 0x1f) < 40 && std::abs(c.green() - 0x73) < 40 && std::abs(c.blue() - 0x99) < 40)
            ++matching;
    }
    return matching > points * 3 / 4;
}

struct Round
{
    bool shown = false;
    qint64 openMs = 0;
    qint64 pauseMs = 0;
    qint64 closeMs = 0;
    // Where the window was during the open's wait, when it was long.
    QString openWhere;
    qint64 position = 0;
    QString failure;
};

void openPauseAndClose(bool loaded)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("mouth-shapes.mp4"));
    ASSERT_TRUE(QFile::copy(testsupport::sourcePath(kVideo), file));
    LearnVideoPlayController::setScreenSizeForTesting(coursewaretest::kScreen);
    // GStreamer is up long before a class's first video in the application (the media engine starts
    // it); here its registry would load in the first open.
    ASSERT_TRUE(AgoraRtcGst::ensureInitialized());
    std::vector<Round> rounds(kOpens);
    const qint64 bound = testsupport::scaledMs(loaded ? kLongestWaitBusyMs : kLongestWaitMs);
    {
        coursewaretest::FacadeStandIn facades;
        facades.user.setTeacherVideoOpened(true);
        LearnVideoUnitView row(*facades.session, 0);
        row.setFileURL(file);
        row.setState(1);
        // A row stands on the page a while before it is clicked: what it prepares for its window is
        // ready by then.
        ASSERT_TRUE(SilentVideoPlayer::drain(kWait));
        const Burners burners(loaded);
        for (Round &round : rounds) {
            facades.user.setShareWindowId(-1);
            // The open (from the second on, a reopen: the last window goes as this one comes).
            testsupport::MainThreadGaps openGaps;
            row.playButton()->click();
            const QPointer<QWidget> window = row.videoWindow();
            LearnVideoPlayController *player = row.videoController();
            ASSERT_TRUE(window && player);
            // Shown with its pictures, fitted, and playing on.
            round.shown = waitUntil(
                [&] {
                    if (player->errorLabel()->isVisible() || window->size() != coursewaretest::kFittedWindow
                        || player->player()->position() < 800)
                        return false;
                    const QWidget *view = player->playerView();
                    return screenShowsTheVideo(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
                },
                kWait);
            round.position = player->player()->position();
            round.openMs = openGaps.longestMs();
            // Naming the frames runs addr2line over the program: seconds on a loaded machine, with
            // the video playing on. Only for an open that fails, after its position was read.
            if (round.openMs >= bound)
                round.openWhere = openGaps.longestWhere();
            if (!round.shown)
                round.failure = player->errorLabel()->isVisible() ? QStringLiteral("said it cannot be played")
                                                                  : QStringLiteral("showed no pictures");
            // The pause: the position stays.
            testsupport::MainThreadGaps pauseGaps;
            player->playButton()->click();
            waitUntil([] { return false; }, 300);
            const qint64 paused = player->player()->position();
            waitUntil([] { return false; }, 400);
            if (round.shown && std::abs(player->player()->position() - paused) > 100)
                round.failure = QStringLiteral("played on after the pause");
            round.pauseMs = pauseGaps.longestMs();
            // The close.
            testsupport::MainThreadGaps closeGaps;
            window->close();
            waitUntil([] { return false; }, 300);
            round.closeMs = closeGaps.longestMs();
            // Said as it goes: a round that waits out its 15 s leaves the run's parent no other trace
            // when the whole run outlasts the parent's wait.
            std::printf("open %2lld: %s at %5lld ms%s%s\n", static_cast<long long>(&round - rounds.data() + 1),
                        round.shown ? "pictures" : "NOTHING ", static_cast<long long>(round.position),
                        round.failure.isEmpty() ? "" : ": ", qPrintable(round.failure));
            std::fflush(stdout);
        }
    }
    LearnVideoPlayController::setScreenSizeForTesting(std::nullopt);

    int shown = 0;
    qint64 longest = 0;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const Round &r = rounds[i];
        shown += r.shown ? 1 : 0;
        longest = std::max({longest, r.openMs, r.pauseMs, r.closeMs});
        std::printf("open %2zu: longest wait: open %4lld ms, pause %4lld ms, close %4lld ms\n", i + 1,
                    static_cast<long long>(r.openMs), static_cast<long long>(r.pauseMs),
                    static_cast<long long>(r.closeMs));
        EXPECT_TRUE(r.failure.isEmpty()) << "open " << i + 1 << ": " << r.failure.toStdString();
        if (!r.openWhere.isEmpty())
            std::printf("open %2zu waited in:\n%s\n", i + 1, qPrintable(r.openWhere));
    }
    EXPECT_EQ(shown, kOpens);
    EXPECT_LT(longest, bound);
}

TEST(VideoWindowOnScreen, EveryOpenShowsThePicturesAndNoneHoldsTheWindow)
{
    if (!testsupport::underXvfb())
        return testsupport::runUnderXvfb("VideoWindowOnScreen.EveryOpenShowsThePicturesAndNoneHoldsTheWindow");
    openPauseAndClose(false);
}

TEST(VideoWindowOnScreen, EveryOpenShowsThePicturesBesideABusyMachine)
{
    if (!testsupport::underXvfb())
        return testsupport::runUnderXvfb("VideoWindowOnScreen.EveryOpenShowsThePicturesBesideABusyMachine");
    openPauseAndClose(true);
}

} // namespace
