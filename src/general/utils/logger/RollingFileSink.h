#pragma once
// The rolling file output: one open file at a time in the log folder, named
// "<app id> yyyy-MM-dd HH-mm.log" by its creation time in UTC ("<app id> yyyy-MM-dd HH-mm 1.log",
// " 2.log" … when that minute's name is taken). A file is closed and a new one started when it
// has existed for the rolling period or a write took it to the maximum size; a closed file is
// made read-only and is never written again. After every open and close the oldest files beyond
// the count and the total-size limit are deleted, never the open one.

#include <spdlog/sinks/base_sink.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

struct RollingFileConfig
{
    QString folder;
    QString appId;
    double rollingPeriod = 86400.0;      // seconds
    qint64 maximumFileSize = 2000000;    // bytes
    int maximumNumberOfLogFiles = 7;     // 0: no limit
    qint64 logFilesDiskQuota = 20971520; // bytes, 0: no limit
    std::function<QDateTime()> clock;    // current time; empty: the system clock
};

class RollingFileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit RollingFileSink(RollingFileConfig config);
    ~RollingFileSink() override;

    // The file being written; one is opened when none is. Empty when none can be created.
    QString currentLogFilePath();
    // Full paths of the log files of the folder, newest first.
    QStringList logFilePaths() const;
    const RollingFileConfig &config() const { return m_config; }

    // Writes a line already formatted (with its line feed) as the sink's formatter would, taken
    // at `time`; rolls exactly as a logged record does.
    void writeFormatted(std::chrono::system_clock::time_point time, std::string_view line);

    // Whether `fileName` is one of this output's log file names for `appId`.
    static bool isLogFileName(const QString &fileName, const QString &appId);

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override;
    void flush_() override;

private:
    struct LogFile
    {
        QString path;
        QDateTime created; // UTC, from the name
        int suffix = 0;
        qint64 size = 0;
    };

    QDateTime now() const;
    QList<LogFile> sortedLogFiles() const; // newest first
    void openAtStart();
    bool openNewFile();
    void closeCurrentFile();
    void deleteOldFiles();
    void useStreamBuffer(std::FILE *file);
    void writeLocked(std::chrono::system_clock::time_point time, const char *data, std::size_t size);

    RollingFileConfig m_config;
    std::FILE *m_file = nullptr;
    // The open file's stream buffer: glibc ignores the size asked for unless it is handed a buffer.
    std::unique_ptr<char[]> m_streamBuffer;
    QString m_path;
    qint64 m_size = 0;
    qint64 m_openedAtMs = 0;                                         // since the epoch
    std::optional<std::chrono::steady_clock::time_point> m_failedAt; // last failure to create a file
};
