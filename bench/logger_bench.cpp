// Nanoseconds per info line written through the logger to its rolling file, beside the same line
// written with spdlog's plain basic_file_sink in the same run. Each iteration writes a batch of
// lines and waits until they are in the file, so the logger's queue is paid for, not hidden. Each
// case runs several times and the ratio takes the fastest run of each, since the machine may be
// busy with other work; "cpu_ns_line" is the process's processor time per line, all threads.
//
//   bench_logger_bench            -> ... then "ratio logger/spdlog: X"
//
// The masked-off cases show what a call costs when its level is not admitted: the lazy form
// (a callable) builds nothing, the eager form still builds its text before the call.

#include "general/utils/logger/Log.h"
#include "general/utils/logger/LogDispatcher.h"
#include "general/utils/logger/LogFormatter.h"
#include "general/utils/logger/Logger.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <sys/resource.h>

namespace {

constexpr int kBatch = 1000;
constexpr int kRepetitions = 5;

// Processor time of the whole process (every thread), in nanoseconds.
double processCpuNanos()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e9
           + (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e3;
}
const char *const kText = "进入教室 lesson 202612130715 joined channel 8812345 with 2 students";

void LoggerInfoLine(benchmark::State &state)
{
    QTemporaryDir dir;
    LoggerConfig config;
    config.folder = dir.path();
    config.console = false;
    config.installExceptionHandler = false;
    Logger logger(config);
    const QString message = QString::fromUtf8(kText);
    const double cpuBefore = processCpuNanos();
    for (auto _ : state) {
        for (int index = 0; index < kBatch; ++index)
            logInfo(message);
        logger.flush();
    }
    state.counters["cpu_ns_line"] = (processCpuNanos() - cpuBefore) / double(state.iterations() * kBatch);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void SpdlogBasicFileSinkLine(benchmark::State &state)
{
    QTemporaryDir dir;
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(dir.filePath("plain.log").toStdString());
    sink->set_formatter(std::make_unique<LogFormatter>());
    spdlog::logger logger("bench", sink);
    const std::string message(kText);
    const double cpuBefore = processCpuNanos();
    for (auto _ : state) {
        for (int index = 0; index < kBatch; ++index)
            logger.log(spdlog::source_loc{__FILE__, __LINE__, static_cast<const char *>(__func__)}, spdlog::level::info,
                       message);
        logger.flush();
    }
    state.counters["cpu_ns_line"] = (processCpuNanos() - cpuBefore) / double(state.iterations() * kBatch);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Debug masked off, as a release build may run; nothing reaches the file.
template <bool lazy> void MaskedOffDebugCall(benchmark::State &state)
{
    QTemporaryDir dir;
    LoggerConfig config;
    config.folder = dir.path();
    config.console = false;
    config.installExceptionHandler = false;
    Logger logger(config);
    logdetail::Dispatcher &dispatcher = logdetail::Dispatcher::shared();
    const unsigned mask = dispatcher.levelMask();
    dispatcher.setLevelMask(LogFlagError | LogFlagWarning | LogFlagInfo);
    const QString url = QStringLiteral("https://example.com/api-https-pc/morv77/PVV1/PcTeacher/getClassInfo");
    int index = 0;
    for (auto _ : state) {
        ++index;
        if constexpr (lazy)
            logDebug([&] { return QStringLiteral("request url = %1, method = %2").arg(url).arg(index); });
        else
            logDebug(QStringLiteral("request url = %1, method = %2").arg(url).arg(index));
        benchmark::ClobberMemory();
    }
    dispatcher.setLevelMask(mask);
}

BENCHMARK(LoggerInfoLine)->MinTime(0.3)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(SpdlogBasicFileSinkLine)->MinTime(0.3)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK_TEMPLATE(MaskedOffDebugCall, true)->Name("MaskedOffDebugCall/lazy")->Repetitions(kRepetitions);
BENCHMARK_TEMPLATE(MaskedOffDebugCall, false)->Name("MaskedOffDebugCall/eager")->Repetitions(kRepetitions);

// Keeps each benchmark's fastest wall time per line (and per call) for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const double perIteration = run.real_accumulated_time * 1e9 / double(run.iterations);
                keepFastest(nanosPerLine, run.run_name.function_name, perIteration / kBatch);
                keepFastest(nanosPerCall, run.run_name.function_name, perIteration);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanosPerLine;
    std::map<std::string, double> nanosPerCall;

private:
    static void keepFastest(std::map<std::string, double> &into, const std::string &name, double value)
    {
        const auto found = into.find(name);
        if (found == into.end() || value < found->second)
            into[name] = value;
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.nanosPerLine.find("LoggerInfoLine");
    const auto plain = reporter.nanosPerLine.find("SpdlogBasicFileSinkLine");
    const auto lazy = reporter.nanosPerCall.find("MaskedOffDebugCall/lazy");
    const auto eager = reporter.nanosPerCall.find("MaskedOffDebugCall/eager");
    benchmark::Shutdown();
    if (lazy != reporter.nanosPerCall.end() && eager != reporter.nanosPerCall.end())
        std::printf("masked-off debug call: %.1f ns lazy (callable), %.1f ns eager (text built first)\n", lazy->second,
                    eager->second);
    if (ours == reporter.nanosPerLine.end() || plain == reporter.nanosPerLine.end() || plain->second <= 0)
        return 0;
    std::printf("fastest of %d runs each: logger %.1f ns/line, spdlog basic_file_sink %.1f ns/line\n", kRepetitions,
                ours->second, plain->second);
    std::printf("ratio logger/spdlog: %.2f\n", ours->second / plain->second);
    return 0;
}
