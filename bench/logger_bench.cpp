// Nanoseconds per info line written through the logger to its rolling file, beside the same line
// written with spdlog's plain basic_file_sink in the same run. Each iteration writes a batch of
// lines and waits until they are in the file, so the logger's queue is paid for, not hidden.
//
//   bench_logger_bench            -> ... then "ratio logger/spdlog: X"

#include "general/utils/logger/Log.h"
#include "general/utils/logger/LogFormatter.h"
#include "general/utils/logger/Logger.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

constexpr int kBatch = 1000;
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
    for (auto _ : state) {
        for (int index = 0; index < kBatch; ++index)
            logInfo(message);
        logger.flush();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void SpdlogBasicFileSinkLine(benchmark::State &state)
{
    QTemporaryDir dir;
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(dir.filePath("plain.log").toStdString());
    sink->set_formatter(std::make_unique<LogFormatter>());
    spdlog::logger logger("bench", sink);
    const std::string message(kText);
    for (auto _ : state) {
        for (int index = 0; index < kBatch; ++index)
            logger.log(spdlog::source_loc{__FILE__, __LINE__, static_cast<const char *>(__func__)},
                       spdlog::level::info, message);
        logger.flush();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(LoggerInfoLine)->MinTime(0.3)->UseRealTime();
BENCHMARK(SpdlogBasicFileSinkLine)->MinTime(0.3)->UseRealTime();

// Keeps each benchmark's wall time per line for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nanosPerLine[run.run_name.function_name] =
                    run.real_accumulated_time * 1e9 / double(run.iterations) / kBatch;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanosPerLine;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.nanosPerLine.find("LoggerInfoLine");
    const auto plain = reporter.nanosPerLine.find("SpdlogBasicFileSinkLine");
    benchmark::Shutdown();
    if (ours == reporter.nanosPerLine.end() || plain == reporter.nanosPerLine.end() || plain->second <= 0)
        return 0;
    std::printf("logger: %.1f ns/line, spdlog basic_file_sink: %.1f ns/line\n", ours->second, plain->second);
    std::printf("ratio logger/spdlog: %.2f\n", ours->second / plain->second);
    return 0;
}
