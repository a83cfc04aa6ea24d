// Every endpoint's method, path and parameters as the sample service receives them.

#include "HttpTestFixture.h"

#include "general/http/BookedDayHttpService.h"
#include "general/http/HttpErrorCode.h"
#include "general/http/KeyFeatureHttpService.h"
#include "general/http/LearnAPIRequestUtil.h"
#include "general/http/LessonHttpService.h"
#include "general/http/LessonLogHttpService.h"
#include "general/http/LoginHttpService.h"
#include "general/http/ScheduleHttpServices.h"
#include "general/http/StudentLessonHttpService.h"
#include "general/http/StudentLoginHttpService.h"
#include "general/http/ValidateLessonHttpService.h"
#include "general/http/VersionHttpService.h"
#include "general/http/WebURLHttpService.h"

#include <QJsonArray>

#include <map>

namespace {

using Params = std::map<QString, QString>;

// Reads a GET's parameters from the query and those of any other method from the form body. The
// result is a sorted map, so the order of sending does not matter, and comparing it whole catches
// extra parameters as well as missing ones. A repeated key keeps its last value.
Params paramsOf(const RecordedRequest &request)
{
    const QUrlQuery &source = request.method == QLatin1String("GET") ? request.query : request.form;
    Params params;
    // Full decoding undoes one layer of percent encoding: a value sent as %2520 comes back as %20.
    for (const auto &[key, value] : source.queryItems(QUrl::FullyDecoded))
        params[key] = value;
    return params;
}

// Each awkward part breaks a different shortcut in encoding. Sent raw, the & would cut the value
// off at a+b, and the closing %20 would come back as a space. The accented and Chinese letters
// need UTF-8.
const QString tricky = QStringLiteral("a+b&c=d \"q\" 'é' 中文%20");

} // namespace

// One row of the endpoint table: how to fire the request, then what the server has to have seen.
struct EndpointCase
{
    const char *label;
    std::function<std::shared_ptr<QObject>()> send; // returns the service, kept until the request is recorded
    QString method;
    QString endpoint;
    Params params;
};

