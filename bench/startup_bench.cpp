// Cold start to the first window: the application (its sign-in window) against an empty Qt Widgets
// window of a program that links QtWidgets only, started by turns on the same X display. The time
// runs from starting the process to the X server mapping its first window. Prints both medians and
// their ratio. Needs an X display: run it under xvfb-run.
#include "SampleService.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kRuns = 7;
constexpr int kTimeoutMs = 20000;

struct Setup
{
    xcb_connection_t *x11 = nullptr;
    std::unique_ptr<SampleService> service;
    std::vector<double> appMs;
    std::vector<double> bareMs;
};

Setup &setup()
{
    static Setup s;
    return s;
}

// Drops the events seen so far.
void drainEvents(xcb_connection_t *c)
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(c))
        std::free(event);
}

// Waits for the first top-level window mapped from now on; false on time-out.
bool waitForMap(xcb_connection_t *c, const QElapsedTimer &clock)
{
    pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
    while (clock.elapsed() < kTimeoutMs) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped)
                return true;
        }
        ::poll(&descriptor, 1, 50);
    }
    return false;
}

// Milliseconds from starting `program` to its first window; none when it shows none.
std::optional<double> timeToFirstWindow(const QString &program, const QProcessEnvironment &environment)
{
    Setup &s = setup();
    QTemporaryDir home;
    QProcessEnvironment env = environment;
    // A first start: no settings, no remembered teacher, nothing cached.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    drainEvents(s.x11);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    const bool shown = process.waitForStarted(kTimeoutMs) && waitForMap(s.x11, clock);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!shown)
        return std::nullopt;
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One run of each by turns, so that both meet the same load.
void BM_StartUpToFirstWindow(benchmark::State &state)
{
    Setup &s = setup();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PEMVO_API_URL"), s.service->baseUrl().toString());
    env.insert(QStringLiteral("PEMVO_WEB_URL"), s.service->baseUrl().toString());
    env.insert(QStringLiteral("PEMVO_BROKER_URL"), QStringLiteral("mqtt://127.0.0.1:1"));
    for (auto _ : state) {
        const std::optional<double> bare = timeToFirstWindow(QStringLiteral(PEMVO_BARE_WINDOW_PATH), env);
        const std::optional<double> app = timeToFirstWindow(QStringLiteral(PEMVO_APP_PATH), env);
        if (!bare || !app) {
            state.SkipWithError(!bare ? "the bare window did not show" : "the application showed no window");
            return;
        }
        s.bareMs.push_back(*bare);
        s.appMs.push_back(*app);
        state.SetIterationTime(*app / 1000.0);
    }
    state.counters["bare_ms"] = median(s.bareMs);
    state.counters["app_ms"] = median(s.appMs);
}

BENCHMARK(BM_StartUpToFirstWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Setup &s = setup();
    s.x11 = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(s.x11)) {
        std::fprintf(stderr, "no X display: run under xvfb-run -a -s \"-screen 0 1440x900x24\"\n");
        return 1;
    }
    // Every window mapped on the display is reported to this connection.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(s.x11)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(s.x11, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(s.x11);
    s.service = std::make_unique<SampleService>();
    if (!s.service->listen()) {
        std::fprintf(stderr, "cannot start the sample service\n");
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::fflush(stdout);
    if (!s.appMs.empty() && !s.bareMs.empty()) {
        const double appMs = median(s.appMs), bareMs = median(s.bareMs);
        std::printf("\nStart to first window, median of %zu runs by turns:\n", s.appMs.size());
        std::printf("  application (sign-in window) : %7.1f ms\n", appMs);
        std::printf("  bare Qt Widgets window       : %7.1f ms\n", bareMs);
        std::printf("  ratio (application/bare)     : %.2f\n", appMs / bareMs);
    }
    s.service.reset();
    xcb_disconnect(s.x11);
    return 0;
}
