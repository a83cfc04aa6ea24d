#pragma once
// The shared logger: the console (standard error) and the rolling log files, both formatting with
// one LogFormatter. Set up on first use of Logger::shared(); start() writes the header lines.
//
//   Logger::shared().start();
//   const QString folder = Logger::shared().logFolder();
//
// Tests make their own Logger on a temporary folder; while it exists it receives every line too.

#include "general/utils/logger/RollingFileSink.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct LoggerConfig
{
    QString folder; // empty: defaultLogFolder()
    QString appId;  // empty: App::identifier()
    bool console = true;
    bool installExceptionHandler = true;
    double rollingPeriod = 86400.0;
    qint64 maximumFileSize = 2000000;
    int maximumNumberOfLogFiles = 7;
    qint64 logFilesDiskQuota = 20971520;
    std::function<QDateTime()> clock; // tests fix the time of file names and rolls
};

// What the header lines describe; current() reads this machine and this build.
struct HeaderInfo
{
    QString version;
    QString build;
    QString model;
    QString osVersion;
    quint64 physicalMemory = 0;
    std::optional<quint64> diskTotalSize;
    std::optional<quint64> diskFreeSize;

    static HeaderInfo current();
};

class Logger
{
public:
    static Logger &shared();

    explicit Logger(LoggerConfig config = {});
    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    // The log folder's full path; created when missing.
    QString logFolder() const;
    // The log files' full paths, newest first.
    std::optional<QStringList> logFilePaths() const;
    // Writes the five header lines.
    void start();
    void start(const HeaderInfo &info);

    // Waits until every line logged so far is written.
    void flush();
    const std::shared_ptr<RollingFileSink> &fileLogger() const { return m_fileLogger; }

    static QStringList headerLines(const HeaderInfo &info);
    // <data location>/Logs/<process name>, in the temporary folder when there is no data location.
    static QString defaultLogFolder();
    // Logs uncaught exceptions (description and call stack) before the process ends; once per process.
    static void installUncaughtExceptionHandler();

private:
    std::shared_ptr<RollingFileSink> m_fileLogger;
    std::vector<std::shared_ptr<spdlog::sinks::sink>> m_outputs;
};
