// Cold start to the first window: the application (its sign-in window) against an empty Qt Widgets
// window of a program that links QtWidgets only, started by turns on the same X display. The time
// runs from starting the process to the X server mapping its first window. Prints both medians and
// their ratio, and beside them the processor time each process had used by then (all its threads),
// which a busy machine stretches far less than the wall-clock time. Needs an X display: run it
// under xvfb-run.
#include "SampleService.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
    std::vector<double> appCpuMs;
    std::vector<double> bareCpuMs;
    QString app = QStringLiteral(PEMVO_APP_PATH);
};

struct Start
{
    double ms = 0;    // wall-clock time to the first window
    double cpuMs = 0; // processor time used by then, all threads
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

// The processor time a process has used so far, all its threads (the scheduler's own count, in ns).
double cpuMs(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    double ns = 0;
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

// From starting `program` to its first window; none when it shows none.
std::optional<Start> timeToFirstWindow(const QString &program, const QProcessEnvironment &environment)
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
    Start start;
    start.ms = double(clock.nsecsElapsed()) / 1e6;
    if (shown)
        start.cpuMs = cpuMs(process.processId());
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!shown)
        return std::nullopt;
    return start;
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
        const std::optional<Start> bare = timeToFirstWindow(QStringLiteral(PEMVO_BARE_WINDOW_PATH), env);
        const std::optional<Start> app = timeToFirstWindow(s.app, env);
        if (!bare || !app) {
            state.SkipWithError(!bare ? "the bare window did not show" : "the application showed no window");
            return;
        }
        s.bareMs.push_back(bare->ms);
        s.appMs.push_back(app->ms);
        s.bareCpuMs.push_back(bare->cpuMs);
        s.appCpuMs.push_back(app->cpuMs);
        state.SetIterationTime(app->ms / 1000.0);
    }
    state.counters["bare_ms"] = median(s.bareMs);
    state.counters["app_ms"] = median(s.appMs);
    state.counters["bare_cpu_ms"] = median(s.bareCpuMs);
    state.counters["app_cpu_ms"] = median(s.appCpuMs);
}

BENCHMARK(BM_StartUpToFirstWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Setup &s = setup();
    // --app=<program>: another build of the application, e.g. to compare with an earlier one.
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QStringLiteral("--app=")))
            s.app = argument.mid(6);
    }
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
        const double appCpuMs = median(s.appCpuMs), bareCpuMs = median(s.bareCpuMs);
        std::printf("Processor time used by the first window, median:\n");
        std::printf("  application (sign-in window) : %7.1f ms\n", appCpuMs);
        std::printf("  bare Qt Widgets window       : %7.1f ms\n", bareCpuMs);
        std::printf("  ratio (application/bare)     : %.2f\n", appCpuMs / bareCpuMs);
    }
    s.service.reset();
    xcb_disconnect(s.x11);
    return 0;
}