// Runs every row the same way: forget earlier requests, prepare an answer, send, wait for the
// record and compare it. A new endpoint needs just a new row, plus session values here if it reads
// them.
TEST_F(HttpTest, EndpointsSendExactMethodPathAndParameters)
{
    // These three hooks feed the media key and reward rows. The first expects im-80231 as its tid
    // and the second an empty one, so a mix-up of the two ids shows. The + and & in the class id
    // must survive form encoding.
    HttpSession::shared().learnIMUserId = [] { return QStringLiteral("im-80231"); };
    HttpSession::shared().classId = [] { return QStringLiteral("class+7&x"); };
    HttpSession::shared().teacherId = [] { return QString(); };
    // Expected by the sign-in rows, and has to equal what the session reports. Its spaces, slash
    // and parentheses pass through form encoding too.
    const QString os = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    const QList<EndpointCase> cases{
        {"sign-in",
         [] {
             auto s = std::make_shared<LoginHttpService>();
             s->login(tricky, "0123456789abcdef0123456789abcdef");
             return s;
         },
         "POST",
         "/PcTeacher/login",
         {{"username", tricky},
          {"password", "0123456789abcdef0123456789abcdef"},
          {"source", "10"},
          {"version", "1.2.0"},
          {"os", os},
          {"sdk_type", "2"}}},
        {"sign-in with an empty account",
         [] {
             auto s = std::make_shared<LoginHttpService>();
             // One empty field does not stop a sign-in: username still goes out with an empty
             // value. Only the case with both fields missing is tested as unsent, further down.
             s->login("", "d");
             return s;
         },
         "POST",
         "/PcTeacher/login",
         {{"username", ""}, {"password", "d"}, {"source", "10"}, {"version", "1.2.0"}, {"os", os}, {"sdk_type", "2"}}},
        {"student sign-in",
         [] {
             auto s = std::make_shared<StudentLoginHttpService>();
             // The student sign-in sends source 9 where the teacher one sends 10, and an empty
             // password is sent as it is.
             s->login("s@example.com", "");
             return s;
         },
         "POST",
         "/PcStudents/login",
         {{"username", "s@example.com"},
          {"password", ""},
          {"source", "9"},
          {"version", "1.2.0"},
          {"os", os},
          {"sdk_type", "2"}}},
        {"timetable from a given moment",
         [] {
             auto s = std::make_shared<ScheduleHttpServices>();
             // A moment given by the caller goes out unchanged, not moved to the start of its day
             // as getSchedule() does. The service adds days=2 itself.
             s->getScheduleBy(1700000123);
             return s;
         },
         "GET",
         "/PcTeacher/getScheduleByDay",
         {{"date", "1700000123"}, {"days", "2"}}},
        {"lesson",
         [] {
             auto s = std::make_shared<LessonHttpService>();
             // An empty id keeps its key, so the server receives cid= and not a request without
             // parameters.
             s->getLessonBy("");
             return s;
         },
         "GET",
         "/PcTeacher/getClassInfo",
         {{"cid", ""}}},
        {"lesson validation",
         [] {
             auto s = std::make_shared<ValidateLessonHttpService>();
             // The same awkward text as in the sign-in row, this time through the query of a GET.
             s->validateLessonBy(tricky);
             return s;
         },
         "GET",
         "/PcClass/classInfo",
         {{"cid", tricky}}},
        {"student lessons",
         [] {
             auto s = std::make_shared<StudentLessonHttpService>();
             s->getLessonBy("2026-12-13");
             return s;
         },
         "GET",
         "/PcStudents/getBookedClass",
         {{"date", "2026-12-13"}}},
        {"booked days",
         [] {
             auto s = std::make_shared<BookedDayHttpService>();
             s->getBookedDayList();
             return s;
         },
         "GET",
         "/PcStudents/getBookedClassList",
         {{"days", "3"}}},
        {"update",
         [] {
             auto s = std::make_shared<VersionHttpService>();
             s->requestNewVersion();
             return s;
         },
         "GET",
         "/Public/pcNewUpdate",
         {{"source", "10"}}},
        {"teacher centre",
         [] {
             auto s = std::make_shared<WebURLHttpService>();
             // This row and the next two share one endpoint and differ in parameters alone: source
             // tells teacher from student centre, and type 2 with a class_id selects the memo
             // page.
             s->getTeacherCenterURL();
             return s;
         },
         "GET",
         "/Public/webUrl",
         {{"source", "10"}, {"type", "1"}}},
        {"student centre",
         [] {
             auto s = std::make_shared<WebURLHttpService>();
             s->getStudentCenterURL();
             return s;
         },
         "GET",
         "/Public/webUrl",
         {{"source", "9"}, {"type", "1"}}},
        {"memo page",
         [] {
             auto s = std::make_shared<WebURLHttpService>();
             s->getMemoURLWithLessonid("5501");
             return s;
         },
         "GET",
         "/Public/webUrl",
         {{"source", "10"}, {"type", "2"}, {"class_id", "5501"}}},
        {"lesson exit record",
         [] {
             auto s = std::make_shared<LessonLogHttpService>();
             // The exit value goes out as io_type 1. Entering, sent as 0, is covered by the last
             // test here.
             s->sendLessonIO("5501", IOType::exit);
             return s;
         },
         "POST",
         "/PcClass/classIo",
         {{"cid", "5501"}, {"io_type", "1"}}},
        {"media key",
         [] {
             auto s = std::make_shared<LearnAPIRequestUtil>();
             s->updateToken();
             return s;
         },
         "POST",
         "/PcClass/updateSdkSig",
         {{"tid", "im-80231"}, {"source", "10"}, {"class_id", "class+7&x"}, {"sdk_type", "2"}}},
        {"reward",
         [] {
             auto s = std::make_shared<LearnAPIRequestUtil>();
             s->addEncourageCount();
             return s;
         },
         "POST",
         "/PcClass/clickLike",
         {{"class_id", "class+7&x"}, {"tid", ""}}},
    };
    for (const EndpointCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Several rows use the same endpoint, such as /PcTeacher/login, and recorded() is called
        // without a count below. Without this, a later row could be checked against the request of
        // an earlier one.
        service->clearRequests();
        // One plain success body serves all rows, since only the request is examined.
        answer(c.endpoint, R"({"errorCode":200,"errorMsg":"ok","data":{}})");
        // The service needs a named owner here. If the returned pointer were dropped, the service
        // could be destroyed at the end of this statement, with its request still on the way.
        const std::shared_ptr<QObject> keep = c.send();
        const auto request = recorded(c.endpoint);
        // Stops the whole test, because the checks below dereference the request.
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, c.method);
        EXPECT_EQ(request->path, apiPath(c.endpoint));
        EXPECT_EQ(paramsOf(*request), c.params);
        // Only its presence matters here; the exact value is checked in the tests of the service
        // base.
        EXPECT_FALSE(request->headers.value("device-id").isEmpty());
        // paramsOf() looks at nothing but the query of a GET, so parameters repeated in a body
        // would go unnoticed without this check.
        if (c.method == QLatin1String("GET")) {
            EXPECT_TRUE(request->body.isEmpty());
        }
    }
}

