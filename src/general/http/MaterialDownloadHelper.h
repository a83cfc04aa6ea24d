#pragma once
// The one place through which the screens download courseware: one list at a time, remembering
// in lessonId whose courseware it is. lessonId is cleared when the list that set it reports (its
// end, its failure, its cancellation); a superseded list's report never clears the newer one's.

#include "general/http/SynchDownloadService.h"

#include <optional>

class MaterialDownloadHelper
{
public:
    static MaterialDownloadHelper &shared();

    SynchDownloadService *downloadService() const { return m_downloadService; }
    const std::optional<QString> &lessonId() const { return m_lessonId; }

    void download(const QString &lessonId, const QStringList &files, const QStringList &destinations,
                  SynchDownloadService::ProgressHandler progressHandler = {},
                  SynchDownloadService::CompletionHandler completionHandler = {}, const QStringList &checksums = {});
    void cancel();

private:
    MaterialDownloadHelper();

    SynchDownloadService *m_downloadService;
    std::optional<QString> m_lessonId;
    quint64 m_token = 0;
};
