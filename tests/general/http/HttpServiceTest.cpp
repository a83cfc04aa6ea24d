// The service base against the sample service: envelope, header, cancellation, the signed-out
// alert, delivery rules and addressing.

#include "HttpTestFixture.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/HttpJson.h"
#include "general/http/KeyFeatureHttpService.h"
#include "general/http/LessonHttpService.h"
#include "general/http/UploadService.h"
#include "general/utils/Localized.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QSettings>

#include <map>

namespace {

// The smallest service that can be made: it names an endpoint of its own and opens the base's GET
// call to the tests. Behaviour of the base can thus be tested apart from any real endpoint's
// parsing.
class ProbeService : public HttpService
{
public:
    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/Test/probe"); }

    // The completion may be left out, as in tests that listen through a delegate.
    void probe(Completion completion = {}) { getRequestWithUrlString(name(), Parameters{}, std::move(completion)); }
};

// A service that does not name its endpoint cannot be made at all.
class NoAddressService : public HttpService
{
public:
    void probe(Completion completion)
    {
        getRequestWithUrlString(QStringLiteral("/Test/probe"), {}, std::move(completion));
    }
};
// Checked while compiling: if the base stopped requiring an endpoint name, the build would fail
// here.
static_assert(std::is_abstract_v<NoAddressService>);
// The counterpart, showing that the overrides above are enough to make a service concrete.
static_assert(!std::is_abstract_v<ProbeService>);

// Sends one probe and runs the event loop until it has ended, which lets a test read the outcome
// like a return value. The probe must have no living delegate, since that would receive the
// outcome in place of this completion. A wait that runs out marks the test as failed and returns a
// default outcome.
Outcome runProbe(ProbeService &probe)
{
    std::optional<Outcome> outcome;
    probe.probe([&](const std::optional<QNetworkRequest> &, const std::optional<QJsonValue> &data,
                    const std::optional<HttpError> &error) {
        // Success is derived from the absence of an error; the completion has no flag of its own
        // for it.
        outcome = Outcome{!error, data, error};
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }, 10000));
    return outcome.value_or(Outcome{});
}

} // namespace

// An answer, given as body and HTTP status, and the outcome expected from it. The code, dataError
// and message fields count only for failures, data only for successes.
struct EnvelopeCase
{
    const char *label;
    QByteArray body;
    int status;
    bool success;
    // An empty optional means that the answer had no data member, which differs from a member
    // holding JSON null.
    std::optional<QJsonValue> data; // expected on success
    qint64 code;                    // expected on failure
    bool dataError;                 // failure is an HttpDataError (else a transport error)
    QString message;
};

