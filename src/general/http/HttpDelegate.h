/*
 * Splits the outcomes of HTTP work into three receiver interfaces, for plain requests, uploads and
 * downloads, which share only a virtual destructor. The callbacks pass the reporting service
 * first, so one receiver can listen to several services and tell them apart. The request is
 * optional because a failure can come before one was built, as when HttpService cannot form the
 * address.
 */
#pragma once
// Receivers of HTTP results. Every operation has an empty default body, so a receiver implements
// only what it needs. Receivers are QObjects; services hold them weakly (WeakDelegate).

#include "general/http/HttpDataError.h"

#include <QJsonValue>
#include <QNetworkRequest>
#include <QUrl>

#include <optional>

// The callbacks take only pointers to the services, so these declarations suffice and a service
// header can include this one without a cycle.
class HttpService;
class UploadService;
class DownloadService;

class HttpDelegate
{
public:
    virtual ~HttpDelegate() = default;
};

class HttpCompletionDelegate : public HttpDelegate
{
public:
    // HttpService passes the envelope's "data" member here, not the whole answer.
    virtual void httpServiceSuccessedWithResponseData(HttpService *service,
                                                      const std::optional<QNetworkRequest> &request,
                                                      const std::optional<QJsonValue> &data)
    {
        Q_UNUSED(service)
        Q_UNUSED(request)
        Q_UNUSED(data)
    }
    // While a delegate is set, HttpService calls this in place of the completion closure, so the
    // closure does not hear of the failure.
    virtual void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &request,
                                            const HttpError &error)
    {
        Q_UNUSED(service)
        Q_UNUSED(request)
        Q_UNUSED(error)
    }
};

class HttpUploadDelegate : public HttpDelegate
{
public:
    virtual void uploadServiceSuccessedWithResponseData(UploadService *service,
                                                        const std::optional<QNetworkRequest> &request,
                                                        const std::optional<QJsonValue> &data)
    {
        Q_UNUSED(service)
        Q_UNUSED(request)
        Q_UNUSED(data)
    }
    virtual void uploadServiceFailedWithError(UploadService *service, const std::optional<QNetworkRequest> &request,
                                              const HttpError &error)
    {
        Q_UNUSED(service)
        Q_UNUSED(request)
        Q_UNUSED(error)
    }
};

class HttpDownloadDelegate : public HttpDelegate
{
public:
    // The URL is not optional, unlike in DownloadService::CompletionHandler, where one closure has
    // to carry both outcomes.
    virtual void downloadServiceSuccessedWithFileURL(DownloadService *service,
                                                     const std::optional<QNetworkRequest> &request, const QUrl &fileURL)
    {
        Q_UNUSED(service)
        Q_UNUSED(request)
        Q_UNUSED(fileURL)
    }
    virtual void downloadServiceFailedWithError(DownloadService *service, const std::optional<QNetworkRequest> &request,
                                                const HttpError &error)
    {
        Q_UNUSED(service)
        Q_UNUSED(request)
        Q_UNUSED(error)
    }
    virtual void downloadServiceProgress(DownloadService *service, const QString &url, float progress)
    {
        Q_UNUSED(service)
        Q_UNUSED(url)
        Q_UNUSED(progress)
    }
};
