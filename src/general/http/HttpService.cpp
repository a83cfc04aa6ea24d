/*
 * Sends GET, POST and PUT requests to the configured domain and turns each answer into a success
 * or a failure, handed to the delegate if there is one, else to the completion closure. request()
 * builds and sends, the queued finished signal leads to handleAnswer(), and validateReturnData()
 * reads the envelope before deliverSuccess() or deliverFailure() reports. cancel() and a newer
 * request act on m_request, while m_pending holds the sent replies so that the destructor can end
 * them. The network manager, cookie store, time-out and signed-out flag are shared by the services
 * of the process.
 */
#include "general/http/HttpService.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/HttpJson.h"
#include "general/http/HttpSession.h"
#include "general/utils/Localized.h"
#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Read when a request is built, so a new limit applies only to requests sent afterwards, whichever
// service sends them.
std::chrono::milliseconds transferTimeout = HttpService::kDefaultTransferTimeout;

// Marks a request that the service itself ended (cancel, or a newer request replacing it): Qt ends
// a request whose transfer time-out expires with the same error as abort().
constexpr char kEndedByService[] = "pemvoEndedByService";

// A request the time-out has already ended may still have its answer queued: it is marked all the
// same, so that it reports as cancelled, not as timed out.
void endByService(QNetworkReply *reply)
{
    reply->setProperty(kEndedByService, true);
    // A reply that already finished without an error keeps its result despite the mark, since
    // handleAnswer() looks at the mark only for OperationCanceledError.
    if (reply->isRunning())
        reply->abort();
}

// One flag for all services, so several unauthorized answers at once bring up a single alert. It
// is cleared only in the closure given to showSignedOutAlert.
bool signedOutAlertShowing = false;

// Parent of the shared network objects. The QPointer turns null when the holder is deleted, by the
// teardown step or with the application, so the teardown's delete then does nothing and a later
// call builds a new holder.
QObject *processObject()
{
    static QPointer<QObject> holder;
    if (!holder) {
        holder = new QObject(QCoreApplication::instance());
        holder->setObjectName(QStringLiteral("HttpProcessObjects"));
        // The shared network manager and cookie store go after every service that uses them.
        ProcessTeardown::add(ProcessTeardown::NetworkManager, [] { delete holder.data(); });
    }
    return holder;
}

// One cookie store for every service object, as one process-wide store would be.
QNetworkCookieJar *sharedCookieJar()
{
    static QPointer<QNetworkCookieJar> jar;
    if (!jar)
        jar = new QNetworkCookieJar(processObject());
    return jar;
}

QString methodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::GET:
        return QStringLiteral("GET");
    case HttpMethod::POST:
        return QStringLiteral("POST");
    case HttpMethod::PUT:
        return QStringLiteral("PUT");
    }
    return QString();
}

} // namespace

namespace httpdetail {

QNetworkAccessManager *sharedNetworkManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(processObject());
        manager->setCookieJar(sharedCookieJar());
        // setCookieJar() makes the manager the jar's parent. Moving the jar back afterwards keeps
        // the cookies when the manager alone is deleted and a new one is made.
        sharedCookieJar()->setParent(processObject());
    }
    return manager;
}

// Translates Qt's error into our transport codes. Only the errors that leave the switch carry the
// HTTP status: a 404 answer arrives as a content error, takes the default branch and becomes -1011
// with status 404.
HttpError transportError(QNetworkReply *reply)
{
    using namespace HttpErrorCode::Transport;
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status = statusAttr.isValid() ? std::optional<int>(statusAttr.toInt()) : std::nullopt;
    switch (reply->error()) {
    // Qt reports an expired transfer time-out with this error too, so a caller has to sort that
    // case out first, as handleAnswer() does.
    case QNetworkReply::OperationCanceledError:
        return HttpError::transport(cancelled, QStringLiteral("cancelled"));
    case QNetworkReply::TimeoutError:
        return HttpError::transport(timedOut, QStringLiteral("the request timed out"));
    case QNetworkReply::HostNotFoundError:
        return HttpError::transport(cannotFindHost, QStringLiteral("the host was not found"));
    case QNetworkReply::ConnectionRefusedError:
        return HttpError::transport(cannotConnectToHost, QStringLiteral("could not connect to the server"));
    case QNetworkReply::RemoteHostClosedError:
        return HttpError::transport(connectionLost, QStringLiteral("the connection was lost"));
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return HttpError::transport(notConnected, QStringLiteral("the network connection appears to be offline"));
    case QNetworkReply::SslHandshakeFailedError:
        return HttpError::transport(secureConnectionFailed, QStringLiteral("a secure connection could not be made"));
    case QNetworkReply::ProtocolUnknownError:
        return HttpError::transport(unsupportedURL, QStringLiteral("unsupported URL"));
    case QNetworkReply::NoError:
        break;
    default:
        break;
    }
    if (status)
        return HttpError::transport(badServerResponse, QStringLiteral("HTTP status %1").arg(*status), status);
    // No status means no HTTP answer was read, so the text gives Qt's error number instead.
    return HttpError::transport(badServerResponse,
                                QStringLiteral("transfer failed (%1)").arg(static_cast<int>(reply->error())));
}

} // namespace httpdetail

