#pragma once
// Downloads a list of files one after another through one DownloadService. A destination that
// exists already is skipped, so starting the same lists again after a failure resumes at the
// first missing file. Progress is that of the whole list; the completion hears once: at the end
// of the list (no error), at the first failure (which stops the list), or when a new list
// supersedes this one (cancelled, -999). Lists of unequal length fail at once.

#include "general/http/DownloadService.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class SynchDownloadService : public QObject
{
    Q_OBJECT

public:
    using ProgressHandler = DownloadService::ProgressHandler;
    using CompletionHandler = DownloadService::CompletionHandler;

    explicit SynchDownloadService(QObject *parent = nullptr);

    std::optional<QStringList> synchQueue;
    std::optional<qsizetype> filesCount;
    std::function<std::optional<QString>(const QString &)> destinationHandler;
    ProgressHandler progressHandler;
    CompletionHandler completionHandler;
    std::optional<QStringList> destinations;
    // The MD5 each file must have, by position (empty or missing: not compared).
    QStringList checksums;
    DownloadService *downloadService() const { return m_downloadService; }
    qsizetype current = 0;

    void downloadFiles(const QStringList &files, const QStringList &destinations, ProgressHandler progressHandler = {},
                       CompletionHandler completionHandler = {}, const QStringList &checksums = {});
    // Cancels the transfer in flight; the list then fails with -999.
    void cancel();
    void download();

private:
    DownloadService *m_downloadService;
    quint64 m_generation = 0;
};
