#pragma once
// The classroom's requests: the chat picture upload, the media-key renewal, the reward count and
// courseware downloads. Each request starts on a later turn of the event loop, so the handlers
// attached in the same chain are in place:
//
//   apiRequest->updateToken().successWithHandler(...).errorWithHandler(...);
//
// The handlers belong to the request they were attached to: an answer reaches only its own
// request's handlers. A new media-key renewal supersedes the running one (-999); a reward count
// never cancels a renewal or another reward.

#include "general/http/HttpService.h"

#include <QByteArray>
#include <QJsonObject>

#include <functional>
#include <memory>

class UploadService;

class LearnAPIRequestUtil : public HttpService
{
    Q_OBJECT

public:
    using SuccessHandler = std::function<void(const QJsonObject &data)>;
    using ErrorHandler = std::function<void(const QString &message)>;

    explicit LearnAPIRequestUtil(QObject *parent = nullptr);

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QString(); }

    const QString uploadImageURL = QStringLiteral("/Public/chatPic");
    const QString uploadSDKURL = QStringLiteral("/PcClass/updateSdkSig");
    const QString encourageURL = QStringLiteral("/PcClass/clickLike");

    UploadService *uploadService() const { return m_uploadService; }

    // `pngData` is the picture encoded as PNG; it is sent as "pic.png" of type "image/png".
    LearnAPIRequestUtil &uploadImageWithImage(const QByteArray &pngData);
    LearnAPIRequestUtil &updateToken();
    LearnAPIRequestUtil &addEncourageCount();
    // With `checksum` an MD5 (LessonResource::isChecksum()), the file is stored only when it matches; a
    // mismatch stores nothing and reaches the error handler.
    LearnAPIRequestUtil &downloadFileWithUrl(const QString &url, const QString &saveURL,
                                             std::function<void(float)> progressHandler = {},
                                             const QString &checksum = QString());

    // Attach handlers to the request made last.
    LearnAPIRequestUtil &successWithHandler(SuccessHandler handler);
    LearnAPIRequestUtil &errorWithHandler(ErrorHandler handler);

    static bool isPNG(const QByteArray &data);

private:
    struct Call
    {
        SuccessHandler success;
        ErrorHandler error;
    };
    std::shared_ptr<Call> newCall();

    static void dictionaryAnswer(const std::shared_ptr<Call> &call, const std::optional<QJsonValue> &data,
                                 const std::optional<HttpError> &error);
    static void plainAnswer(const std::shared_ptr<Call> &call, const std::optional<HttpError> &error);
    static QString errorText(const HttpError &error);

    UploadService *m_uploadService;
    std::shared_ptr<Call> m_lastCall;
};