// Sorts answers into three groups: success, a failure stated by or found in the envelope, and a
// transport failure. The rows run one after another on the same probe, so no request cancels
// another.
TEST_F(HttpTest, EnvelopeCases)
{
    // Comes with code -1 when the body parses as JSON but gives no usable errorCode.
    const QString malformed = QStringLiteral("本地解析Data错误");
    // Text "200" counts as 200, and a missing message does no harm. 9223372036854775808 is one
    // above the largest 64-bit value and must be rejected, not wrapped to a negative code. A body
    // that is not JSON at all is a transport failure instead, and HTTP status 500 outweighs an
    // errorCode of 200.
    const QList<EnvelopeCase> cases{
        {"200 with data",
         R"({"errorCode":200,"errorMsg":"ok","data":{"a":1}})",
         200,
         true,
         QJsonObject{{"a", 1}},
         0,
         false,
         {}},
        {"200 without data", R"({"errorCode":200,"errorMsg":"ok"})", 200, true, std::nullopt, 0, false, {}},
        {"200 as text", R"({"errorCode":"200","errorMsg":"ok","data":5})", 200, true, QJsonValue(5), 0, false, {}},
        {"200 without message", R"({"errorCode":200,"data":"x"})", 200, true, QJsonValue("x"), 0, false, {}},
        {"null data is present",
         R"({"errorCode":200,"errorMsg":"ok","data":null})",
         200,
         true,
         QJsonValue(QJsonValue::Null),
         0,
         false,
         {}},
        {"404 with message", R"({"errorCode":404,"errorMsg":"missing"})", 200, false, {}, 404, true, "missing"},
        {"500 without message fails", R"({"errorCode":500,"data":1})", 200, false, {}, 500, true, ""},
        {"no errorCode is malformed", R"({"errorMsg":"x","data":1})", 200, false, {}, -1, true, malformed},
        {"unreadable errorCode", R"({"errorCode":"abc","errorMsg":"x"})", 200, false, {}, -1, true, malformed},
        {"errorCode beyond range", R"({"errorCode":1e300,"errorMsg":"x"})", 200, false, {}, -1, true, malformed},
        {"errorCode just beyond int64",
         R"({"errorCode":9223372036854775808,"errorMsg":"x"})",
         200,
         false,
         {},
         -1,
         true,
         malformed},
        {"array", R"([1,2])", 200, false, {}, -1, true, malformed},
        {"bare number", "3", 200, false, {}, -1, true, malformed},
        {"null", "null", 200, false, {}, -1, true, malformed},
        {"not JSON", "<html>oops</html>", 200, false, {}, HttpErrorCode::Transport::cannotParseResponse, false, {}},
        {"HTTP 500 with a success body",
         R"({"errorCode":200})",
         500,
         false,
         {},
         HttpErrorCode::Transport::badServerResponse,
         false,
         {}},
    };
    ProbeService probe;
    for (const EnvelopeCase &c : cases) {
        SCOPED_TRACE(c.label);
        answer(QStringLiteral("/Test/probe"), c.body, c.status);
        const Outcome outcome = runProbe(probe);
        ASSERT_EQ(outcome.success, c.success);
        if (c.success) {
            // Comparing the optionals keeps absent data and explicit null apart.
            EXPECT_EQ(outcome.data, c.data);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), c.code);
        EXPECT_EQ(outcome.error->isDataError(), c.dataError);
        // Transport failures have no data error to look into, so the message is read only for the
        // other kind.
        if (c.dataError) {
            // The placeholder separates a missing message from an empty one: the row for 500
            // without a message expects an empty string that is present.
            EXPECT_EQ(outcome.error->dataError()->message.value_or("<absent>"), c.message);
        }
    }
    // No row uses code 401, so none of these failures may bring up the signed-out alert.
    EXPECT_EQ(alerts, 0);
}

// Out-of-range numbers must read as absent at the width asked for; clamping or wrapping would pass
// a wrong id or count on unnoticed.
TEST_F(HttpTest, IntegersOutsideTheirRangeReadAsAbsent)
{
    const QJsonObject object = QJsonDocument::fromJson(R"({
        "small": 2147483647, "big": 2147483648, "neg": -2147483649, "text": "42", "frac": 7.9,
        "huge": 1e19, "inf": "1e999", "maxText": "9223372036854775807", "overText": "9223372036854775808",
        "bool": true, "list": [1]})")
                                   .object();
    struct Case
    {
        const char *key;
        std::optional<int> i32;
        std::optional<qint64> i64;
    };
    // 2147483648 is one too large for 32 bits but fits 64. The fraction 7.9 is cut to 7, and true
    // reads as 1. The text 9223372036854775807 must keep its exact value: through a double it
    // would round up by one and fall out of range.
    const QList<Case> cases{
        {"small", 2147483647, 2147483647},
        {"big", std::nullopt, 2147483648LL},
        {"neg", std::nullopt, -2147483649LL},
        {"text", 42, 42},
        {"frac", 7, 7},
        {"huge", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"maxText", std::nullopt, 9223372036854775807LL},
        {"overText", std::nullopt, std::nullopt},
        {"bool", 1, 1},
        {"list", std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(httpjson::int32(object, QString::fromLatin1(c.key)), c.i32);
        EXPECT_EQ(httpjson::int64(object, QString::fromLatin1(c.key)), c.i64);
    }
}

