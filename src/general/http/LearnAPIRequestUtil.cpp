/*
 * Runs the classroom requests and routes each answer to the handlers chained onto that request. A
 * request method creates a Call, queues its work for a later turn and returns the object, so
 * successWithHandler() and errorWithHandler() can still fill that Call before the work runs. The
 * queued block and the completion share the Call through a shared_ptr, which keeps it alive after
 * m_lastCall has moved on to a newer request. Both also hold a QPointer to this object, and no
 * success or error handler is called once it is gone.
 */
#include "general/http/LearnAPIRequestUtil.h"

#include "general/http/DownloadService.h"
#include "general/http/HttpErrorCode.h"
#include "general/http/HttpSession.h"
#include "general/http/UploadService.h"
#include "general/utils/LearnAsyncUtil.h"
#include "models/Client.h"
#include "models/VideoSDK.h"

#include <QCoreApplication>
#include <QPointer>

LearnAPIRequestUtil::LearnAPIRequestUtil(QObject *parent)
    : HttpService(parent)
    , m_uploadService(new UploadService(this))
{
}

// Compares only the eight signature bytes that open a PNG file; the rest of the picture is not
// examined.
bool LearnAPIRequestUtil::isPNG(const QByteArray &data)
{
    return data.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"));
}

// Replacing m_lastCall cuts later handlers off from the previous request, whose own Call lives on
// in its closures.
std::shared_ptr<LearnAPIRequestUtil::Call> LearnAPIRequestUtil::newCall()
{
    m_lastCall = std::make_shared<Call>();
    return m_lastCall;
}

LearnAPIRequestUtil &LearnAPIRequestUtil::successWithHandler(SuccessHandler handler)
{
    // Without a request there is no Call yet, so an empty one is made to avoid a null access. The
    // next request replaces it, so handlers must be attached after the request method, not before.
    if (!m_lastCall)
        m_lastCall = std::make_shared<Call>();
    m_lastCall->success = std::move(handler);
    return *this;
}

LearnAPIRequestUtil &LearnAPIRequestUtil::errorWithHandler(ErrorHandler handler)
{
    if (!m_lastCall)
        m_lastCall = std::make_shared<Call>();
    m_lastCall->error = std::move(handler);
    return *this;
}

// Prefers the message the service sent with its error code; a missing or empty message falls back
// to the error's own description.
QString LearnAPIRequestUtil::errorText(const HttpError &error)
{
    if (const HttpDataError *data = error.dataError()) {
        if (data->message && !data->message->isEmpty())
            return *data->message;
    }
    return error.description();
}

// Runs at most one handler. An error comes first, then "data" that is a JSON object counts as
// success; an array, a string or no data at all ends in the error handler as "not json data".
void LearnAPIRequestUtil::dictionaryAnswer(const std::shared_ptr<Call> &call, const std::optional<QJsonValue> &data,
                                           const std::optional<HttpError> &error)
{
    if (error) {
        if (call->error)
            call->error(errorText(*error));
        return;
    }
    if (data && data->isObject()) {
        if (call->success)
            call->success(data->toObject());
        return;
    }
    if (call->error)
        call->error(QStringLiteral("not json data"));
}

// For requests whose answer carries nothing of use: whatever "data" held is dropped, and success
// gets an empty object.
void LearnAPIRequestUtil::plainAnswer(const std::shared_ptr<Call> &call, const std::optional<HttpError> &error)
{
    if (error) {
        if (call->error)
            call->error(errorText(*error));
        return;
    }
    if (call->success)
        call->success(QJsonObject());
}

LearnAPIRequestUtil &LearnAPIRequestUtil::uploadImageWithImage(const QByteArray &pngData)
{
    const std::shared_ptr<Call> call = newCall();
    QPointer<LearnAPIRequestUtil> self(this);
    LearnAsyncUtil::asyncMainWithBlock([self, call, pngData] {
        if (!self)
            return;
        // Checked inside the queued block rather than before it, because the error handler is
        // attached only after this method has returned.
        if (!isPNG(pngData)) {
            if (call->error)
                call->error(QStringLiteral("not png data"));
            return;
        }
        // The upload service is handed the complete address, so domain, version path and endpoint
        // path are joined here.
        const QString url = DomainUrl(self->domain()) + APIVersionPath(self->version()) + self->uploadImageURL;
        self->m_uploadService->upload(
            [pngData](MultipartFormData &form) {
                form.append(pngData, QStringLiteral("chatPic"), QStringLiteral("pic.png"), QStringLiteral("image/png"));
            },
            url,
            [self, call](const std::optional<QNetworkRequest> &, const std::optional<QJsonValue> &data,
                         const std::optional<HttpError> &error) {
                if (self)
                    dictionaryAnswer(call, data, error);
            });
    });
    return *this;
}

