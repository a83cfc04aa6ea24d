#pragma once
// Fetches one file with GET and stores it at a local path.
//
// Only http and https addresses are fetched; the destination must be an absolute path without
// "..". The body is written to a temporary file beside the destination and renamed into place
// only when the whole answer arrived with a 2xx status, so an earlier file of that path is
// replaced only then, and a failed, cancelled or non-2xx transfer stores nothing. Missing folders
// are created when the first byte is stored. Each call reports exactly one outcome, on a later
// turn of the event loop; progress goes to the delegate when one is set, else to the closures.

#include "general/http/HttpDataError.h"
#include "general/http/HttpDelegate.h"
#include "general/utils/WeakDelegate.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class DownloadService : public QObject
{
    Q_OBJECT

public:
    using ProgressHandler = std::function<void(float progress)>;
    using CompletionHandler =
        std::function<void(const std::optional<QUrl> &fileURL, const std::optional<QNetworkRequest> &request,
                           const std::optional<HttpError> &error)>;

    explicit DownloadService(QObject *parent = nullptr) : QObject(parent) {}

    // The hidden file that marks a folder directly under the resource root as one the downloads
    // created, so that clearing the downloaded courseware removes exactly those folders.
    static constexpr const char *downloadedFolderMarker = ".pemvo-downloaded";
    // Creates the folder of `destination` with its parents; marks it when it is new and sits
    // directly under the resource root. False when it cannot be created.
    static bool makeDestinationFolder(const QString &destination);

    // The transfer started last (null once it has ended).
    QNetworkReply *request() const { return m_request.data(); }

    HttpDownloadDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(HttpDownloadDelegate *delegate) { m_delegate.reset(delegate); }

    // With `expectedMd5` a checksum (LessonResource::isChecksum()), the file is stored only when its MD5 matches;
    // a mismatch stores nothing and fails with badServerResponse. Anything else is not compared.
    void downloadFile(const QString &url, const QString &destination, ProgressHandler progressHandler = {},
                      CompletionHandler completionHandler = {}, const QString &expectedMd5 = QString());

    // A transfer that receives nothing for this long fails as timed out (-1001).
    static constexpr std::chrono::milliseconds kDefaultStallTimeout{60000};
    void setStallTimeout(std::chrono::milliseconds limit) { m_stallTimeout = limit; }

    // Why `destination` cannot be written to; empty when it can.
    static QString destinationProblem(const QString &destination);
    // Whether `url` is an http or https address with a host.
    static bool isFetchableURL(const QUrl &url);

private:
    QPointer<QNetworkReply> m_request;
    std::chrono::milliseconds m_stallTimeout = kDefaultStallTimeout;
    WeakDelegate<HttpDownloadDelegate> m_delegate;
};