// Both fields are null strings, and a second attempt follows before the event loop has run. The
// two calls together must yield one failure, delivered later, and no request.
TEST_F(HttpTest, SignInWithNothingSendsNothingAndFailsOnALaterTurn)
{
    RecordingDelegate delegate;
    LoginHttpService login;
    login.setDelegate(&delegate);
    login.login(QString(), QString());
    login.autoLogin();
    EXPECT_TRUE(delegate.outcomes.isEmpty()); // never within the call
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate.outcomes.isEmpty(); }, 20000));
    // Gives a second outcome or a late request time to turn up before they are counted.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(service->requests().isEmpty());
    ASSERT_EQ(delegate.outcomes.size(), 1);
    EXPECT_EQ(delegate.outcomes[0].first, &login);
    // The error is present only on failure, so this has to hold before the next line reads it.
    ASSERT_FALSE(delegate.outcomes[0].second.success);
    EXPECT_EQ(delegate.outcomes[0].second.error->code(), HttpErrorCode::Login::unknown);
}

// A zone with two instants in UTC: the current time given to the session, and the moment when that
// zone's day began.
struct DayCase
{
    const char *zone;
    const char *now;        // UTC
    const char *startOfDay; // UTC
};

// The date is midnight in the session's zone, sent as seconds since the epoch, whatever zone the
// test machine is in.
TEST_F(HttpTest, TimetableDateIsTheLocalStartOfDay)
{
    // Shanghai is eight hours ahead: 02:30Z is 10:30 on the 13th there, a day that began at 16:00Z
    // on the 12th. In New York the same instant is still 21:30 on the 12th. On 8 March midnight
    // was at offset -5 but noon UTC is at -4, so subtracting the current offset would give 04:00Z
    // in place of 05:00Z.
    const QList<DayCase> cases{
        {"Asia/Shanghai", "2026-12-13T02:30:00Z", "2026-12-12T16:00:00Z"},
        {"Asia/Shanghai", "2026-12-12T16:00:00Z", "2026-12-12T16:00:00Z"}, // 00:00:00 local
        {"Asia/Shanghai", "2026-12-13T15:59:59Z", "2026-12-12T16:00:00Z"}, // 23:59:59 local
        {"America/New_York", "2026-12-13T02:30:00Z", "2026-12-12T05:00:00Z"},
        {"America/New_York", "2026-03-08T12:00:00Z", "2026-03-08T05:00:00Z"}, // the day clocks go forward
    };
    ScheduleHttpServices schedule;
    int n = 0;
    for (const DayCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.zone, c.now).toStdString());
        const QTimeZone zone(c.zone);
        // Fails early when the machine's time zone data lacks the zone, before a wrong date can
        // mislead.
        ASSERT_TRUE(zone.isValid());
        const QDateTime now = QDateTime::fromString(QString::fromLatin1(c.now), Qt::ISODate);
        // Both hooks capture by copy, because the session may hold them after this row's variables
        // are gone.
        HttpSession::shared().timeZone = [zone] { return zone; };
        HttpSession::shared().now = [now] { return now; };
        schedule.getSchedule();
        // Requests are not cleared between rows, so row n has to look for the n-th request on this
        // endpoint.
        const auto request = recorded(QStringLiteral("/PcTeacher/getScheduleByDay"), ++n);
        ASSERT_TRUE(request);
        // For the Shanghai rows this is 1797091200.
        const qint64 expected =
            QDateTime::fromString(QString::fromLatin1(c.startOfDay), Qt::ISODate).toSecsSinceEpoch();
        EXPECT_EQ(request->queryValue("date"), QString::number(expected));
        EXPECT_EQ(request->queryValue("days"), QStringLiteral("2"));
    }
}