LearnAPIRequestUtil &LearnAPIRequestUtil::updateToken()
{
    const std::shared_ptr<Call> call = newCall();
    QPointer<LearnAPIRequestUtil> self(this);
    LearnAsyncUtil::asyncMainWithBlock([self, call] {
        if (!self)
            return;
        // The hooks are read when the block runs, so the values are those of that moment, not of
        // the call to updateToken(). An unset id hook sends an empty string, and an unset
        // usesTencentSDK counts as false, which selects agora.
        const HttpSession &session = HttpSession::shared();
        const bool tencent = session.usesTencentSDK && session.usesTencentSDK();
        const Parameters parameters{
            {QStringLiteral("tid"), session.learnIMUserId ? session.learnIMUserId() : QString()},
            {QStringLiteral("source"), int(rawValue(Client::teacher4Mac))},
            {QStringLiteral("class_id"), session.classId ? session.classId() : QString()},
            {QStringLiteral("sdk_type"), int(rawValue(tencent ? VideoSDK::tencent : VideoSDK::agora))},
        };
        self->postRequestWithUrlString(self->uploadSDKURL, parameters,
                                       [self, call](const std::optional<QNetworkRequest> &,
                                                    const std::optional<QJsonValue> &data,
                                                    const std::optional<HttpError> &error) {
                                           if (self)
                                               dictionaryAnswer(call, data, error);
                                       });
    });
    return *this;
}

LearnAPIRequestUtil &LearnAPIRequestUtil::addEncourageCount()
{
    const std::shared_ptr<Call> call = newCall();
    QPointer<LearnAPIRequestUtil> self(this);
    LearnAsyncUtil::asyncMainWithBlock([self, call] {
        if (!self)
            return;
        const HttpSession &session = HttpSession::shared();
        const Parameters parameters{
            {QStringLiteral("class_id"), session.classId ? session.classId() : QString()},
            {QStringLiteral("tid"), session.teacherId ? session.teacherId() : QString()},
        };
        // Rewards run beside the media-key renewal and beside each other: each one counts.
        RequestOptions options;
        options.replacesPending = false;
        self->request(
            self->encourageURL, HttpMethod::POST, parameters,
            [self, call](const std::optional<QNetworkRequest> &, const std::optional<QJsonValue> &,
                         const std::optional<HttpError> &error) {
                // Success means only that the request did not fail; the new count, if the answer
                // has one, is not passed on.
                if (self)
                    plainAnswer(call, error);
            },
            options);
    });
    return *this;
}

LearnAPIRequestUtil &LearnAPIRequestUtil::downloadFileWithUrl(const QString &url, const QString &saveURL,
                                                              std::function<void(float)> progressHandler,
                                                              const QString &checksum)
{
    const std::shared_ptr<Call> call = newCall();
    QPointer<LearnAPIRequestUtil> self(this);
    // Not bound to this object: the download runs even when the object has gone meanwhile.
    LearnAsyncUtil::asyncMainWithBlock([self, call, url, saveURL, progressHandler, checksum] {
        // Each download gets a service of its own, so one download does not replace another. Its
        // parent is the application, since this object may be destroyed while the transfer runs.
        auto *service = new DownloadService(QCoreApplication::instance());
        service->downloadFile(
            url, saveURL,
            [progressHandler](float progress) {
                // Unlike the other handlers this one is not guarded by self: progress is still
                // reported after this object has gone, so the handler must not rely on it being
                // alive.
                if (progressHandler)
                    progressHandler(progress);
            },
            [self, call, service](const std::optional<QUrl> &, const std::optional<QNetworkRequest> &,
                                  const std::optional<HttpError> &error) {
                // Deletion waits for the event loop, because this completion may be running inside
                // one of the service's own calls. It comes before the check of self, so the
                // service is released even when nobody is left to hear the result.
                service->deleteLater();
                if (self)
                    plainAnswer(call, error);
            },
            checksum);
    });
    return *this;
}
