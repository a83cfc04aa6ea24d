/*
 * Turns a caller-filled form into a multipart POST and reduces the answer to either data or an
 * error. upload() checks the URL, lets the caller fill the form, sends it, and passes the reply
 * through validateReturnData(); deliver() then picks the receiver. A refused URL takes the same
 * way out through deliver(), without any request.
 */
#include "general/http/UploadService.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/HttpJson.h"
#include "general/http/HttpService.h"

#include <QHttpMultiPart>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// 300,000 ms, or five minutes. Qt applies it to a stall with no bytes moving, not to the length of
// the whole upload.
constexpr int kTransferTimeoutMs = 5 * 60 * 1000;

// Makes a quoted header parameter: a"b becomes "a\"b". Backslashes are doubled first; done second,
// that step would also double the ones added before quotes. Line breaks are dropped because they
// would end the header line.
QString quoted(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// Absent means success. A missing object or errorCode gives the generic failure; another code is
// passed on with the service's own errorMsg, or with empty text when there is none.
std::optional<HttpDataError> UploadService::validateReturnData(const std::optional<QJsonValue> &value)
{
    if (!value || !value->isObject())
        return HttpDataError(HttpErrorCode::Login::unknown, QStringLiteral("返回数据为空"));
    const QJsonObject object = value->toObject();
    const std::optional<qint64> code = httpjson::int64(object, QStringLiteral("errorCode"));
    if (!code)
        return HttpDataError(HttpErrorCode::Login::unknown, QStringLiteral("返回数据为空"));
    if (*code == HttpErrorCode::Login::success)
        return std::nullopt;
    return HttpDataError(*code, httpjson::string(object, QStringLiteral("errorMsg")).value_or(QString()));
}

void UploadService::upload(const std::function<void(MultipartFormData &)> &multipartFormData, const QString &urlString,
                           Completion completion)
{
    QPointer<UploadService> self(this);
    const QUrl url(urlString, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        const HttpError error =
            HttpError::transport(HttpErrorCode::Transport::badURL, QStringLiteral("the upload URL cannot be used"));
        // Deferred so that this failure, like a real answer, never arrives before upload() has
        // returned.
        QTimer::singleShot(0, this, [self, error, completion] {
            if (self)
                self->deliver(std::nullopt, std::nullopt, error, completion);
        });
        return;
    }

    MultipartFormData form;
    // Runs before upload() returns, so the callback may safely refer to the caller's locals.
    if (multipartFormData)
        multipartFormData(form);

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const MultipartFormData::Part &part : form.parts()) {
        QHttpPart httpPart;
        QString disposition = QStringLiteral("form-data; name=") + quoted(part.name);
        if (part.fileName)
            disposition += QStringLiteral("; filename=") + quoted(*part.fileName);
        httpPart.setRawHeader("Content-Disposition", disposition.toUtf8());
        // Plain fields carry no type, and the header is then left out instead of being sent empty.
        if (part.contentType)
            httpPart.setRawHeader("Content-Type", part.contentType->toUtf8());
        httpPart.setBody(part.data);
        multiPart->append(httpPart);
    }

    QNetworkRequest sent(url);
    sent.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply *reply = httpdetail::sharedNetworkManager()->post(sent, multiPart);
    // post() doesn't take ownership, and the form must live as long as the transfer reads from it.
    // As a child of the reply it is deleted along with it.
    multiPart->setParent(reply);

    // The answer is handled even when the service has gone: the completion still hears of it.
    connect(
        reply, &QNetworkReply::finished, reply,
        [self, reply, sent, completion] {
            reply->deleteLater();
            std::optional<QJsonValue> value;
            // Qt reports HTTP statuses such as 500 as errors too. Having a status means the server
            // answered, so the body is still parsed and its errorCode and message can reach the
            // caller; without one, value stays absent and validation fails.
            if (reply->error() == QNetworkReply::NoError
                || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                value = httpjson::parseAny(reply->readAll());
            const std::optional<HttpDataError> invalid = validateReturnData(value);
            std::optional<QJsonValue> data;
            if (!invalid) {
                const QJsonObject object = value->toObject();
                // Keeps a missing "data" (absent) distinct from one that is JSON null (present,
                // holding null).
                if (object.contains(QLatin1String("data")))
                    data = object.value(QLatin1String("data"));
            }
            const std::optional<HttpError> error =
                invalid ? std::optional<HttpError>(HttpError::data(*invalid)) : std::nullopt;
            if (self)
                self->deliver(sent, data, error, completion);
            else if (completion)
                completion(sent, data, error);
        },
        Qt::QueuedConnection);
}

void UploadService::deliver(const std::optional<QNetworkRequest> &request, const std::optional<QJsonValue> &data,
                            const std::optional<HttpError> &error, const Completion &completion)
{
    // A live delegate takes the outcome alone, and the completion isn't called. The delegate is
    // looked up now, so one set or destroyed during the transfer counts.
    if (HttpUploadDelegate *delegate = m_delegate.get()) {
        if (error)
            delegate->uploadServiceFailedWithError(this, request, *error);
        else
            delegate->uploadServiceSuccessedWithResponseData(this, request, data);
        return;
    }
    if (completion)
        completion(request, error ? std::nullopt : data, error);
}
