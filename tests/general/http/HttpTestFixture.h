/*
 * Gives HTTP tests a running local service with preset answers and a way to read back what was
 * sent. SetUp starts the service before it exports the base URL, since the port is known only
 * then, and reloads DomainSettings afterwards. The session hooks capture the fixture and live in
 * the shared HttpSession, so TearDown resets the session before the fixture's members go away.
 * RecordingDelegate keeps callbacks as Outcome values for tests that use a delegate.
 */
#pragma once
// A sample service on a free loopback port, the API base pointed at it, and session hooks that
// the tests control (signed-in teacher, the signed-out alert, sign-out).

#include "general/http/Domain.h"
#include "general/http/HttpDelegate.h"
#include "general/http/HttpService.h"
#include "general/http/HttpSession.h"
#include "support/TestSupport.h"

#include <SampleService.h>

#include <QJsonDocument>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// One outcome of a request, as a delegate or a completion saw it.
struct Outcome
{
    bool success = false;
    // Empty after a failure, but it can also be empty after a success that carried no data, so
    // test success first.
    std::optional<QJsonValue> data;
    std::optional<HttpError> error;
};

class RecordingDelegate : public QObject, public HttpCompletionDelegate
{
public:
    void httpServiceSuccessedWithResponseData(HttpService *service, const std::optional<QNetworkRequest> &,
                                              const std::optional<QJsonValue> &data) override
    {
        outcomes.append({service, Outcome{true, data, std::nullopt}});
    }
    void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &,
                                    const HttpError &error) override
    {
        outcomes.append({service, Outcome{false, std::nullopt, error}});
    }
    // Successes and failures share one list in order of arrival, so a test can check both the
    // number and the sequence of callbacks.
    QList<QPair<HttpService *, Outcome>> outcomes;
};

class HttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = std::make_unique<SampleService>();
        ASSERT_TRUE(service->listen());
        // This path must match the prefix in apiPath(), which adds the PVV1 segment to it.
        qputenv("PEMVO_API_URL", (service->baseUrl().toString() + QStringLiteral("/api-https-pc/morv77")).toUtf8());
        qputenv("PEMVO_CONFIG", QByteArray("/nonexistent/pemvo.ini"));
        DomainSettings::reload();
        HttpSession &session = HttpSession::shared();
        session.reset();
        session.platformUUID = [] {
            return std::optional<QString>(QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD"));
        };
        session.appVersion = [] { return QStringLiteral("1.2.0"); };
        session.osVersion = [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); };
        // Reads the member at call time, so a test can change or reset teacherId without
        // installing the hook again.
        session.signedInTeacherId = [this] { return teacherId; };
        session.showSignedOutAlert = [this](const QString &message, const QString &okTitle,
                                            std::function<void(bool)> dismissed) {
            ++alerts;
            alertMessage = message;
            alertOkTitle = okTitle;
            // Stored before any answer is given, so a test that resets alertAnswer can dismiss the
            // alert later by calling pendingAlert.
            pendingAlert = dismissed;
            if (alertAnswer)
                dismissed(*alertAnswer);
        };
        session.signOut = [this] {
            ++signOuts;
            teacherId.reset();
        };
    }

    void TearDown() override
    {
        // The timeout is static and would otherwise carry over into the next test.
        HttpService::setTransferTimeoutForTesting(HttpService::kDefaultTransferTimeout);
        HttpSession::shared().reset();
        service.reset();
        qunsetenv("PEMVO_API_URL");
        qunsetenv("PEMVO_CONFIG");
        DomainSettings::reload();
    }

    static QString apiPath(const QString &endpoint) { return QStringLiteral("/api-https-pc/morv77/PVV1") + endpoint; }

    void answer(const QString &endpoint, const QByteArray &body, int status = 200)
    {
        service->setOverride(endpoint, status, body);
    }
    void answer(const QString &endpoint, const QJsonObject &object, int status = 200)
    {
        answer(endpoint, QJsonDocument(object).toJson(QJsonDocument::Compact), status);
    }

    // The last request the sample service recorded for `endpoint`, after waiting for `count` of them.
    std::optional<RecordedRequest> recorded(const QString &endpoint, int count = 1)
    {
        // Stays empty only when no request matched. If the wait runs out with fewer than count
        // matches, the latest match is still returned: with count 2 and one request, the caller
        // gets that one.
        std::optional<RecordedRequest> last;
        testsupport::waitUntil(
            [&] {
                int n = 0;
                for (const RecordedRequest &r : service->requests())
                    if (r.path.endsWith(endpoint)) {
                        ++n;
                        last = r;
                    }
                return n >= count;
            },
            10000);
        return last;
    }

    std::unique_ptr<SampleService> service;
    std::optional<QString> teacherId = QStringLiteral("80231");
    int alerts = 0;
    int signOuts = 0;
    QString alertMessage, alertOkTitle;
    std::optional<bool> alertAnswer = true; // answered at once unless reset
    std::function<void(bool)> pendingAlert;
};