// The header is filled for each request from the session, with a fixed word when the platform has
// no id.
TEST_F(HttpTest, ServiceRequestsCarryDeviceId)
{
    answer(QStringLiteral("/Test/probe"), R"({"errorCode":200,"errorMsg":"ok"})");
    ProbeService probe;
    EXPECT_TRUE(runProbe(probe).success);
    const auto request = recorded(QStringLiteral("/Test/probe"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->headers.value("device-id"), QByteArray("0A1B2C3D-0000-4000-8000-00000000ABCD"));

    // The same probe is used again after the hook changes, so an id remembered from the first
    // request would show up below.
    HttpSession::shared().platformUUID = [] { return std::optional<QString>(); };
    EXPECT_TRUE(runProbe(probe).success);
    // The first request is still recorded, so the second is asked for by number.
    const auto second = recorded(QStringLiteral("/Test/probe"), 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->headers.value("device-id"), QByteArray("untitled"));
}

// A service keeps one request at a time. Replacing it still reports the old one, so a caller hears
// an outcome for both.
TEST_F(HttpTest, ASecondRequestCancelsTheFirstWithMinus999)
{
    answer(QStringLiteral("/PcTeacher/getClassInfo"), R"({"errorCode":200,"errorMsg":"ok","data":{"id":"2"}})");
    RecordingDelegate delegate;
    LessonHttpService lessons;
    lessons.setDelegate(&delegate);
    lessons.getLessonBy(QStringLiteral("1"));
    // Sent before the event loop has run, so the first request cannot have been answered yet.
    lessons.getLessonBy(QStringLiteral("2"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.outcomes.size() == 2; }, 10000));
    // The cancellation is delivered ahead of the newer request's answer, which needs a trip to the
    // server.
    const Outcome &first = delegate.outcomes[0].second;
    ASSERT_FALSE(first.success);
    EXPECT_EQ(first.error->code(), HttpErrorCode::Login::cancelled);
    EXPECT_TRUE(first.error->isCancelled());
    // A cancelled request never had an envelope to read, so there is no data error.
    EXPECT_EQ(first.error->dataError(), nullptr);
    EXPECT_TRUE(delegate.outcomes[1].second.success);
    EXPECT_EQ(delegate.outcomes[1].first, &lessons);
    EXPECT_TRUE(lessons.elapsedTime().has_value());

    // cancel() with nothing pending does nothing.
    lessons.cancel();
    // Gives a queued notice from the idle cancel the chance to arrive before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.outcomes.size(), 2);
}

