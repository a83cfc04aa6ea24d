#pragma once
// Sends one multipart form to a complete URL and reads the service's envelope from the answer.
// It goes through the shared client: no "Device-ID", no signed-out alert (401 is an ordinary
// failure), no log line. A transfer failure or an answer that is not a JSON dictionary fails as
// -1 "返回数据为空". Calls may overlap; the outcome arrives on a later turn of the event loop and
// reaches the delegate when one is set, else the completion.

#include "general/http/HttpDataError.h"
#include "general/http/HttpDelegate.h"
#include "general/utils/WeakDelegate.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class MultipartFormData
{
public:
    struct Part
    {
        QString name;
        std::optional<QString> fileName;
        std::optional<QString> contentType;
        QByteArray data;
    };

    void append(const QByteArray &data, const QString &name, const QString &fileName, const QString &mimeType)
    {
        m_parts.append(Part{name, fileName, mimeType, data});
    }
    void append(const QByteArray &data, const QString &name) { m_parts.append(Part{name, {}, {}, data}); }
    const QList<Part> &parts() const { return m_parts; }

private:
    QList<Part> m_parts;
};

class UploadService : public QObject
{
    Q_OBJECT

public:
    using Completion =
        std::function<void(const std::optional<QNetworkRequest> &request, const std::optional<QJsonValue> &data,
                           const std::optional<HttpError> &error)>;

    explicit UploadService(QObject *parent = nullptr) : QObject(parent) {}

    HttpUploadDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(HttpUploadDelegate *delegate) { m_delegate.reset(delegate); }

    void upload(const std::function<void(MultipartFormData &)> &multipartFormData, const QString &urlString,
                Completion completion = {});

    // The envelope check of an upload's answer; absent when it is a success.
    static std::optional<HttpDataError> validateReturnData(const std::optional<QJsonValue> &value);

private:
    void deliver(const std::optional<QNetworkRequest> &request, const std::optional<QJsonValue> &data,
                 const std::optional<HttpError> &error, const Completion &completion);

    WeakDelegate<HttpUploadDelegate> m_delegate;
};
