/*
 * Downloads a file over http or https and reports progress and the outcome to the service's
 * delegate or, without one, to the handlers passed in. downloadFile() checks the address and the
 * destination, starts the request and connects the reply's signals to a shared Transfer. The
 * Transfer writes arriving data to a temporary file, hashes it when a checksum is expected, and on
 * commit() checks and renames it. A failure is kept in writeError or stalled until the reply's
 * finished handler, which discards the temporary file and delivers one result.
 */
#include "general/http/DownloadService.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/HttpService.h"
#include "general/utils/LessonResource.h"
#include "general/utils/Preferences.h"
#include "general/utils/logger/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// What a file system's error text says when Qt gives none of its own.
QString systemErrorText(const QFileDevice &file, int savedErrno)
{
    const QString text = file.errorString();
    // The errno value has to be saved right after the failed call, since later calls may overwrite
    // it; 0 means that no system reason is known, and Qt's text is used as it is.
    if (savedErrno != 0 && (text.isEmpty() || text == QLatin1String("Unknown error")))
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    return text;
}

// The body goes to a temporary file beside the destination ("<name>.<random>.part"), renamed
// over the destination once complete: an interrupted transfer never leaves a partial file under
// the final name. Like the platform's own download tasks (and curl), it is not forced to disk
// before the rename: that would cost a full write-back per file.
struct Transfer
{
    QString destination;
    std::unique_ptr<QFile> file;
    // Once this is set without an open file, open() and write() refuse to go on, so a failed
    // transfer does not start a second temporary file.
    std::optional<HttpError> writeError;
    // The record's MD5 (lower case), when it carries one; the body's is computed as it arrives.
    QString expectedMd5;
    QCryptographicHash md5{QCryptographicHash::Md5};
    bool stalled = false;

    Transfer() = default;
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;
    // A transfer dropped on the way (the application ending) leaves no temporary file behind.
    ~Transfer() { discard(); }

    static bool statusIsSuccess(QNetworkReply *reply)
    {
        // The attribute is not valid until a status has arrived, and such a reply does not count
        // as a success.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        const int code = status.toInt();
        return code >= 200 && code < 300;
    }

    void fail(const QString &what)
    {
        writeError = HttpError::transport(HttpErrorCode::Transport::cannotWriteFile, what);
    }

    // Opens the temporary file, creating the folders on the way.
    bool open()
    {
        if (file)
            return true;
        if (writeError)
            return false;
        if (!DownloadService::makeDestinationFolder(destination)) {
            fail(QStringLiteral("the folder of the download cannot be created"));
            return false;
        }
        for (int attempt = 0; attempt < 16; ++attempt) {
            // For the destination /r/a.pdf and the random number 31 the name is
            // /r/a.pdf.0000001f.part: 31 is 1f in hexadecimal, padded to eight digits. Staying in
            // the destination's folder lets the later rename work without copying between file
            // systems.
            const QString name = QStringLiteral("%1.%2.part")
                                     .arg(destination)
                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            auto candidate = std::make_unique<QFile>(name);
            // Unbuffered: a failed write (a full disk) is seen at once, with the system's reason.
            if (candidate->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                file = std::move(candidate);
                return true;
            }
            // NewOnly refuses an existing file, so a name already taken leads to another try, up
            // to 16 in all. Another cause, such as a missing permission, ends the search at once.
            if (candidate->exists())
                continue;
            fail(QStringLiteral("the download cannot be written: %1").arg(candidate->errorString()));
            return false;
        }
        fail(QStringLiteral("the download cannot be written: no free temporary name"));
        return false;
    }

    void write(const QByteArray &data)
    {
        if (writeError || data.isEmpty())
            return;
        if (!open())
            return;
        // Cleared so that a value left by an earlier call is not taken for the reason of this
        // write's failure.
        errno = 0;
        if (file->write(data) != data.size()) {
            const int savedErrno = errno;
            fail(QStringLiteral("the download cannot be written: %1").arg(systemErrorText(*file, savedErrno)));
            discard();
            return;
        }
        // Hashed after the write has succeeded and in order of arrival, so the digest covers the
        // bytes that went into the file.
        if (!expectedMd5.isEmpty())
            md5.addData(data);
    }