// A server that takes the request and never answers: the request ends as timed out, while the
// service's own ending of a request (cancel, a newer request) still reads as cancelled, also when
// it comes after the time-out has ended the request but before its answer is delivered.
TEST_F(HttpTest, AStalledRequestFailsAsTimedOutAndOnlyTheServiceCancels)
{
    using namespace HttpErrorCode::Transport;
    // With the answers held back, a request can end only by the time-out or by the service's own
    // action.
    service->holdAnswers(QStringLiteral("/Test/probe"));
    // Shortens the time-out so that each row ends quickly. It is set before the first probe is
    // sent.
    HttpService::setTransferTimeoutForTesting(std::chrono::milliseconds(300));
    // Tells whether the follow-up comes while the request is pending or in the gap between its
    // time-out and the delivery of its outcome.
    enum class When { rightAway, atTheTimeOut };
    using Then = std::function<void(ProbeService &, const ProbeService::Completion &)>;
    const Then cancel = [](ProbeService &probe, auto &) { probe.cancel(); };
    // Uses the completion it is handed for the second request, while cancel ignores it and sends
    // nothing.
    const Then newer = [](ProbeService &probe, const ProbeService::Completion &completion) { probe.probe(completion); };
    struct Case
    {
        const char *label;
        When when;
        Then then;
        QList<qint64> codes; // of the requests in the order they were sent
    };
    // In the last row request 0 has already timed out when the newer one replaces it, so it reads
    // as cancelled. Request 1 then stalls in its turn and times out, which gives cancelled,
    // timedOut.
    const QList<Case> cases{
        {"nothing more", When::rightAway, {}, {timedOut}},
        {"cancel", When::rightAway, cancel, {cancelled}},
        {"a newer request", When::rightAway, newer, {cancelled, timedOut}},
        {"cancel at the time-out", When::atTheTimeOut, cancel, {cancelled}},
        {"a newer request at the time-out", When::atTheTimeOut, newer, {cancelled, timedOut}},
    };
    // Has to match the logged text character for character, because its occurrences are counted.
    const QString timedOutLine = QStringLiteral("请求 /Test/probe, error = the request timed out (-1001))");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture log;
        ProbeService probe;
        // Keyed by index, so the codes read out in the order of sending even if the requests end
        // in another order.
        std::map<int, qint64> ended; // request index -> code
        int sent = 0;
        // Each completion carries a copy of its own index and shares the map, which lets it notice
        // a request that ends twice.
        auto completionOf = [&ended](int index) -> ProbeService::Completion {
            return [&ended, index](auto &, auto &, const std::optional<HttpError> &error) {
                EXPECT_FALSE(ended.contains(index)) << "request " << index << " ended twice";
                // Neither a success nor an envelope error can come from a server that never
                // answers.
                EXPECT_TRUE(error && !error->isDataError());
                if (error) {
                    EXPECT_EQ(error->isCancelled(), error->code() == cancelled);
                }
                // Zero stands for an unexpected success and makes the comparison of codes fail.
                ended[index] = error ? error->code() : 0;
            };
        };
        probe.probe(completionOf(sent++));
        bool actedAtTheTimeOut = false;
        // The first row has no follow-up, and calling an empty std::function would throw.
        if (c.when == When::rightAway && c.then) {
            c.then(probe, completionOf(sent++));
        } else if (c.when == When::atTheTimeOut) {
            // Taken at once, while the first request is the current one. The hook below is tied to
            // this reply alone, so a newer request's time-out does not set it off again.
            QNetworkReply *reply = probe.request();
            ASSERT_TRUE(reply);
            // The service takes the reply's end through a queued connection, so this direct one runs
            // once the time-out has ended the request and before its answer reaches anyone.
            QObject::connect(
                reply, &QNetworkReply::finished, &probe,
                [&, reply] {
                    // Qt gives a transfer time-out the same error as an abort. The reply alone
                    // therefore cannot tell the two apart; the service has to know whether it
                    // ended the request itself.
                    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
                    EXPECT_TRUE(ended.empty());
                    actedAtTheTimeOut = true;
                    c.then(probe, completionOf(sent++));
                },
                Qt::DirectConnection);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return qsizetype(ended.size()) == c.codes.size(); }, 10000));
        // Proves that the hook ran in the rows that need it, so they cannot pass without reaching
        // the narrow gap.
        EXPECT_EQ(actedAtTheTimeOut, c.when == When::atTheTimeOut);
        QList<qint64> codes;
        for (const auto &[index, code] : ended)
            codes.append(code);
        EXPECT_EQ(codes, c.codes);
        // A request the service let go of is not logged as timed out either.
        EXPECT_EQ(log.text().count(timedOutLine), c.codes.count(timedOut));
    }
    service->releaseAnswers(QStringLiteral("/Test/probe"));
}

// While a delegate is set, a completion passed along with the request is not called. Once the
// delegate is destroyed, the service falls back to completions.
TEST_F(HttpTest, DelegateWinsOverCompletionAndAGoneDelegateReadsAbsent)
{
    answer(QStringLiteral("/Test/probe"), R"({"errorCode":200,"errorMsg":"ok","data":1})");
    ProbeService probe;
    // Held by pointer so that the test can destroy it while the probe lives on.
    auto delegate = std::make_unique<RecordingDelegate>();
    probe.setDelegate(delegate.get());
    int completions = 0;
    probe.probe([&](auto &&...) { ++completions; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->outcomes.size() == 1; }));
    EXPECT_EQ(completions, 0);

    delegate.reset();
    // The service notices the destruction by itself; nobody calls setDelegate() with null.
    EXPECT_EQ(probe.delegate(), nullptr);
    EXPECT_TRUE(runProbe(probe).success);
}

