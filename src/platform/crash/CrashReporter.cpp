/*
 * Writes a small text report when the process dies of a fatal signal, and posts reports left by
 * earlier runs to an HTTP endpoint. The two halves meet only through files in the crash folder:
 * start prepares the path and the handlers, the handler creates the file, and a later run finds it
 * by its name. Folder, endpoint and automatic sending should be set before start, which fixes the
 * report path and may send at once. Reports are deleted only after the server has accepted them.
 */
#include "platform/crash/CrashReporter.h"

#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrlQuery>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Everything the signal handler touches is prepared in advance: it may only use
// async-signal-safe calls.
char g_reportPath[4096] = {};
const int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Uses the raw write call, as buffered output is not allowed in a signal handler.
void writeText(int fd, const char *text)
{
    const size_t length = std::strlen(text);
    if (write(fd, text, length) < 0) {
        // Nothing can be done about a failed write inside a crash.
    }
}

// Formats without printf, filling the buffer from its end. For 11 the terminator goes to index 23
// and the digits to 22 and 21, and the text starts at 21.
void writeNumber(int fd, long value)
{
    char digits[24];
    int i = sizeof digits;
    bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long, whose positive counterpart
    // does not fit in a long.
    unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    digits[--i] = '\0';
    do {
        digits[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && i > 1);
    if (negative && i > 0)
        digits[--i] = '-';
    writeText(fd, digits + i);
}

void writeReport(int signalNumber)
{
    // The path stays empty until installHandlers has stored one, and then no report can be
    // written.
    if (!g_reportPath[0])
        return;
    // The file first comes into being here, so a run without a crash leaves none. Mode 0600 lets
    // only the owner read it.
    const int fd = open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    writeText(fd, "signal ");
    writeNumber(fd, signalNumber);
    writeText(fd, "\npid ");
    writeNumber(fd, getpid());
    writeText(fd, "\ntime ");
    writeNumber(fd, static_cast<long>(time(nullptr)));
    writeText(fd, "\nbacktrace:\n");
    void *frames[128];
    const int count = backtrace(frames, 128);
    // Writes straight to the descriptor; backtrace_symbols would allocate memory, which may hang
    // if the crash happened inside the allocator.
    backtrace_symbols_fd(frames, count, fd);
    // Pushes the report to disk before the process ends.
    fsync(fd);
    close(fd);
}

void onFatalSignal(int signalNumber)
{
    writeReport(signalNumber);
    // Let the default action end the process (and leave a core dump where enabled).
    std::signal(signalNumber, SIG_DFL);
    // The default action is in place by now, so the raised signal ends the process whether it
    // arrives at once or when the handler returns.
    std::raise(signalNumber);
}

} // namespace

CrashReporter &CrashReporter::shared()
{
    static ProcessSingleton<CrashReporter> holder(ProcessTeardown::Services);
    return *holder.get([] { return new CrashReporter; });
}

CrashReporter::CrashReporter(QObject *parent) : QObject(parent) {}

void CrashReporter::configure(const QString &identifier, const QUrl &endpoint)
{
    m_identifier = identifier;
    m_endpoint = endpoint;
}

void CrashReporter::setAutomaticSubmission(bool enabled)
{
    m_automatic = enabled;
}

void CrashReporter::setCrashFolder(const QString &folder)
{
    m_folder = folder;
}

QString CrashReporter::crashFolder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("Crashes"));
}

void CrashReporter::installHandlers()
{
    QDir().mkpath(crashFolder());
    // The UTC time in the name makes sorting by name also sort by time, and the process id
    // separates runs started in the same second. The "crash-" prefix and ".txt" ending must match
    // the filter in pendingReports.
    const QString path =
        QDir(crashFolder())
            .filePath(QStringLiteral("crash-%1-%2.txt")
                          .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                          .arg(QCoreApplication::applicationPid()));
    const QByteArray bytes = QFile::encodeName(path);
    // The path needs room for its terminating zero, so 4095 bytes is the longest that fits. A
    // longer one returns before any handler is installed.
    if (bytes.size() >= static_cast<qsizetype>(sizeof g_reportPath)) {
        logError(QStringLiteral("crash folder path too long; crash reports are off"));
        return;
    }
    std::memcpy(g_reportPath, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    // Load the unwinder now: backtrace() would otherwise allocate on its first use.
    void *frame[1];
    backtrace(frame, 1);
    for (int signalNumber : kFatalSignals)
        std::signal(signalNumber, onFatalSignal);
}

void CrashReporter::start()
{
    // Sending below cannot pick up this run's own report, since only its path has been prepared.
    installHandlers();
    if (m_automatic)
        sendPendingReports();
}

QStringList CrashReporter::pendingReports() const
{
    QDir dir(crashFolder());
    QStringList paths;
    const QStringList names = dir.entryList({QStringLiteral("crash-*.txt")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        paths << dir.filePath(name);
    return paths;
}

void CrashReporter::sendPendingReports(std::function<void(int, int)> done)
{
    const QStringList reports = pendingReports();
    const QString scheme = m_endpoint.scheme();
    // One batch runs at a time. A call during a batch, without reports or without a usable
    // endpoint gets done(0, 0) at once.
    if (m_sending || reports.isEmpty() || !m_endpoint.isValid()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        if (done)
            done(0, 0);
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_sending = true;

    struct Tally
    {
        int outstanding = 0, sent = 0, failed = 0;
        std::function<void(int, int)> done;
    };
    // Shared by the reply callbacks, so it lives until the last of them is gone. With three
    // reports, one of them unreadable, it starts at 3 outstanding and drops to 2 with one failure;
    // two accepted posts then end in done(2, 1).
    auto tally = std::make_shared<Tally>();
    tally->outstanding = static_cast<int>(reports.size());
    tally->done = std::move(done);

    for (const QString &path : reports) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            --tally->outstanding;
            ++tally->failed;
            continue;
        }
        QUrl url = m_endpoint;
        // Built from the endpoint's own URL, so query items already in it are kept.
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("id"), m_identifier);
        query.addQueryItem(QStringLiteral("file"), QFileInfo(path).fileName());
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        QNetworkReply *reply = m_network->post(request, file.readAll());
        connect(reply, &QNetworkReply::finished, this, [this, reply, path, tally] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Both a clean transfer and a 2xx status are needed before the file is removed;
            // otherwise it stays for a later attempt.
            if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
                QFile::remove(path);
                ++tally->sent;
            } else {
                logError(QStringLiteral("crash report not sent: %1").arg(reply->errorString()));
                ++tally->failed;
            }
            if (--tally->outstanding == 0) {
                m_sending = false;
                if (tally->done)
                    tally->done(tally->sent, tally->failed);
            }
        });
    }
    // True only when no file could be opened: no reply will then arrive to finish the batch, so it
    // is finished here.
    if (tally->outstanding == 0) {
        m_sending = false;
        if (tally->done)
            tally->done(tally->sent, tally->failed);
    }
}