    // Whether the body is the file the record describes; checked once, before it is put in place.
    bool matchesChecksum() const
    {
        if (expectedMd5.isEmpty())
            return true;
        const QString actual = QString::fromLatin1(md5.result().toHex());
        if (actual == expectedMd5)
            return true;
        logError(QStringLiteral("the download of %1 does not match its checksum: MD5 %2, the record says %3")
                     .arg(destination, actual, expectedMd5));
        return false;
    }

    // Puts the complete file in place, replacing any earlier file of that path.
    bool commit()
    {
        // write() ignores empty data and so opens nothing for an empty body; the file is made
        // here, and an empty download still gives an empty file.
        if (!open())
            return false;
        const QString temporary = file->fileName();
        errno = 0;
        const bool flushed = file->flush();
        const int savedErrno = errno;
        file->close();
        if (!flushed || file->error() != QFileDevice::NoError) {
            fail(QStringLiteral("the download cannot be stored: %1").arg(systemErrorText(*file, savedErrno)));
            discard();
            return false;
        }
        if (!matchesChecksum()) {
            writeError = HttpError::transport(HttpErrorCode::Transport::badServerResponse,
                                              QStringLiteral("the downloaded file does not match its checksum"));
            discard();
            return false;
        }
        // QFile::rename() refuses an existing target, whereas rename() on POSIX systems replaces
        // it in one step, so a reader finds either the earlier file or the complete new one.
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) != 0) {
            fail(QStringLiteral("the download cannot be stored: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            discard();
            return false;
        }
        // The temporary name is gone after the rename; dropping the object leaves discard() and
        // the destructor nothing to remove.
        file.reset();
        return true;
    }

    void discard()
    {
        if (file) {
            file->close();
            file->remove();
        }
        file.reset();
    }
};

} // namespace

bool DownloadService::isFetchableURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString DownloadService::destinationProblem(const QString &destination)
{
    if (destination.isEmpty())
        return QStringLiteral("no destination path");
    if (!QDir::isAbsolutePath(destination))
        return QStringLiteral("the destination is not an absolute path");
    if (destination.endsWith(QLatin1Char('/')))
        return QStringLiteral("the destination names a folder");
    const QStringList segments = destination.split(QLatin1Char('/'));
    // Whole segments are compared, so /r/../a.pdf is refused while /r/..a.pdf passes. The check
    // needs the text as given: downloadFile() later applies cleanPath(), which would fold the dots
    // away.
    if (segments.contains(QStringLiteral("..")) || segments.contains(QStringLiteral(".")))
        return QStringLiteral("the destination holds \".\" or \"..\"");
    if (destination.contains(QChar(0)))
        return QStringLiteral("the destination holds a NUL character");
    return QString();
}

bool DownloadService::makeDestinationFolder(const QString &destination)
{
    const QString folder = QFileInfo(destination).absolutePath();
    // Asked before mkpath(), after which the folder would exist in either case.
    const bool existed = QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        return false;
    const QString root = QDir::cleanPath(QFileInfo(Preferences::resourcePath()).absoluteFilePath());
    // With the resource folder /r, a newly made /r/12 for /r/12/a.pdf gets the marker, while a
    // folder deeper down, such as /r/12/b, does not. A marker that cannot be written is logged and
    // does not fail the download.
    if (!existed && QDir::cleanPath(QFileInfo(folder).absolutePath()) == root) {
        QFile marker(folder + QLatin1Char('/') + QLatin1String(downloadedFolderMarker));
        if (!marker.open(QIODevice::WriteOnly))
            logError(QStringLiteral("cannot mark the downloaded folder ") + folder);
    }
    return true;
}

