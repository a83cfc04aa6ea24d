// The courseware video window deleted while its video is still loading: how long the delete holds
// the main thread. The application's window (a video row's, opened by its play button; its pipeline
// stops on the players' own thread) against a bare window of Qt's parts (a QMediaPlayer without a
// sound output and a QVideoWidget playing the same file), taking turns. Each is deleted at two
// moments of the loading: at once after it was shown and told to play, and once GStreamer's decoder
// is up while the main thread has not yet handled anything the player reported.
// Prints the median, 90th percentile and largest hold of each, the main thread's CPU time in the
// median hold, and the ratios application / bare.
//
//   bench_video_close_bench [--rounds N] [--app | --bare]   (one side alone: for a profiler)
#include "BenchFigures.h"
#include "general/utils/ProcessTeardown.h"
#include "modules/learn/courseware/CoursewareTestSupport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <gst/gst.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using benchfigures::percentile;
using benchfigures::threadCpuMs;


using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 20000;

enum class Moment { AtOnce, DecoderUp };

struct Hold
{
    double wallMs = 0;
    double cpuMs = 0;
};

struct Figures
{
    double median = 0;
    double p90 = 0;
    double max = 0;
    double cpuMedian = 0;
};

Figures figuresOf(const std::vector<Hold> &holds)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const Hold &h : holds) {
        wall.push_back(h.wallMs);
        cpu.push_back(h.cpuMs);
    }
    if (wall.empty())
        return {};
    return {percentile(wall, 0.5), percentile(wall, 0.9), *std::max_element(wall.begin(), wall.end()),
            percentile(cpu, 0.5)};
}

// Pads the decoders (decodebin, inside Qt's uridecodebin too) have added since the last reset.
std::atomic<int> g_decoderPads{0};

gboolean decoderPadAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0]))
        return TRUE;
    GstElementFactory *factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&values[0])));
    if (factory && qstrcmp(GST_OBJECT_NAME(factory), "decodebin") == 0)
        ++g_decoderPads;
    return TRUE;
}

// Waits for the moment, deletes `window` and returns the delete's hold. Negative on a failure.
Hold deleteAt(QWidget *window, Moment moment)
{
    if (moment == Moment::DecoderUp
        && !testsupport::waitWithoutEvents([&] { return g_decoderPads.load() > 0; }, kWaitMs)) {
        delete window;
        return {-1, -1};
    }
    const double cpu0 = threadCpuMs();
    const Clock::time_point t0 = Clock::now();
    delete window;
    const Clock::time_point t1 = Clock::now();
    const double cpu1 = threadCpuMs();
    // What the delete handed on (deferred deletes, queued reports) runs before the next round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(100);
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), cpu1 - cpu0};
}

// The application: a ready video row of a class whose share and mix facades record, its play
// button clicked; the row opens its window and the window plays.
struct Application
{
    coursewaretest::FacadeStandIn facades;
    QString file;

    explicit Application(const QString &f) : file(f)
    {
        LearnVideoPlayController::setScreenSizeForTesting(coursewaretest::kScreen);
        facades.user.setTeacherVideoOpened(true);
    }
    ~Application() { LearnVideoPlayController::setScreenSizeForTesting(std::nullopt); }

    Hold round(Moment moment)
    {
        facades.user.setShareWindowId(-1);
        g_decoderPads = 0;
        LearnVideoUnitView row(*facades.session, 0);
        row.setFileURL(file);
        row.setState(1);
        row.playButton()->click();
        QWidget *window = row.videoWindow();
        if (!window)
            return {-1, -1};
        return deleteAt(window, moment);
    }
};

// The same parts put together as Qt's documentation does, in the application window's order.
Hold bareRound(const QString &file, Moment moment)
{
    g_decoderPads = 0;
    auto *window = new QWidget(nullptr, Qt::Window);
    auto *player = new QMediaPlayer(window);
    auto *view = new QVideoWidget(window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->resize(LearnVideoPlayController::kRootSize);
    player->setVideoOutput(view);
    player->setSource(QUrl::fromLocalFile(file));
    window->show();
    player->play();
    return deleteAt(window, moment);
}

void print(const char *side, const char *moment, const Figures &f, size_t rounds)
{
    std::printf("  %-12s %-11s median %7.1f  p90 %7.1f  max %7.1f ms   main thread CPU (median) %6.1f ms  (%zu)\n",
                side, moment, f.median, f.p90, f.max, f.cpuMedian, rounds);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    gst_init(nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("pad-added", GST_TYPE_ELEMENT), 0, decoderPadAdded, nullptr, nullptr);
    const QStringList arguments = QCoreApplication::arguments();
    const bool appOnly = arguments.contains(QStringLiteral("--app"));
    const bool bareOnly = arguments.contains(QStringLiteral("--bare"));
    const qsizetype roundsAt = arguments.indexOf(QStringLiteral("--rounds"));
    const int rounds = roundsAt >= 0 ? std::max(1, arguments.value(roundsAt + 1).toInt()) : 30;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mouth-shapes.mp4"));
    if (!dir.isValid()
        || !QFile::copy(testsupport::sourcePath(
                            QStringLiteral("tools/sample-service/data/files/courseware/m2102/mouth-shapes.mp4")),
                        file)) {
        std::fprintf(stderr, "cannot copy the sample video\n");
        return 1;
    }

    Application application(file);
    const struct
    {
        Moment moment;
        const char *name;
    } moments[] = {{Moment::AtOnce, "at once"}, {Moment::DecoderUp, "decoder up"}};
    // One untimed round of each side: the first one loads GStreamer's plugins.
    if (!bareOnly)
        application.round(Moment::AtOnce);
    if (!appOnly)
        bareRound(file, Moment::AtOnce);

    std::printf("courseware video window deleted while its video loads: the main thread's hold in the delete\n");
    for (const auto &m : moments) {
        std::vector<Hold> appHolds;
        std::vector<Hold> bareHolds;
        for (int i = 0; i < rounds; ++i) {
            if (!bareOnly) {
                const Hold h = application.round(m.moment);
                if (h.wallMs < 0) {
                    std::fprintf(stderr, "the application's window did not load\n");
                    return 1;
                }
                appHolds.push_back(h);
            }
            if (!appOnly) {
                const Hold h = bareRound(file, m.moment);
                if (h.wallMs < 0) {
                    std::fprintf(stderr, "the bare window did not load\n");
                    return 1;
                }
                bareHolds.push_back(h);
            }
        }
        const Figures a = figuresOf(appHolds);
        const Figures b = figuresOf(bareHolds);
        if (!bareOnly)
            print("application", m.name, a, appHolds.size());
        if (!appOnly)
            print("bare", m.name, b, bareHolds.size());
        if (!appOnly && !bareOnly)
            std::printf("  %-12s %-11s median %7.2f  p90 %7.2f  max %7.2f\n", "ratio", m.name,
                        a.median / std::max(b.median, 1e-3), a.p90 / std::max(b.p90, 1e-3),
                        a.max / std::max(b.max, 1e-3));
    }
    return 0;
}