// Each report travels as a single form field holding a JSON array. The test unpacks both layers
// and compares the records in order.
TEST_F(HttpTest, UsageEventsPostTheirRecordsAsJsonText)
{
    struct Case
    {
        const char *label;
        std::function<void(KeyFeatureHttpService &)> send;
        QList<QPair<QString, QString>> records; // key, value
    };
    // The quote has to be escaped for JSON, while + and & have to be encoded again for the form. A
    // lapse in either layer changes the id or breaks the parsing.
    const QString lessonId = QStringLiteral("L\"1+2&é");
    const QList<Case> cases{
        {"sign-in", [](KeyFeatureHttpService &s) { s.makePointWhenLogin(); }, {{"user/login", "1"}}},
        {"sign-out", [](KeyFeatureHttpService &s) { s.makePointWhenLogout(); }, {{"user/logout", "0"}}},
        {"class join with quotes and +",
         [&](KeyFeatureHttpService &s) { s.makePointWhenEnterClassWithLessonid(lessonId); },
         {{"class/join", lessonId}}},
        {"class exit with an empty id",
         [](KeyFeatureHttpService &s) { s.makePointWhenExitClassWithLessonid(""); },
         {{"class/exit", ""}}},
        {"empty list", [](KeyFeatureHttpService &s) { s.makePoint({}); }, {}},
        {"three in order",
         [](KeyFeatureHttpService &s) {
             s.makePoint({KeyFeature("a", "1"), KeyFeature("b", "2"), KeyFeature("c", "3")});
         },
         {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
    };
    answer(QStringLiteral("/Public/kv"), R"({"errorCode":200,"errorMsg":"ok"})");
    // All rows share this service, which is why each one waits at its end for its own answer.
    KeyFeatureHttpService events;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        c.send(events);
        const auto request = recorded(QStringLiteral("/Public/kv"), ++n);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, QStringLiteral("POST"));
        // However many records there are, they share the one json_str parameter.
        EXPECT_EQ(paramsOf(*request).size(), 1u);
        const QJsonDocument doc = QJsonDocument::fromJson(request->formValue("json_str").toUtf8());
        // Text that does not parse fails here as well. The empty list still has to send an array,
        // one without elements.
        ASSERT_TRUE(doc.isArray());
        const QJsonArray array = doc.array();
        // The loop indexes the expected records by position, so the sizes must agree first.
        ASSERT_EQ(array.size(), c.records.size());
        for (int i = 0; i < array.size(); ++i) {
            const QJsonObject object = array.at(i).toObject();
            // Exactly key, value and type; a further member would fail here.
            EXPECT_EQ(object.size(), 3);
            EXPECT_EQ(object.value("key").toString(), c.records[i].first);
            EXPECT_EQ(object.value("value").toString(), c.records[i].second);
            EXPECT_EQ(object.value("type").toString(), QStringLiteral("mac/teacher/1.2.0/event"));
        }
        // Waits for the answer, so that the next report does not cancel this one.
        testsupport::waitUntil([&] { return events.request() == nullptr || events.request()->isFinished(); });
    }
}

