/*
 * Writes formatted log lines to one open file, starts another by age or size, and keeps the folder
 * within its limits. Logged records and ready-made lines meet in writeLocked, which closes an
 * expired file, opens one when none is open, writes, and closes again once the size is reached.
 * The folder itself is the record of earlier files: their names give time and order, and a missing
 * owner write permission marks a closed one. The private methods take no lock and rely on the
 * caller holding the sink's mutex.
 */
#include "general/utils/logger/RollingFileSink.h"

#include <spdlog/details/log_msg.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

const QString kTimePattern = QStringLiteral("yyyy-MM-dd HH-mm");
// Lines reach the file at every flush anyway (once per batch); a larger buffer only means fewer writes.
constexpr std::size_t kStreamBufferSize = 64 * 1024;

// The app id is escaped, so a dot in it matches only a dot. The suffix has at most nine digits and
// therefore fits an int: "app 2024-05-01 10-30 2.log" yields the time and 2.
QRegularExpression namePattern(const QString &appId)
{
    return QRegularExpression(QStringLiteral("^%1 (\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2})(?: ([1-9]\\d{0,8}))?\\.log$")
                                  .arg(QRegularExpression::escape(appId)));
}

struct ParsedName
{
    QDateTime created;
    int suffix = 0;
};

std::optional<ParsedName> parseName(const QRegularExpression &pattern, const QString &fileName)
{
    const auto match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    QDateTime created = QDateTime::fromString(match.captured(1), kTimePattern);
    // The pattern checks only for digits, so a name with month 13 gets this far and is refused
    // here.
    if (!created.isValid())
        return std::nullopt;
    // Replaces the zone without converting: the digits of the name stay as they are and are read
    // as UTC.
    created.setTimeZone(QTimeZone::utc());
    return ParsedName{created, match.captured(2).isEmpty() ? 0 : match.captured(2).toInt()};
}