void DownloadService::downloadFile(const QString &urlText, const QString &destination, ProgressHandler progressHandler,
                                   CompletionHandler completionHandler, const QString &expectedMd5)
{
    // The handlers below are tied to the reply and may run after this service is deleted; the
    // pointer is then null, and the completion handler, if there is one, is called instead of the
    // delegate.
    QPointer<DownloadService> self(this);

    auto deliverFailure = [self, completionHandler](const std::optional<QNetworkRequest> &request,
                                                    const HttpError &error) {
        if (self && self->m_delegate)
            self->m_delegate->downloadServiceFailedWithError(self, request, error);
        else if (completionHandler)
            completionHandler(std::nullopt, request, error);
    };

    const QUrl url(urlText, QUrl::StrictMode);
    std::optional<HttpError> refused;
    if (!isFetchableURL(url))
        refused = HttpError::transport(HttpErrorCode::Transport::unsupportedURL,
                                       QStringLiteral("only http and https addresses are downloaded"));
    else if (const QString problem = destinationProblem(destination); !problem.isEmpty())
        refused = HttpError::transport(HttpErrorCode::Transport::cannotWriteFile, problem);
    if (refused) {
        // A refusal too is delivered from the event loop, after this method has returned, and is
        // dropped if the service is deleted before that. It carries no request, because none was
        // sent.
        QTimer::singleShot(0, this, [deliverFailure, error = *refused] { deliverFailure(std::nullopt, error); });
        return;
    }

    QNetworkRequest sent(url);
    QNetworkReply *reply = httpdetail::sharedNetworkManager()->get(sent);
    auto transfer = std::make_shared<Transfer>();
    transfer->destination = QDir::cleanPath(destination);
    // toHex() gives lower case, so the expected text is lowered to compare equal. A text that
    // isChecksum() rejects leaves the field empty, and the body is then stored without a
    // comparison.
    if (LessonResource::isChecksum(expectedMd5))
        transfer->expectedMd5 = expectedMd5.toLower();

    // A transfer with no data for the stall limit ends as timed out, not as cancelled.
    auto *stall = new QTimer(reply);
    stall->setSingleShot(true);
    stall->setInterval(int(m_stallTimeout.count()));
    connect(stall, &QTimer::timeout, reply, [reply, transfer] {
        transfer->stalled = true;
        reply->abort();
    });
    stall->start();

    connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, stall] {
        // Every arrival restarts the limit: it bounds the silence, not the total time, so a long
        // download goes on for as long as data keeps coming.
        stall->start();
        if (!transfer->statusIsSuccess(reply))
            return; // an error page is not stored; it is drained when the reply ends
        transfer->write(reply->readAll());
        if (transfer->writeError)
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [self, urlText, progressHandler, reply, transfer](qint64 received, qint64 total) {
                // Qt gives a total of -1 when the length is unknown, and then no progress is
                // reported. With 512 of 2048 bytes received the fraction is 0.25.
                if (total <= 0 || !transfer->statusIsSuccess(reply))
                    return;
                const float fraction = static_cast<float>(static_cast<double>(received) / static_cast<double>(total));
                if (self && self->m_delegate)
                    self->m_delegate->downloadServiceProgress(self, urlText, fraction);
                else if (progressHandler)
                    progressHandler(fraction);
            });
    // abort() can emit finished() from inside the timeout or readyRead handler above; the queued
    // connection lets that handler return before this one runs.
    connect(
        reply, &QNetworkReply::finished, reply,
        [self, reply, sent, transfer, deliverFailure, completionHandler] {
            reply->deleteLater();
            if (transfer->stalled) {
                transfer->discard();
                deliverFailure(sent, HttpError::transport(HttpErrorCode::Transport::timedOut,
                                                          QStringLiteral("the transfer stalled")));
                return;
            }
            const bool success = transfer->statusIsSuccess(reply);
            if (success && reply->error() == QNetworkReply::NoError && !transfer->writeError) {
                // Takes in what has arrived since the last readyRead; it must be in the file
                // before commit() checks and renames it.
                transfer->write(reply->readAll());
                if (!transfer->writeError)
                    transfer->commit();
            }
            // Looked at before the reply's own error, because the abort() after a failed write
            // shows there as a cancelled request and would hide the real cause.
            if (transfer->writeError) {
                transfer->discard();
                deliverFailure(sent, *transfer->writeError);
                return;
            }
            // A reply can end without a network error and still have a status outside 200 to 299,
            // such as 304; it is then reported with that status as a bad server response.
            if (reply->error() != QNetworkReply::NoError || !success) {
                transfer->discard();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                deliverFailure(sent, reply->error() != QNetworkReply::NoError
                                         ? httpdetail::transportError(reply)
                                         : HttpError::transport(HttpErrorCode::Transport::badServerResponse,
                                                                QStringLiteral("HTTP status %1").arg(status), status));
                return;
            }
            transfer->file.reset();
            const QUrl fileURL = QUrl::fromLocalFile(transfer->destination);
            if (self && self->m_delegate)
                self->m_delegate->downloadServiceSuccessedWithFileURL(self, sent, fileURL);
            else if (completionHandler)
                completionHandler(fileURL, sent, std::nullopt);
        },
        Qt::QueuedConnection);

    // A further downloadFile() call replaces this value and does not stop the earlier transfer.
    m_request = reply;
}
