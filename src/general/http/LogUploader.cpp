/*
 * Zips the log files, posts the archives in one multipart form and, once they are delivered,
 * deletes the logs that have not changed since. upload() needs a signed-in teacher, gets the
 * archives from creatLogZip() and works on a copy of the records that method leaves in m_zipped.
 * The records hold each log's size and modification time, which the completion compares with the
 * file again before deleting it. m_uploading is set from the start of the transfer until its
 * answer, and calls made in between return early.
 */
#include "general/http/LogUploader.h"

#include "general/http/HttpSession.h"
#include "general/http/UploadService.h"
#include "general/utils/LoadableModule.h"
#include "general/utils/ProcessTeardown.h"
#include "general/utils/UserDefaults.h"
#include "general/utils/logger/Log.h"
#include "models/Client.h"
#include "models/VideoSDK.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QRegularExpression>

namespace {

// A teacher id from the service names a file: keep it to safe characters.
QString fileNameSafe(const QString &text)
{
    // A slash in the id would otherwise lead into another folder: "a/b:7" becomes "a_b_7". The
    // names "." and ".." consist of permitted characters, so they are replaced separately.
    QString safe = text;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    if (safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("_");
    return safe;
}

// Zips `file` into `archive` through the zip module, loaded the first time logs are zipped.
bool compressFile(const QString &archive, const QString &file)
{
    using Compress = bool (*)(const QString &, const QString &);
    // The static is initialised once, and a null result is kept too: after a failed load each
    // later call returns false without trying again.
    static const Compress compress = [] {
#ifdef PEMVO_ZIP_MODULE
        const QString builtPath = QStringLiteral(PEMVO_ZIP_MODULE);
#else
        const QString builtPath;
#endif
        return LoadableModule::function<Compress>(LoadableModule::load(QStringLiteral("libpemvo_zip.so"), builtPath),
                                                  "pemvoCompressFile");
    }();
    if (!compress) {
        logError(QStringLiteral("no zip module: logs cannot be zipped"));
        return false;
    }
    return compress(archive, file);
}

} // namespace

LogUploader::LogUploader(QObject *parent) : QObject(parent) {}

LogUploader &LogUploader::shared()
{
    static ProcessSingleton<LogUploader> holder(ProcessTeardown::Services);
    return *holder.get([] { return new LogUploader(QCoreApplication::instance()); });
}

UploadService *LogUploader::uploadSerice()
{
    if (!m_uploadService)
        m_uploadService = new UploadService(this);
    return m_uploadService;
}

double LogUploader::uploadTime() const
{
    // An entry that does not convert to a number reads as 0.
    const QVariant value = UserDefaults::standard().value(QLatin1String(uploadTimeKey));
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    return ok ? seconds : 0.0;
}

void LogUploader::setUploadTime(double seconds)
{
    UserDefaults::standard().setValue(QLatin1String(uploadTimeKey), seconds);
    UserDefaults::standard().synchronize();
}

// The archive lies beside its log: "/logs/app.1.log" with teacher "17" and version "2.1" gives
// "/logs/app.1_17_v2.1.zip".
QString LogUploader::archivePath(const QString &logFile, const QString &teacherId, const QString &version)
{
    const QFileInfo info(logFile);
    QString base = info.fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // Only the last extension is cut. A name whose only dot comes first, such as ".log", is kept
    // whole, so the base does not become empty.
    if (dot > 0)
        base.truncate(dot);
    return info.dir().filePath(
        QStringLiteral("%1_%2_v%3.zip").arg(base, fileNameSafe(teacherId), fileNameSafe(version)));
}

std::optional<QStringList> LogUploader::creatLogZip()
{
    const HttpSession &session = HttpSession::shared();
    const QStringList logFiles = session.sortedLogFilePaths ? session.sortedLogFilePaths() : QStringList();
    if (logFiles.isEmpty()) {
        logInfo(QStringLiteral("暂无日志"));
        return std::nullopt;
    }
    const QString teacherId = session.teacherId_().value_or(QString());
    const QString version = session.appVersion_();
    // Made absolute so that it can be compared with the absolute path stored in each record.
    const QString live =
        session.currentLogFilePath ? QFileInfo(session.currentLogFilePath()).absoluteFilePath() : QString();

    // A record is added only together with its archive, so m_zipped and the returned list keep the
    // same order and length.
    m_zipped.clear();
    QStringList archives;
    for (const QString &logFile : logFiles) {
        const QFileInfo info(logFile);
        if (!info.isFile())
            continue;
        Zipped zipped;
        zipped.logFile = info.absoluteFilePath();
        zipped.archive = archivePath(logFile, teacherId, version);
        // Size and time must be taken before zipping. A line written while the archive is being
        // made then shows up as a difference later, and the log is kept.
        zipped.size = info.size();
        zipped.modified = info.lastModified();
        zipped.live = zipped.logFile == live;

        // Written under a temporary name, so a half-written archive never carries the final one.
        const QString temporary = zipped.archive + QStringLiteral(".part");
        // Clears what an interrupted run may have left under this name.
        QFile::remove(temporary);
        if (!compressFile(temporary, zipped.logFile)) {
            QFile::remove(temporary);
            logWarning(QStringLiteral("压缩日志失败: %1").arg(info.fileName()));
            // A log that cannot be zipped is skipped, and the others are still sent.
            continue;
        }
        // QFile::rename() does not overwrite, so an archive left from an earlier run has to go
        // first.
        QFile::remove(zipped.archive);
        if (!QFile::rename(temporary, zipped.archive)) {
            QFile::remove(temporary);
            logWarning(QStringLiteral("压缩日志失败: %1").arg(info.fileName()));
            continue;
        }
        archives.append(zipped.archive);
        m_zipped.append(zipped);
    }
    if (archives.isEmpty())
        return std::nullopt;
    return archives;
}

void LogUploader::upload()
{
    if (m_uploading) {
        logInfo(QStringLiteral("日志正在上传，跳过本次上传"));
        return;
    }
    // Taken before zipping and used twice: sent as "time" with three decimals (1700000000.25
    // becomes "1700000000.250") and, on success, stored as the upload time.
    const double start = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const std::optional<QString> teacherId = HttpSession::shared().teacherId_();
    if (!teacherId || teacherId->isEmpty()) {
        logWarning(QStringLiteral("上传日志失败，用户未登录"));
        return;
    }
    const std::optional<QStringList> archives = creatLogZip();
    if (!archives) {
        logWarning(QStringLiteral("上传日志失败，本地没有日志"));
        return;
    }
    const QString timeText = QString::number(start, 'f', 3);
    // The copy stays as it was sent even if creatLogZip() runs again and clears m_zipped.
    const QList<Zipped> sent = m_zipped;

    // Set only after the checks above, so their early returns cannot leave it stuck at true.
    m_uploading = true;
    QPointer<LogUploader> self(this);
    uploadSerice()->upload(
        [archives, teacherId, timeText](MultipartFormData &form) {
            // The archives share the field name "appLog" and differ by file name.
            for (const QString &archive : *archives) {
                QFile file(archive);
                const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                form.append(data, QStringLiteral("appLog"), QFileInfo(archive).fileName(),
                            QStringLiteral("application/zip"));
            }
            form.append(QByteArray::number(rawValue(Client::teacher4Mac)), QStringLiteral("source"));
            form.append(teacherId->toUtf8(), QStringLiteral("user_id"));
            form.append(timeText.toUtf8(), QStringLiteral("time"));
        },
        uploadURL(),
        [self, start, sent](const std::optional<QNetworkRequest> &, const std::optional<QJsonValue> &,
                            const std::optional<HttpError> &error) {
            // Reset before either outcome is signalled, so a slot connected to uploadFinished can
            // start the next upload directly.
            if (self)
                self->m_uploading = false;
            // On failure the logs and archives stay and the upload time is unchanged. The next run
            // zips the logs again and replaces archives of the same name.
            if (error) {
                logError(QStringLiteral("上传日志失败，error = %1").arg(error->description()));
                if (self)
                    emit self->uploadFinished(false);
                return;
            }
            logInfo(QStringLiteral("上传日志成功"));
            if (!self)
                return;
            self->setUploadTime(start);
            const HttpSession &session = HttpSession::shared();
            // Asked again because the logger may have moved to another file during the transfer.
            // Both the file that was live at zipping and the one live now are kept.
            const QString liveNow =
                session.currentLogFilePath ? QFileInfo(session.currentLogFilePath()).absoluteFilePath() : QString();
            for (const Zipped &zipped : sent) {
                // The archive goes even when its log stays, since its contents have been
                // delivered.
                QFile::remove(zipped.archive);
                // Lines written after zipping were not sent: such a file stays, as does the live one.
                const QFileInfo now(zipped.logFile);
                // A log of 500 bytes when zipped and 620 now holds unsent lines and is kept for
                // the next upload. The time is compared as well, to catch a rewrite that leaves
                // the size equal.
                if (zipped.live || zipped.logFile == liveNow || !now.exists() || now.size() != zipped.size
                    || now.lastModified() != zipped.modified)
                    continue;
                if (!QFile::remove(zipped.logFile))
                    logError(QStringLiteral("remove file error, error = %1").arg(zipped.logFile));
            }
            emit self->uploadFinished(true);
        });
}
