/*
 * Works through a list of URLs one transfer at a time, with the position kept in current.
 * downloadFiles() replaces the whole list state and calls download(), which skips files already
 * present and starts one transfer; that transfer's success callback moves current on and calls
 * download() again. A generation number, captured by each transfer's callbacks, separates reports
 * of the present list from those of one that was replaced.
 */
#include "general/http/SynchDownloadService.h"

#include "general/http/HttpErrorCode.h"
#include "general/utils/FolderTask.h"
#include "general/utils/logger/Log.h"

#include <QFileInfo>
#include <QPointer>

SynchDownloadService::SynchDownloadService(QObject *parent)
    : QObject(parent)
    , m_downloadService(new DownloadService(this))
{
}

void SynchDownloadService::downloadFiles(const QStringList &files, const QStringList &destinationList,
                                         ProgressHandler progress, CompletionHandler completion,
                                         const QStringList &checksumList)
{
    // Checked before any field is changed, so a refused call leaves the state of an earlier list
    // as it was.
    if (files.size() != destinationList.size()) {
        const QString text = QStringLiteral("下载文件files 与 目标文件destinations个数不等，无法下载！！！");
        logError(text);
        if (completion)
            completion(std::nullopt, std::nullopt, HttpError::data(HttpDataError(HttpErrorCode::Login::unknown, text)));
        return;
    }
    synchQueue = files;
    filesCount = files.size();
    current = 0;
    destinations = destinationList;
    checksums = checksumList;
    progressHandler = std::move(progress);
    completionHandler = std::move(completion);
    // The transfer of an earlier list ends as that list's cancellation, never as this one's.
    ++m_generation;
    // The generation must already be raised here: the aborted transfer's callback then sees a
    // mismatch and reports to its own list, even if it runs during this call.
    cancel();
    download();
}

void SynchDownloadService::cancel()
{
    // Only aborts; the list's state stays, and the outcome comes through the transfer's completion
    // callback.
    if (QNetworkReply *reply = m_downloadService->request(); reply && reply->isRunning())
        reply->abort();
}

void SynchDownloadService::download()
{
    for (;;) {
        logDebug([this] {
            return QStringLiteral("同步串行下载，count = %1, current index = %2")
                .arg(filesCount ? QStringLiteral("Optional(%1)").arg(*filesCount) : QStringLiteral("nil"))
                .arg(current);
        });
        if (!synchQueue || !destinations || current >= synchQueue->size() || current >= destinations->size())
            break;
        const QString url = synchQueue->at(current);
        const QString destination = destinations->at(current);
        // Existence alone decides the skip. Skipped files still count towards progress: with two
        // of four present, the next report starts from 2/4 = 0.5.
        if (FolderTask::fileExists(destination)) {
            logError(QStringLiteral("current index = %1 已下载").arg(current));
            ++current;
            continue;
        }

        QPointer<SynchDownloadService> self(this);
        const quint64 generation = m_generation;
        // A copy, because a newer list overwrites completionHandler before this transfer's
        // cancellation is reported.
        const CompletionHandler listCompletion = completionHandler;
        // A checksum list shorter than the file list is fine: value() gives an empty string past
        // its end, which means no comparison.
        m_downloadService->downloadFile(
            url, destination,
            [self, generation](float fraction) {
                if (!self || self->m_generation != generation || !self->progressHandler || !self->filesCount
                    || *self->filesCount == 0)
                    return;
                // Finished files plus the fraction of the running one, over the whole count: the
                // second of four files at half way gives (1 + 0.5) / 4 = 0.375.
                self->progressHandler((static_cast<float>(self->current) + fraction)
                                      / static_cast<float>(*self->filesCount));
            },
            [self, generation, listCompletion](const std::optional<QUrl> &,
                                               const std::optional<QNetworkRequest> &request,
                                               const std::optional<HttpError> &error) {
                if (!self)
                    return;
                if (self->m_generation != generation) {
                    // Superseded: this list ends here, as cancelled.
                    if (listCompletion)
                        listCompletion(std::nullopt, request,
                                       error ? *error
                                             : HttpError::transport(HttpErrorCode::Transport::cancelled,
                                                                    QStringLiteral("cancelled")));
                    return;
                }
                // current stays on the failed file and download() isn't called again, which is
                // what stops the list.
                if (error) {
                    if (self->completionHandler)
                        self->completionHandler(std::nullopt, request, error);
                    return;
                }
                ++self->current;
                self->download();
            },
            checksums.value(current));
        return;
    }
    logDebug(QStringLiteral("已经没有可下载文件"));
    if (completionHandler) {
        // Called through a copy, since the handler may start a new list and so replace the member
        // while it is still running.
        const CompletionHandler completion = completionHandler;
        completion(std::nullopt, std::nullopt, std::nullopt);
    }
}
