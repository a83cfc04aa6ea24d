#pragma once
// The answers of the tutoring service's API, made from the sample data folder.

#include "HttpConnection.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

class SampleApi
{
public:
    // Stores an uploaded file so that the service serves it; returns the path it is served at.
    using FileStore = std::function<QString(const QString &suggestedName, const QByteArray &data,
                                            const QByteArray &contentType)>;

    SampleApi(QString dataDir, FileStore store);

    // The answer to an API request or a request for a data file; nothing when the path is unknown.
    // `baseUrl` is the address the client used to reach the service (links in answers use it).
    std::optional<HttpResponse> handle(const RecordedRequest &request, const QString &baseUrl) const;

    static HttpResponse envelope(const QJsonValue &data, int errorCode = 200, const QString &errorMsg = {});

    // The sample account.
    static constexpr const char *sampleAccount = "teacher@example.com";
    static constexpr const char *samplePassword = "pemvo-sample";

private:
    std::optional<HttpResponse> serveDataFile(const RecordedRequest &request) const;

    QString m_dataDir;
    FileStore m_store;
};