TEST_F(HttpTest, ChatPictureIsOnePngPartWithoutDeviceId)
{
    answer(QStringLiteral("/Public/chatPic"),
           R"({"errorCode":200,"errorMsg":"ok","data":{"url":"https://cdn.example.com/p.png"}})");
    // Only the eight signature bytes are real PNG. The 64 filler bytes form no valid image, so
    // this also shows that the check does not decode the picture.
    const QByteArray png = QByteArrayLiteral("\x89PNG\r\n\x1a\n") + QByteArray(64, 'x');
    LearnAPIRequestUtil api;
    std::optional<QJsonObject> success;
    // The handlers are attached to the object the call returns, after the upload has been started.
    api.uploadImageWithImage(png).successWithHandler([&](const QJsonObject &data) { success = data; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return success.has_value(); }, 10000));
    EXPECT_EQ(success->value("url").toString(), QStringLiteral("https://cdn.example.com/p.png"));
    const auto request = recorded(QStringLiteral("/Public/chatPic"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, QStringLiteral("POST"));
    EXPECT_EQ(request->path, apiPath("/Public/chatPic"));
    // Unlike the requests of the endpoint table, the picture upload goes out without this header.
    EXPECT_FALSE(request->headers.contains("device-id"));
    ASSERT_EQ(request->parts.size(), 1);
    EXPECT_EQ(request->parts[0].name, QStringLiteral("chatPic"));
    EXPECT_EQ(request->parts[0].fileName, QStringLiteral("pic.png"));
    EXPECT_EQ(request->parts[0].contentType, QStringLiteral("image/png"));
    // The bytes must arrive unchanged, including the line breaks in the signature, which multipart
    // framing also uses.
    EXPECT_EQ(request->parts[0].data, png);

    // Bytes that are not PNG are refused before anything is sent.
    std::optional<QString> error;
    api.uploadImageWithImage("II*\0tiff").errorWithHandler([&](const QString &message) { error = message; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, QStringLiteral("not png data"));
    // The first upload is still in the record, so a count of one means that the refused one added
    // nothing.
    EXPECT_EQ(service->requests().size(), 1);
}

// One object runs two different requests at once, and each answer must reach the handlers attached
// to its own call.
TEST_F(HttpTest, ClassroomHandlersBelongToTheirRequest)
{
    answer(QStringLiteral("/PcClass/updateSdkSig"), R"({"errorCode":200,"errorMsg":"ok","data":{"media_key":"k-1"}})");
    // The data here is a decoy: the reward's success handler is expected to receive an empty
    // object all the same.
    answer(QStringLiteral("/PcClass/clickLike"),
           R"({"errorCode":200,"errorMsg":"ok","data":{"media_key":"not for rewards"}})");
    LearnAPIRequestUtil api;
    std::optional<QJsonObject> keyAnswer, rewardAnswer;
    QStringList errors;
    // The renewal starts first; the reward follows before its answer and must not cancel it.
    api.updateToken()
        .successWithHandler([&](const QJsonObject &data) { keyAnswer = data; })
        .errorWithHandler([&](const QString &e) { errors << "key: " + e; });
    api.addEncourageCount()
        .successWithHandler([&](const QJsonObject &data) { rewardAnswer = data; })
        .errorWithHandler([&](const QString &e) { errors << "reward: " + e; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return keyAnswer && rewardAnswer; }, 10000));
    EXPECT_EQ(keyAnswer->value("media_key").toString(), QStringLiteral("k-1"));
    EXPECT_TRUE(rewardAnswer->isEmpty());
    // A cancellation of either request would be listed here with its prefix.
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
}

// A success answer needs an object under data; anything else goes to the error handler. The second
// half covers two renewals in flight on one object.
TEST_F(HttpTest, ClassroomAnswersWithoutADictionaryAndSupersededRenewals)
{
    struct Case
    {
        const char *body;
        const char *error;
    };
    // The first three rows have a success code but text, an array or nothing as data, and get the
    // fixed message. The last fails by its code, so the server's own message comes through.
    const QList<Case> cases{
        {R"({"errorCode":200,"errorMsg":"ok","data":"text"})", "not json data"},
        {R"({"errorCode":200,"errorMsg":"ok","data":[1]})", "not json data"},
        {R"({"errorCode":200,"errorMsg":"ok"})", "not json data"},
        {R"({"errorCode":403,"errorMsg":"class over"})", "class over"},
    };
    LearnAPIRequestUtil api;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        answer(QStringLiteral("/PcClass/updateSdkSig"), QByteArray(c.body));
        // The handlers write to these locals by reference, so the row has to wait for its outcome
        // before leaving the scope.
        std::optional<QString> error;
        bool succeeded = false;
        api.updateToken()
            .successWithHandler([&](const QJsonObject &) { succeeded = true; })
            .errorWithHandler([&](const QString &e) { error = e; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return error.has_value(); }, 10000));
        EXPECT_EQ(*error, QString::fromUtf8(c.error));
        // The error handler has run by now; the success handler must not have run too.
        EXPECT_FALSE(succeeded);
    }

    // A second renewal supersedes the first: the first's own error handler hears the cancellation.
    answer(QStringLiteral("/PcClass/updateSdkSig"), R"({"errorCode":200,"errorMsg":"ok","data":{"media_key":"k-2"}})");
    std::optional<QString> firstError;
    std::optional<QJsonObject> firstSuccess, secondSuccess;
    // Both renewals start without the event loop running in between, so the first is still pending
    // when the second replaces it.
    api.updateToken()
        .successWithHandler([&](const QJsonObject &d) { firstSuccess = d; })
        .errorWithHandler([&](const QString &e) { firstError = e; });
    api.updateToken().successWithHandler([&](const QJsonObject &d) { secondSuccess = d; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return firstError && secondSuccess; }, 10000));
    // The cancellation code has to appear in the text; the wording around it is left open.
    EXPECT_TRUE(firstError->contains("-999"));
    EXPECT_FALSE(firstSuccess);
    EXPECT_EQ(secondSuccess->value("media_key").toString(), QStringLiteral("k-2"));
}

TEST_F(HttpTest, LessonIORecordReturnsWhatItSent)
{
    LessonLogHttpService records;
    // The returned map is compared with literals here and its io_type with the server's record
    // below, which ties the return value to what was really sent.
    const QMap<QString, QString> sent = records.sendLessonIO(QStringLiteral("5501"), IOType::enter);
    EXPECT_EQ(sent, (QMap<QString, QString>{{"cid", "5501"}, {"io_type", "0"}}));
    EXPECT_EQ(IOTypeFromRawValue(1), IOType::exit);
    // A number without a matching case gives an empty result, not a default direction.
    EXPECT_FALSE(IOTypeFromRawValue(2));
    const auto request = recorded(QStringLiteral("/PcClass/classIo"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->formValue("io_type"), QStringLiteral("0"));
}