TEST_F(HttpTest, AllServicesShareOneClientAndCancelOnlyTheirOwnRequest)
{
    // The delay keeps both probes in flight until one of them has been cancelled.
    service->setDelay(QStringLiteral("/Test/probe"), 300);
    answer(QStringLiteral("/Test/probe"), R"({"errorCode":200,"errorMsg":"ok","data":1})");
    answer(QStringLiteral("/PcTeacher/getClassInfo"), R"({"errorCode":200,"errorMsg":"ok","data":{"id":"1"}})");
    ProbeService first, second;
    LessonHttpService lessons;
    KeyFeatureHttpService events;
    // Checked first, because the comparisons below would also pass if every manager were null.
    EXPECT_NE(first.sessionManager(), nullptr);
    for (HttpService *other : std::initializer_list<HttpService *>{&second, &lessons, &events})
        EXPECT_EQ(other->sessionManager(), first.sessionManager());

    // Two instances of one service ask for the same endpoint, so a cancellation by address or
    // through the shared client would hit both.
    std::optional<Outcome> cancelled, kept;
    first.probe([&](auto &, const std::optional<QJsonValue> &data, const std::optional<HttpError> &error) {
        cancelled = Outcome{!error, data, error};
    });
    second.probe([&](auto &, const std::optional<QJsonValue> &data, const std::optional<HttpError> &error) {
        kept = Outcome{!error, data, error};
    });
    first.cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return cancelled && kept; }, 10000));
    EXPECT_TRUE(cancelled->error && cancelled->error->isCancelled());
    EXPECT_TRUE(kept->success);
}

// A pending request must not outlive its service, and its completion must stay silent, as what it
// captured may be gone by then.
TEST_F(HttpTest, AServiceGoingAwayEndsItsPendingRequestSilently)
{
    // No answer comes while the service exists, however slow the machine.
    service->holdAnswers(QStringLiteral("/Test/probe"));
    answer(QStringLiteral("/Test/probe"), R"({"errorCode":200,"errorMsg":"ok"})");
    int completions = 0;
    // Turns null when the reply is destroyed, which lets the test watch the deletion without
    // owning the reply.
    QPointer<QNetworkReply> reply;
    {
        ProbeService probe;
        probe.probe([&](auto &&...) { ++completions; });
        reply = probe.request();
        ASSERT_TRUE(reply);
        // Makes sure the request has reached the server, so that it is truly in flight when the
        // service goes.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !service->requests().isEmpty(); }, 10000));
    }
    // The shared client outlives the service; the request does not.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            // processEvents() leaves deferred deletions alone when called from outside an event
            // loop, so they are carried out here explicitly. Otherwise the reply could stay alive
            // until the wait ran out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return reply.isNull();
        },
        5000));
    // Leaves room for a stray completion before counting.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(completions, 0);
    service->releaseAnswers(QStringLiteral("/Test/probe"));
}

// Who is signed in and how the alert is answered, with the number of alerts and sign-outs that
// should follow.
struct UnauthorizedCase
{
    const char *label;
    std::optional<QString> teacher;
    bool okPressed;
    int alerts;
    int signOuts;
};

// Code 401 raises the alert only for a signed-in teacher, and signs out only on OK. The request's
// own failure is delivered in all three rows.
TEST_F(HttpTest, UnauthorizedShowsTheSignedOutAlert)
{
    const QList<UnauthorizedCase> cases{
        {"OK signs out", QStringLiteral("80231"), true, 1, 1},
        {"close box keeps the teacher", QStringLiteral("80231"), false, 1, 0},
        {"nobody signed in", std::nullopt, true, 0, 0},
    };
    answer(QStringLiteral("/Test/probe"), R"({"errorCode":401,"errorMsg":"token expired"})");
    for (const UnauthorizedCase &c : cases) {
        SCOPED_TRACE(c.label);
        // The counters belong to the fixture and would otherwise add up over the rows.
        alerts = signOuts = 0;
        teacherId = c.teacher;
        alertAnswer = c.okPressed;
        ProbeService probe;
        const Outcome outcome = runProbe(probe);
        ASSERT_FALSE(outcome.success);
        EXPECT_EQ(outcome.error->code(), 401);
        EXPECT_EQ(outcome.error->dataError()->message, QStringLiteral("token expired"));
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(signOuts, c.signOuts);
        // The outcome arrives once the alert is over, so the flag must be clear again, also for
        // the next row's alert.
        EXPECT_FALSE(HttpService::isSignedOutAlertShowing());
    }
    // The last row shows no alert, so these are the texts left by the row before it.
    EXPECT_EQ(alertMessage, Localized(QStringLiteral("Http.Invalid.Login.Info")));
    EXPECT_EQ(alertOkTitle, Localized(QStringLiteral("Http.Invalid.Login.Ok")));
}