HttpService::HttpService(QObject *parent) : QObject(parent) {}

HttpService::~HttpService()
{
    logDebug([this] {
        return QStringLiteral("HttpService = %1(%2)")
            .arg(QString::fromLatin1(metaObject()->className()))
            .arg(reinterpret_cast<quintptr>(this), 0, 16);
    });
    // The client is shared: pending requests end with the service, and their answers are no
    // longer delivered.
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_pending)) {
        if (!reply)
            continue;
        // Must come before abort(), which emits finished() and would otherwise queue
        // handleAnswer() for a service that is going away.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        // The shared manager is the reply's parent, so without this the reply would stay until the
        // manager is deleted.
        reply->deleteLater();
    }
}

QNetworkAccessManager *HttpService::sessionManager() const
{
    return httpdetail::sharedNetworkManager();
}

// Ends only the request held in m_request; those sent without replacesPending run on. The
// cancelled one reports -999 later, through handleAnswer().
void HttpService::cancel()
{
    if (m_request)
        endByService(m_request);
}

// The three helpers add only the method and leave the options at request()'s defaults. The
// parameters become the query of a GET and the form body of a POST or PUT.
void HttpService::getRequestWithUrlString(const QString &urlString, const std::optional<Parameters> &parameters,
                                          Completion completion)
{
    request(urlString, HttpMethod::GET, parameters, std::move(completion));
}

void HttpService::postRequestWithUrlString(const QString &urlString, const std::optional<Parameters> &parameters,
                                           Completion completion)
{
    request(urlString, HttpMethod::POST, parameters, std::move(completion));
}

void HttpService::putRequestWithUrlString(const QString &urlString, const std::optional<Parameters> &parameters,
                                          Completion completion)
{
    request(urlString, HttpMethod::PUT, parameters, std::move(completion));
}

// Passing nullptr ends the current request without a successor. Once replaced, a request no longer
// equals m_request when its answer is handled, so its duration stays out of m_elapsedTime. Setting
// the same reply again does not end it.
void HttpService::setRequest(QNetworkReply *reply)
{
    QPointer<QNetworkReply> previous = m_request;
    m_request = reply;
    m_elapsedTime.reset();
    if (previous && previous != reply)
        endByService(previous);
}

void HttpService::request(const QString &urlString, HttpMethod method, const std::optional<Parameters> &parameters,
                          Completion completion, RequestOptions options)
{
    const QString base = DomainUrl(domain());
    const QString urlText = base + APIVersionPath(version()) + urlString;
    logDebug([&] { return QStringLiteral("request url = %1, method = %2").arg(urlText, methodName(method)); });

    // Copied into the finished handler, so the measured time covers building the request, the
    // transfer and the wait for the event loop.
    QElapsedTimer timer;
    timer.start();

    QUrl url(urlText, QUrl::StrictMode);
    // An empty domain is tested by itself, because urlString could still make the remaining text
    // parse as some address.
    if (base.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        const QString why = DomainSettings::error(domain());
        const HttpError error = HttpError::transport(
            HttpErrorCode::Transport::badURL, why.isEmpty() ? QStringLiteral("the request URL cannot be formed") : why);
        // A request that cannot be formed still replaces the pending one, just as a sent one
        // would.
        if (options.replacesPending)
            setRequest(nullptr);
        // Reported on a later turn, so the completion does not run inside request().
        failLater(urlString, std::nullopt, error, std::move(completion));
        return;
    }

    const QByteArray encoded = parameters ? httpjson::formEncode(*parameters) : QByteArray();
    // setQuery() replaces a query already present in urlString; without parameters that query is
    // left as it is.
    if (method == HttpMethod::GET && !encoded.isEmpty())
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);

    QNetworkRequest sent(url);
    sent.setRawHeader("Device-ID", HttpSession::shared().deviceId().toUtf8());
    sent.setRawHeader("Accept", "application/json");
    // Qt restarts this limit whenever bytes move, so it bounds silence and not the length of the
    // whole transfer.
    sent.setTransferTimeout(int(transferTimeout.count()));

    QNetworkReply *reply = nullptr;
    switch (method) {
    case HttpMethod::GET:
        reply = sessionManager()->get(sent);
        break;
    case HttpMethod::POST:
    case HttpMethod::PUT:
        sent.setHeader(QNetworkRequest::ContentTypeHeader,
                       QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        reply =
            method == HttpMethod::POST ? sessionManager()->post(sent, encoded) : sessionManager()->put(sent, encoded);
        break;
    }

    // Queued, so that a cancelled request reports on a later turn, never inside the call that
    // cancelled it.
    connect(
        reply, &QNetworkReply::finished, this,
        [this, reply, sent, urlString, completion, options, timer] {
            handleAnswer(reply, sent, urlString, completion, options, timer);
        },
        Qt::QueuedConnection);

    // Drops the entries of replies deleted meanwhile, so the list does not grow with them.
    m_pending.removeIf([](const QPointer<QNetworkReply> &pending) { return pending.isNull(); });
    m_pending.append(reply);
    // Comes after the list entry, so a request sent without replacesPending is still known to the
    // destructor though cancel() does not reach it.
    if (options.replacesPending)
        setRequest(reply);
}

