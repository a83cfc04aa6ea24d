#include "general/http/MaterialDownloadHelper.h"

MaterialDownloadHelper::MaterialDownloadHelper() : m_downloadService(new SynchDownloadService()) {}

MaterialDownloadHelper &MaterialDownloadHelper::shared()
{
    // Kept until the process ends.
    static MaterialDownloadHelper *helper = new MaterialDownloadHelper();
    return *helper;
}

void MaterialDownloadHelper::download(const QString &lessonId, const QStringList &files,
                                      const QStringList &destinations,
                                      SynchDownloadService::ProgressHandler progressHandler,
                                      SynchDownloadService::CompletionHandler completionHandler,
                                      const QStringList &checksums)
{
    m_lessonId = lessonId;
    const quint64 token = ++m_token;
    m_downloadService->downloadFiles(files, destinations, std::move(progressHandler),
                                     [this, token, completionHandler](const std::optional<QUrl> &fileURL,
                                                                      const std::optional<QNetworkRequest> &request,
                                                                      const std::optional<HttpError> &error) {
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
