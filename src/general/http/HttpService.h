#pragma once
// Base of every request service of the tutoring service's API.
//
// A concrete service declares its endpoint (domain, version, name: the HttpURLConvertible
// operations, pure here, so a service without an address does not compile) and calls one of the
// request operations with its endpoint path. All services share the process's one network client
// and its cookie store; cancelling stays per request. Every request carries "Device-ID", its parameters form-URL-encoded (in the query for GET, in the body
// otherwise). The answer's envelope {"errorCode", "errorMsg", "data"} is checked: 200 delivers
// "data", any other readable code fails with an HttpDataError, an answer without a readable
// "errorCode" fails as malformed (-1). 401 also brings up the signed-out alert (once for all
// requests failing together, and only while a teacher is signed in).
//
// A result goes to the delegate when one is set, else to the call's completion. A new request
// cancels the pending one, which then fails with -999; a request that receives nothing for the
// transfer time-out fails with -1001. Results arrive on a later turn of the event loop, never within
// the call that started the request.

#include "general/http/Domain.h"
#include "general/http/HttpDataError.h"
#include "general/http/HttpDelegate.h"
#include "general/utils/WeakDelegate.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

#include <QNetworkReply>

class QNetworkAccessManager;

enum class HttpMethod { GET, POST, PUT };

class HttpService : public QObject, public HttpURLConvertible
{
    Q_OBJECT

public:
    using Parameters = QVariantMap;
    using Completion =
        std::function<void(const std::optional<QNetworkRequest> &request, const std::optional<QJsonValue> &data,
                           const std::optional<HttpError> &error)>;

    explicit HttpService(QObject *parent = nullptr);
    ~HttpService() override;

    // The process's one client, shared by every service.
    QNetworkAccessManager *sessionManager() const;
    // The request issued last (null once it has been handled and released).
    QNetworkReply *request() const { return m_request.data(); }
    void cancel();

    HttpCompletionDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(HttpCompletionDelegate *delegate) { m_delegate.reset(delegate); }

    // Seconds from issuing the last request to its answer; absent until it has arrived.
    std::optional<double> elapsedTime() const { return m_elapsedTime; }

    void getRequestWithUrlString(const QString &urlString, const std::optional<Parameters> &parameters = {},
                                 Completion completion = {});
    void postRequestWithUrlString(const QString &urlString, const std::optional<Parameters> &parameters = {},
                                  Completion completion = {});
    void putRequestWithUrlString(const QString &urlString, const std::optional<Parameters> &parameters = {},
                                 Completion completion = {});

    // The envelope check. `unauthorized` is set when the answer is the service's 401.
    static std::optional<HttpDataError> validateReturnData(const QJsonValue &value, bool *unauthorized = nullptr);

    // Whether the signed-out alert is up (one for every request failing with 401 meanwhile).
    static bool isSignedOutAlertShowing();

    // A request that receives nothing for this long fails as timed out (-1001). The limit applies
    // to the requests sent after it is set.
    static constexpr std::chrono::milliseconds kDefaultTransferTimeout{60000};
    static void setTransferTimeoutForTesting(std::chrono::milliseconds limit);

protected:
    // Delivers `error` on a later turn of the event loop, without sending anything.
    void failOnNextTurn(const HttpError &error);

    struct RequestOptions
    {
        // Stores the request as `request`, cancelling the pending one.
        bool replacesPending = true;
        // A 401 answer brings up the signed-out alert.
        bool signedOutAlert = true;
    };

    void request(const QString &urlString, HttpMethod method, const std::optional<Parameters> &parameters,
                 Completion completion, RequestOptions options);
    void request(const QString &urlString, HttpMethod method, const std::optional<Parameters> &parameters,
                 Completion completion)
    {
        request(urlString, method, parameters, std::move(completion), RequestOptions());
    }

private:
    void handleAnswer(QNetworkReply *reply, const QNetworkRequest &sent, const QString &urlString,
                      const Completion &completion, RequestOptions options, const QElapsedTimer &timer);
    void failLater(const QString &urlString, const std::optional<QNetworkRequest> &sent, const HttpError &error,
                   Completion completion);
    void deliverSuccess(const std::optional<QNetworkRequest> &request, const std::optional<QJsonValue> &data,
                        const Completion &completion);
    void deliverFailure(const std::optional<QNetworkRequest> &request, const HttpError &error,
                        const Completion &completion);
    void setRequest(QNetworkReply *reply);

    QPointer<QNetworkReply> m_request;
    // Every reply still running, so that a service going away takes its requests with it.
    QList<QPointer<QNetworkReply>> m_pending;
    WeakDelegate<HttpCompletionDelegate> m_delegate;
    std::optional<double> m_elapsedTime;
};

namespace httpdetail {

// The process-wide client for uploads and downloads (no header of our own).
QNetworkAccessManager *sharedNetworkManager();
// A transport error for a finished reply that failed (without its URL or parameters).
HttpError transportError(QNetworkReply *reply);

} // namespace httpdetail