// Passes no request and an empty completion, so only a delegate hears of this error. With this
// service as the timer's context, the call is dropped if the service is destroyed first.
void HttpService::failOnNextTurn(const HttpError &error)
{
    QTimer::singleShot(0, this, [this, error] { deliverFailure(std::nullopt, error, {}); });
}

void HttpService::failLater(const QString &urlString, const std::optional<QNetworkRequest> &sent,
                            const HttpError &error, Completion completion)
{
    QPointer<HttpService> self(this);
    QTimer::singleShot(0, this, [self, urlString, sent, error, completion] {
        if (!self)
            return;
        logError(QStringLiteral("请求 %1, error = %2)").arg(urlString, error.description()));
        self->deliverFailure(sent, error, completion);
    });
}

// Checks from the outside in: time-out, transport error, HTTP status, JSON syntax, then the
// envelope's errorCode. The first check that fails decides the error, so later steps can rely on
// the earlier ones; the body is parsed only for a 2xx answer.
void HttpService::handleAnswer(QNetworkReply *reply, const QNetworkRequest &sent, const QString &urlString,
                               const Completion &completion, RequestOptions options, const QElapsedTimer &timer)
{
    // Deferred deletion, because the reply is still read below.
    reply->deleteLater();
    m_pending.removeIf([reply](const QPointer<QNetworkReply> &pending) { return pending == reply; });
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // A replaced request must not overwrite the time of its successor; one sent without
    // replacesPending records its time regardless.
    if (!options.replacesPending || m_request == reply)
        m_elapsedTime = elapsed;
    logInfo(QStringLiteral("%1 请求耗时: %2s").arg(urlString, QString::number(elapsed, 'f', 3)));

    auto fail = [&](const HttpError &error) {
        logError(QStringLiteral("请求 %1, error = %2)").arg(urlString, error.description()));
        deliverFailure(sent, error, completion);
    };

    // Without the service's mark the abort came from the transfer time-out and reports -1001; with
    // it, the next check yields -999.
    if (reply->error() == QNetworkReply::OperationCanceledError && !reply->property(kEndedByService).toBool()) {
        fail(HttpError::transport(HttpErrorCode::Transport::timedOut, QStringLiteral("the request timed out")));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(httpdetail::transportError(reply));
        return;
    }
    // An answer without a status reads as 0 and is refused by the range check as well.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300) {
        fail(HttpError::transport(HttpErrorCode::Transport::badServerResponse,
                                  QStringLiteral("HTTP status %1").arg(status), status));
        return;
    }
    const std::optional<QJsonValue> value = httpjson::parseAny(reply->readAll());
    if (!value) {
        fail(HttpError::transport(HttpErrorCode::Transport::cannotParseResponse,
                                  QStringLiteral("the answer is not JSON")));
        return;
    }

    bool unauthorized = false;
    const std::optional<HttpDataError> invalid = validateReturnData(*value, &unauthorized);
    if (!invalid) {
        const QJsonObject object = value->toObject();
        // {"errorCode":200} delivers nullopt, while {"errorCode":200,"data":null} delivers a JSON
        // null, so a receiver can tell a missing member from an empty one.
        deliverSuccess(sent,
                       object.contains(QLatin1String("data"))
                           ? std::optional<QJsonValue>(object.value(QLatin1String("data")))
                           : std::nullopt,
                       completion);
        return;
    }

    if (!unauthorized) {
        fail(HttpError::data(*invalid));
        return;
    }

    logError(QStringLiteral("服务器出错，退出登录"));
    HttpSession &session = HttpSession::shared();
    const std::optional<QString> teacher = session.teacherId_();
    const bool signedIn = teacher && !teacher->isEmpty();
    // The alert needs a request that allows it, a signed-in teacher, no alert already up and a
    // handler to show it. If one is lacking, the failure is delivered at once.
    if (!options.signedOutAlert || !signedIn || signedOutAlertShowing || !session.showSignedOutAlert) {
        fail(HttpError::data(*invalid));
        return;
    }

    // The failure of the request that brought up the alert is delivered once it is dismissed.
    signedOutAlertShowing = true;
    QPointer<HttpService> self(this);
    // Held by shared_ptr so that copies of the closure see the same flag; a second call neither
    // signs out nor reports again.
    auto dismissedOnce = std::make_shared<bool>(false);
    const HttpDataError dataError = *invalid;
    session.showSignedOutAlert(
        Localized(QStringLiteral("Http.Invalid.Login.Info")), Localized(QStringLiteral("Http.Invalid.Login.Ok")),
        [self, dismissedOnce, dataError, sent, urlString, completion](bool ok) {
            if (*dismissedOnce)
                return;
            *dismissedOnce = true;
            // Cleared before signing out and delivering, so an unauthorized answer that follows
            // from either can bring up a new alert.
            signedOutAlertShowing = false;
            if (ok && HttpSession::shared().signOut)
                HttpSession::shared().signOut();
            // Tested only after signOut(), so the check still holds if signing out destroyed this
            // service, and the sign-out itself does not depend on the service being alive.
            if (!self)
                return;
            logError(QStringLiteral("请求 %1, error = %2)").arg(urlString, dataError.description()));
            self->deliverFailure(sent, HttpError::data(dataError), completion);
        });
}

