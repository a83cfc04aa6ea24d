/*
 * Wraps one serial downloader and tracks which lesson its current list belongs to. A call to
 * download() records the lesson, takes a new token and hands the list on; the token later tells
 * whether a report is still about the latest list.
 */
#include "general/http/MaterialDownloadHelper.h"

#include "general/utils/ProcessTeardown.h"

MaterialDownloadHelper::MaterialDownloadHelper() : m_downloadService(new SynchDownloadService()) {}

MaterialDownloadHelper &MaterialDownloadHelper::shared()
{
    // Kept until the process tears down; a transfer in flight is dropped then.
    static ProcessSingleton<MaterialDownloadHelper> holder(ProcessTeardown::Services);
    return *holder.get([] { return new MaterialDownloadHelper(); });
}

void MaterialDownloadHelper::download(const QString &lessonId, const QStringList &files,
                                      const QStringList &destinations,
                                      SynchDownloadService::ProgressHandler progressHandler,
                                      SynchDownloadService::CompletionHandler completionHandler,
                                      const QStringList &checksums)
{
    m_lessonId = lessonId;
    // Raised before the hand-over because that call may report at once, for the old list it
    // cancels or for lists of unequal length.
    const quint64 token = ++m_token;
    m_downloadService->downloadFiles(
        files, destinations, std::move(progressHandler),
        [this, token, completionHandler](const std::optional<QUrl> &fileURL,
                                         const std::optional<QNetworkRequest> &request,
                                         const std::optional<HttpError> &error) {
            // Cleared before the caller's handler runs, so a handler that starts another download
            // keeps the lesson id it sets.
            if (token == m_token)
                m_lessonId.reset();
            if (completionHandler)
                completionHandler(fileURL, request, error);
        },
        checksums);
}

void MaterialDownloadHelper::cancel()
{
    m_downloadService->cancel();
}