// The permission outlives the process, so the next start can tell a finished file from one that
// was still in use.
bool isClosed(const QString &path)
{
    return !(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
}

void markClosed(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace

RollingFileSink::RollingFileSink(RollingFileConfig config) : m_config(std::move(config))
{
    std::lock_guard lock(mutex_);
    QDir().mkpath(m_config.folder);
    // No file is open yet, so nothing is spared: with a quota of 100 bytes, a lone file of 150 is
    // removed here.
    deleteOldFiles();
    openAtStart();
}

RollingFileSink::~RollingFileSink()
{
    // The file is closed while m_streamBuffer still exists, because fclose writes out what that
    // buffer holds.
    std::lock_guard lock(mutex_);
    // Left open for the next start to continue, as when the process ends.
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool RollingFileSink::isLogFileName(const QString &fileName, const QString &appId)
{
    return parseName(namePattern(appId), fileName).has_value();
}

QDateTime RollingFileSink::now() const
{
    return (m_config.clock ? m_config.clock() : QDateTime::currentDateTimeUtc()).toUTC();
}

QList<RollingFileSink::LogFile> RollingFileSink::sortedLogFiles() const
{
    const QRegularExpression pattern = namePattern(m_config.appId);
    QList<LogFile> files;
    const QDir dir(m_config.folder);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : entries) {
        const auto parsed = parseName(pattern, info.fileName());
        if (parsed)
            files.append(LogFile{info.absoluteFilePath(), parsed->created, parsed->suffix, info.size()});
    }
    // Suffixes compare as numbers, so within one minute 10 comes before 9. openAtStart takes the
    // first entry as the newest, and deleteOldFiles counts from the front.
    std::sort(files.begin(), files.end(), [](const LogFile &a, const LogFile &b) {
        if (a.created != b.created)
            return a.created > b.created;
        return a.suffix > b.suffix;
    });
    return files;
}

QStringList RollingFileSink::logFilePaths() const
{
    // The base class's mutex is not mutable, so a const method has to cast to lock it.
    std::lock_guard lock(const_cast<std::mutex &>(mutex_));
    QStringList paths;
    for (const LogFile &file : sortedLogFiles())
        paths.append(file.path);
    return paths;
}

QString RollingFileSink::currentLogFilePath()
{
    std::lock_guard lock(mutex_);
    // Tries at once, without the ten-second wait that writeLocked keeps after a failure.
    if (!m_file)
        openNewFile();
    return m_file ? m_path : QString();
}

void RollingFileSink::openAtStart()
{
    const auto files = sortedLogFiles();
    if (!files.isEmpty()) {
        const LogFile &newest = files.first();
        // The name holds whole minutes, so a file created at 10:30:50 counts as 50 seconds older
        // than it is when it is continued.
        const double age = newest.created.msecsTo(now()) / 1000.0;
        if (!isClosed(newest.path) && age < m_config.rollingPeriod && newest.size < m_config.maximumFileSize) {
            // "a" keeps the content and adds to its end; "e" closes the descriptor on exec, so
            // child programs do not inherit it.
            m_file = std::fopen(QFile::encodeName(newest.path).constData(), "abe");
            if (m_file) {
                useStreamBuffer(m_file);
                m_path = newest.path;
                m_size = newest.size;
                m_openedAtMs = newest.created.toMSecsSinceEpoch();
                return;
            }
        }
        // Too old, too large or impossible to open: marking it keeps a later start from continuing
        // it.
        if (!isClosed(newest.path))
            markClosed(newest.path);
    }
    openNewFile();
}

void RollingFileSink::useStreamBuffer(std::FILE *file)
{
    // One file is open at a time, so one buffer serves them all.
    if (!m_streamBuffer)
        m_streamBuffer = std::make_unique<char[]>(kStreamBufferSize);
    // setvbuf has to come before any other operation on the stream, so both openers call this
    // right after fopen.
    std::setvbuf(file, m_streamBuffer.get(), _IOFBF, kStreamBufferSize);
}

bool RollingFileSink::openNewFile()
{
    const QDateTime created = now();
    const QString minute = created.toString(kTimePattern);
    const QString base = m_config.appId + QLatin1Char(' ') + minute;
    // The folder may have been removed while running (the user clearing the logs).
    QDir().mkpath(m_config.folder);
    // Continue after the highest suffix of this minute, so the new file also sorts as newest.
    int suffix = 0;
    // With "10-30.log" and "10-30 2.log" present the search starts at 3, although 1 is free.
    for (const LogFile &file : sortedLogFiles()) {
        if (file.created.toString(kTimePattern) == minute)
            suffix = std::max(suffix, file.suffix + 1);
    }
    // Goes on to the next suffix only when the name exists, for instance as a directory, which
    // sortedLogFiles does not list.
    for (int attempt = 0; attempt < 1000; ++attempt, ++suffix) {
        const QString name = suffix == 0 ? base + QStringLiteral(".log") : base + QStringLiteral(" %1.log").arg(suffix);
        const QString path = QDir(m_config.folder).absoluteFilePath(name);
        // "x": never reuse a name that exists, so a closed file is never appended to or replaced.
        std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wbxe");
        if (file) {
            useStreamBuffer(file);
            m_file = file;
            m_path = path;
            m_size = 0;
            m_openedAtMs = created.toMSecsSinceEpoch();
            m_failedAt.reset();
            // Comes after m_file and m_path are set, since deleteOldFiles needs both to spare the
            // new file.
            deleteOldFiles();
            return true;
        }
        if (errno != EEXIST) {
            // Copied at once, because the calls below can change errno.
            const int error = errno;
            // Said once per failing stretch, and not retried on every line.
            if (!m_failedAt)
                std::fprintf(stderr, "cannot create log file %s: %s\n", QFile::encodeName(path).constData(),
                             std::strerror(error));
            // The steady clock keeps a change of the system time from stretching or cutting the
            // wait in writeLocked.
            m_failedAt = std::chrono::steady_clock::now();
            return false;
        }
    }
    return false;
}

void RollingFileSink::closeCurrentFile()
{
    if (!m_file)
        return;
    std::fclose(m_file);
    m_file = nullptr;
    // Needs m_path, so the path is cleared only afterwards. With m_file already null,
    // deleteOldFiles treats this file like the others.
    markClosed(m_path);
    m_path.clear();
    deleteOldFiles();
}

void RollingFileSink::deleteOldFiles()
{
    const auto files = sortedLogFiles();
    qint64 total = 0;
    for (int index = 0; index < files.size(); ++index) {
        // Sizes add up from the newest file on. With a quota of 100 and sizes 60, 30 and 20 the
        // sums are 60, 90 and 110, so only the third file goes.
        total += files[index].size;
        const bool beyondCount = m_config.maximumNumberOfLogFiles > 0 && index >= m_config.maximumNumberOfLogFiles;
        const bool beyondQuota = m_config.logFilesDiskQuota > 0 && total > m_config.logFilesDiskQuota;
        if ((beyondCount || beyondQuota) && !(m_file && files[index].path == m_path))
            QFile::remove(files[index].path);
    }
}

// The base class calls this with the mutex held. Going through writeFormatted instead would lock
// the same std::mutex twice.
void RollingFileSink::sink_it_(const spdlog::details::log_msg &msg)
{
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    writeLocked(msg.time, formatted.data(), formatted.size());
}

void RollingFileSink::writeFormatted(std::chrono::system_clock::time_point time, std::string_view line)
{
    std::lock_guard lock(mutex_);
    writeLocked(time, line.data(), line.size());
}

// Age is checked before the write and size after it, so a line is not split between two files and
// the last one may pass the maximum: 1999990 bytes plus a line of 50 gives 2000040, then the file
// is closed. The next file is opened only when another line arrives.
void RollingFileSink::writeLocked(std::chrono::system_clock::time_point time, const char *data, std::size_t size)
{
    // The line's own time (taken at the call) decides the roll, unless a clock is configured.
    const qint64 nowMs = m_config.clock
                             ? m_config.clock().toMSecsSinceEpoch()
                             : std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    if (m_file && (nowMs - m_openedAtMs) / 1000.0 >= m_config.rollingPeriod)
        closeCurrentFile();
    if (!m_file) {
        // Lines that come within ten seconds of a failure are dropped, which saves a folder scan
        // and another attempt for each.
        if (m_failedAt && std::chrono::steady_clock::now() - *m_failedAt < std::chrono::seconds(10))
            return;
        if (!openNewFile())
            return;
    }
    // The sink's own lock is held; the stream's is not needed on top.
    const std::size_t written = fwrite_unlocked(data, 1, size, m_file);
    // Counted here because the size on disk lags behind while bytes are still in the stream
    // buffer.
    m_size += static_cast<qint64>(written);
    if (m_size >= m_config.maximumFileSize)
        closeCurrentFile();
}

void RollingFileSink::flush_()
{
    // The check matters: fflush with a null pointer would flush every output stream of the
    // process.
    if (m_file)
        std::fflush(m_file);
}