// Returns nullopt for a good envelope, else the error to deliver. {"errorCode":401,"errorMsg":"x"}
// gives code 401 with message "x" and sets the flag; a body that is no object, or has no readable
// errorCode, gives -1.
std::optional<HttpDataError> HttpService::validateReturnData(const QJsonValue &value, bool *unauthorized)
{
    // Reset first, so an early return cannot leave an old value in the caller's variable.
    if (unauthorized)
        *unauthorized = false;
    if (!value.isObject())
        return HttpDataError(HttpErrorCode::Login::unknown, QStringLiteral("本地解析Data错误"));
    const QJsonObject object = value.toObject();
    const std::optional<qint64> code = httpjson::int64(object, QStringLiteral("errorCode"));
    if (!code)
        return HttpDataError(HttpErrorCode::Login::unknown, QStringLiteral("本地解析Data错误"));
    if (*code == HttpErrorCode::Login::success)
        return std::nullopt;
    if (*code == HttpErrorCode::Login::unauthorized && unauthorized)
        *unauthorized = true;
    // A missing errorMsg becomes an empty message, so the code still reaches the receiver.
    return HttpDataError(*code, httpjson::string(object, QStringLiteral("errorMsg")).value_or(QString()));
}

bool HttpService::isSignedOutAlertShowing()
{
    return signedOutAlertShowing;
}

// Stays in force for the whole process until set again; nothing here restores the default.
void HttpService::setTransferTimeoutForTesting(std::chrono::milliseconds limit)
{
    transferTimeout = limit;
}

// The delegate is looked up at delivery, so the one set now counts, not the one set when the
// request was sent. With neither delegate nor closure the result is dropped.
void HttpService::deliverSuccess(const std::optional<QNetworkRequest> &request, const std::optional<QJsonValue> &data,
                                 const Completion &completion)
{
    if (HttpCompletionDelegate *delegate = m_delegate.get())
        delegate->httpServiceSuccessedWithResponseData(this, request, data);
    else if (completion)
        completion(request, data, std::nullopt);
}

// The closure gets no data and a set error, the reverse of a success, so testing the error is
// enough to tell the outcomes apart.
void HttpService::deliverFailure(const std::optional<QNetworkRequest> &request, const HttpError &error,
                                 const Completion &completion)
{
    if (HttpCompletionDelegate *delegate = m_delegate.get())
        delegate->httpServiceFailedWithError(this, request, error);
    else if (completion)
        completion(request, std::nullopt, error);
}