// Several services can learn of an expired login at once, but the user should see a single alert
// and be signed out once.
TEST_F(HttpTest, ConcurrentUnauthorizedAnswersShowOneAlert)
{
    answer(QStringLiteral("/Test/probe"), R"({"errorCode":401,"errorMsg":"token expired"})");
    alertAnswer.reset(); // the alert stays up until the test answers it
    RecordingDelegate delegate;
    // Held by pointer, since Qt objects can be neither copied nor moved.
    std::vector<std::unique_ptr<ProbeService>> probes;
    for (int i = 0; i < 3; ++i) {
        probes.push_back(std::make_unique<ProbeService>());
        probes.back()->setDelegate(&delegate);
        probes.back()->probe();
    }
    // Two failures arrive while the alert is up; the third waits for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.outcomes.size() == 2; }, 10000));
    EXPECT_EQ(alerts, 1);
    EXPECT_TRUE(HttpService::isSignedOutAlertShowing());
    // Guards the call below: an empty function would throw.
    ASSERT_TRUE(pendingAlert);
    // Answers with OK. The sign-out and the waiting third failure both follow within this call, so
    // the counts are checked without running the event loop.
    pendingAlert(true);
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(delegate.outcomes.size(), 3);
    for (const auto &[who, outcome] : delegate.outcomes)
        EXPECT_EQ(outcome.error->code(), 401);
    EXPECT_FALSE(HttpService::isSignedOutAlertShowing());
}

// A 401 for the sign-out event or an upload is still reported as a failure, but must not raise the
// alert. The login event at the end shows that the exception is tied to the event and not to its
// service.
TEST_F(HttpTest, NoAlertForTheSignOutEventOrTheUploads)
{
    answer(QStringLiteral("/Public/kv"), R"({"errorCode":401,"errorMsg":"token expired"})");
    answer(QStringLiteral("/Public/chatPic"), R"({"errorCode":401,"errorMsg":"token expired"})");
    KeyFeatureHttpService events;
    RecordingDelegate delegate;
    events.setDelegate(&delegate);
    events.makePointWhenLogout();
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.outcomes.size() == 1; }, 10000));
    EXPECT_EQ(delegate.outcomes[0].second.error->code(), 401);

    UploadService upload;
    std::optional<HttpError> uploadError;
    // The upload takes a complete address, so the version segment is written out here instead of
    // coming from a service's version().
    upload.upload([](MultipartFormData &form) { form.append("x", QStringLiteral("a")); },
                  DomainUrl(Domain::pemVo) + QStringLiteral("/PVV1/Public/chatPic"),
                  [&](auto &, auto &, const std::optional<HttpError> &error) { uploadError = error; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return uploadError.has_value(); }, 10000));
    EXPECT_EQ(uploadError->code(), 401);
    EXPECT_EQ(uploadError->dataError()->message, QStringLiteral("token expired"));
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(signOuts, 0);

    // Any other usage event does bring it up.
    events.makePointWhenLogin();
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.outcomes.size() == 2; }, 10000));
    EXPECT_EQ(alerts, 1);
}

// A configured base address and the address resolved from it.
struct DomainCase
{
    const char *configured;
    const char *expected; // empty: refused
};

// An override may replace the host but must lead to the same path, and plain http is accepted for
// loopback alone.
TEST(DomainTest, OverridesKeepThePathAndRefusePlainHttpAwayFromLoopback)
{
    const QString path = QStringLiteral("/api-https-pc/morv77");
    const QList<DomainCase> cases{
        {"http://127.0.0.1:8088", "http://127.0.0.1:8088/api-https-pc/morv77"},
        {"http://localhost:9000/", "http://localhost:9000/api-https-pc/morv77"},
        {"http://[::1]:8080/api-https-pc/morv77", "http://[::1]:8080/api-https-pc/morv77"},
        {"https://api.example.com", "https://api.example.com/api-https-pc/morv77"},
        {"https://api.example.com/api-https-pc/morv77/", "https://api.example.com/api-https-pc/morv77"},
        {"http://api.example.com", ""},
        {"http://127.0.0.1.example.com", ""},
        {"http://10.0.0.5:8088", ""},
        {"https://api.example.com/other", ""},
        {"ftp://api.example.com", ""},
        {"https://user:pw@api.example.com", ""},
        {"not a url", ""},
    };
    for (const DomainCase &c : cases) {
        SCOPED_TRACE(c.configured);
        QString error;
        const QString url = DomainSettings::resolve(QString::fromLatin1(c.configured), path, &error);
        EXPECT_EQ(url, QString::fromLatin1(c.expected));
        // Exactly one of the two is filled: an address without an error, or an error without an
        // address.
        EXPECT_EQ(error.isEmpty(), url != QString());
        EXPECT_FALSE(error.contains("pw")) << error.toStdString(); // no password in the message
    }
}

