/*
 * Connects the process's logging to its outputs. A Logger builds the rolling file sink and, if
 * asked, a standard error sink, and attaches both to the shared Dispatcher; log calls reach them
 * through that queue, not through the Logger. The destructor detaches them again. The terminate
 * handler installed here sends its lines the same way before the process ends.
 */
#include "general/utils/logger/Logger.h"

#include "general/utils/App.h"
#include "general/utils/Computer.h"
#include "general/utils/logger/Log.h"
#include "general/utils/logger/LogDispatcher.h"
#include "general/utils/logger/LogFormatter.h"

#include <spdlog/sinks/stdout_sinks.h>

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <mutex>

namespace {

// Memory is counted in binary units and disks in decimal ones, both cut to whole numbers:
// 17179869184 bytes of memory show as 16, 500107862016 bytes of disk as 500.
constexpr quint64 kMemoryDivisor = 1073741824ULL; // 2^30
constexpr quint64 kDiskDivisor = 1000000000ULL;   // 10^9

// Stays null until the handler is installed; logUncaughtException passes control on to it.
std::terminate_handler previousTerminateHandler = nullptr;

// Rethrowing is the way to reach the type behind an exception_ptr. There is none when terminate
// was called for another reason, such as destroying a joinable thread.
QString currentExceptionDescription()
{
    const std::exception_ptr exception = std::current_exception();
    if (!exception)
        return QStringLiteral("terminate called without an active exception");
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// The call stack as a list: ["frame", "frame", …].
QString callStackSymbols()
{
    // Deeper stacks are cut off after 128 frames, keeping the innermost.
    void *frames[128];
    const int count = backtrace(frames, 128);
    char **symbols = backtrace_symbols(frames, count);
    QStringList quoted;
    for (int index = 0; index < count; ++index) {
        QString symbol = symbols ? QString::fromLocal8Bit(symbols[index]) : QStringLiteral("?");
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // added in front of a quote would be doubled too.
        symbol.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        quoted.append(QLatin1Char('"') + symbol + QLatin1Char('"'));
    }
    // backtrace_symbols returns one allocated block, so only the outer pointer is freed. It may be
    // null, which free accepts.
    std::free(symbols);
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Errors are logged synchronously, so both lines are written and flushed before the process goes
// down. A terminate handler must not return, hence the abort when there is no earlier handler or
// it comes back.
[[noreturn]] void logUncaughtException()
{
    logError(currentExceptionDescription());
    logError(callStackSymbols());
    if (previousTerminateHandler)
        previousTerminateHandler();
    std::abort();
}

} // namespace

HeaderInfo HeaderInfo::current()
{
    HeaderInfo info;
    info.version = App::version();
    info.build = App::build();
    info.model = Computer::model();
    info.osVersion = Computer::currentOsVersion();
    info.physicalMemory = Computer::physicalMemory();
    info.diskTotalSize = Computer::diskTotalSize();
    info.diskFreeSize = Computer::diskFreeSize();
    return info;
}

Logger &Logger::shared()
{
    // Never destroyed: lines logged while the process ends still have somewhere to go.
    static Logger *logger = new Logger();
    return *logger;
}

Logger::Logger(LoggerConfig config)
{
    RollingFileConfig fileConfig;
    fileConfig.folder = config.folder.isEmpty() ? defaultLogFolder() : config.folder;
    fileConfig.appId = config.appId.isEmpty() ? App::identifier() : config.appId;
    fileConfig.rollingPeriod = config.rollingPeriod;
    fileConfig.maximumFileSize = config.maximumFileSize;
    fileConfig.maximumNumberOfLogFiles = config.maximumNumberOfLogFiles;
    fileConfig.logFilesDiskQuota = config.logFilesDiskQuota;
    fileConfig.clock = std::move(config.clock);
    m_fileLogger = std::make_shared<RollingFileSink>(std::move(fileConfig));

    logdetail::Dispatcher &dispatcher = logdetail::Dispatcher::shared();
    // The mask belongs to the shared dispatcher, so constructing any Logger turns on all five
    // levels for the whole process.
    dispatcher.setLevelMask(LogFlagError | LogFlagWarning | LogFlagInfo | LogFlagDebug | LogFlagVerbose);
    if (config.console) {
        auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        // Set before attaching, so that no line goes out in spdlog's default pattern.
        console->set_formatter(std::make_unique<LogFormatter>());
        m_outputs.push_back(console);
    }
    m_fileLogger->set_formatter(std::make_unique<LogFormatter>());
    m_outputs.push_back(m_fileLogger);
    dispatcher.attach(m_outputs);

    // Logged after attaching, otherwise this Logger's own file would miss the line.
    logInfo(QStringLiteral("Log storage: ") + m_fileLogger->currentLogFilePath());

    if (config.installExceptionHandler)
        installUncaughtExceptionHandler();
}

// Detaching comes first: once it returns, the dispatcher writes to these outputs no more, and the
// flush covers everything they received.
Logger::~Logger()
{
    logdetail::Dispatcher::shared().detach(m_outputs);
    for (const auto &output : m_outputs)
        output->flush();
}

QString Logger::defaultLogFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Logs/") + App::processName();
}

// The result of mkpath is not checked, so the path comes back even if the folder could not be
// created.
QString Logger::logFolder() const
{
    const QString folder = m_fileLogger->config().folder;
    QDir().mkpath(folder);
    return folder;
}

std::optional<QStringList> Logger::logFilePaths() const
{
    return m_fileLogger->logFilePaths();
}

// The queue is shared, so this also waits for lines logged by other threads.
void Logger::flush()
{
    logdetail::Dispatcher::shared().flush();
}

// A disk size that could not be read is shown as 0GB.
QStringList Logger::headerLines(const HeaderInfo &info)
{
    return {
        QStringLiteral("App Version: ") + info.version + QStringLiteral(", Build: ") + info.build,
        QStringLiteral("型号: ") + info.model,
        QStringLiteral("Mac os: ") + info.osVersion,
        QStringLiteral("内存: %1GB").arg(info.physicalMemory / kMemoryDivisor),
        QStringLiteral("硬盘: %1GB, 可用: %2GB")
            .arg(info.diskTotalSize.value_or(0) / kDiskDivisor)
            .arg(info.diskFreeSize.value_or(0) / kDiskDivisor),
    };
}

void Logger::start()
{
    start(HeaderInfo::current());
}

// Each header line is a record of its own and goes to every attached output, including those of
// other Loggers.
void Logger::start(const HeaderInfo &info)
{
    for (const QString &line : headerLines(info))
        logInfo(line);
}

// A second installation would store logUncaughtException as its own predecessor, and it would then
// call itself without end; call_once rules that out, even with several Loggers.
void Logger::installUncaughtExceptionHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { previousTerminateHandler = std::set_terminate(logUncaughtException); });
}