TEST(DomainTest, DefaultsAreHttpsAndTheJoinsAreExact)
{
    // With both variables cleared and the config path leading to no file, only the built-in
    // addresses remain.
    qunsetenv("PEMVO_API_URL");
    qunsetenv("PEMVO_WEB_URL");
    qputenv("PEMVO_CONFIG", QByteArray("/nonexistent/pemvo.ini"));
    // Changes to the environment take effect through this call, so it follows each group of them.
    DomainSettings::reload();
    EXPECT_TRUE(DomainUrl(Domain::pemVo).startsWith("https://"));
    EXPECT_TRUE(DomainUrl(Domain::pemVo).endsWith("/api-https-pc/morv77"));
    EXPECT_TRUE(DomainUrl(Domain::officialWeb).startsWith("https://"));
    EXPECT_TRUE(DomainUrl(Domain::officialWeb).endsWith("/develop/teen"));
    // Without a domain or version the parts are empty.
    EXPECT_EQ(DomainUrl(Domain::none), QString());
    EXPECT_EQ(APIVersionPath(APIVersion::none), QString());
    // The base has no closing slash and the version path brings its own, so the join has exactly
    // one between them.
    EXPECT_EQ(DomainUrl(Domain::pemVo) + APIVersionPath(APIVersion::v1) + "/PcTeacher/login",
              DomainUrl(Domain::pemVo) + "/PVV1/PcTeacher/login");
    // The environment is shared by the whole process, so it is put back and read again for the
    // tests that follow.
    qunsetenv("PEMVO_CONFIG");
    DomainSettings::reload();
}

// Follows a refused address from the settings file to the error a caller receives, then lets an
// environment variable replace it.
TEST(DomainTest, ASettingsFileOverridesAndARefusedBaseSendsNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("pemvo.ini");
    {
        // The inner scope matters: the settings are written to disk at the latest when this object
        // is destroyed, which has to happen before the reload reads the file.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue("Domain/apiUrl", "http://api.example.com");
        settings.setValue("Domain/webUrl", "https://web.example.com");
    }
    qputenv("PEMVO_CONFIG", file.toUtf8());
    qunsetenv("PEMVO_API_URL");
    DomainSettings::reload();
    EXPECT_EQ(DomainUrl(Domain::officialWeb), QStringLiteral("https://web.example.com/develop/teen"));
    // A refused value leaves the address empty and does not fall back to the default. The other
    // entry of the same file still applies.
    EXPECT_EQ(DomainUrl(Domain::pemVo), QString());
    EXPECT_TRUE(DomainSettings::error(Domain::pemVo).contains("plain http"));

    ProbeService probe;
    std::optional<HttpError> error;
    probe.probe([&](auto &, auto &, const std::optional<HttpError> &e) { error = e; });
    // The failure comes through the completion like any other, so callers need no separate check
    // of the address.
    ASSERT_TRUE(testsupport::waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->code(), HttpErrorCode::Transport::badURL);
    // The reason for the refusal is carried into the error, so it can be seen from the failed
    // request.
    EXPECT_TRUE(error->description().contains("plain http"));

    // The environment wins over the file.
    qputenv("PEMVO_API_URL", "https://env.example.com");
    DomainSettings::reload();
    // The refused entry is still in the file, yet it no longer matters once the variable is set.
    EXPECT_EQ(DomainUrl(Domain::pemVo), QStringLiteral("https://env.example.com/api-https-pc/morv77"));
    qunsetenv("PEMVO_API_URL");
    qunsetenv("PEMVO_CONFIG");
    DomainSettings::reload();
}
