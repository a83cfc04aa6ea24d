// The sample service's answers: timetable, lesson details, classroom requests, uploads, and the
// courseware files they point at.
#include "SampleServiceFixture.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSet>

using sampletest::Answer;

namespace {

// Goes before the endpoint paths in the fixture's tests. The standalone program's test signs in
// under /PVV1 alone.
constexpr const char *api = "/api-https-pc/morv77/PVV1";

// Reads the timetable over HTTP for the tests below. The courseware, detail and validation tests
// take lesson ids and addresses from a timetable they have just asked for, so they follow what the
// service hands out instead of repeating its data here.
class SampleApiTest : public sampletest::SampleServiceFixture
{
protected:
    // Local midnight in Unix seconds, the form the service takes as `date`.
    static qint64 startOfToday() { return QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch(); }

    // A wrong errorCode is recorded as a failure but does not stop the caller, which then gets
    // whatever `data` holds, an empty array when it is missing. A caller that indexes the days
    // therefore asserts their number first.
    QJsonArray timetable(qint64 date, int days = 2)
    {
        const Answer answer =
            get(QStringLiteral("%1/PcTeacher/getScheduleByDay?date=%2&days=%3").arg(api).arg(date).arg(days));
        EXPECT_EQ(answer.json().value("errorCode").toInt(), 200);
        return answer.json().value("data").toArray();
    }

    // Flattens the days into one list, keeping the order of days and of the slots within them. A
    // day without slots adds nothing.
    QList<QJsonObject> allSlots(const QJsonArray &days)
    {
        QList<QJsonObject> result;
        for (const QJsonValue &day : days) {
            for (const QJsonValue &slot : day.toObject().value("data").toArray())
                result.append(slot.toObject());
        }
        return result;
    }

    // A booked slot that has not started yet, or nothing.
    QJsonObject futureBookedSlot(const QJsonArray &days)
    {
        // Compared with this process's own clock, so this helper suits a test that sets no fixed
        // clock on the service. Begin times travel as strings of Unix seconds and need converting
        // before they can be compared.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (const QJsonObject &slot : allSlots(days)) {
            if (!slot.value("students").toArray().isEmpty() && slot.value("begin_time").toString().toLongLong() > now)
                return slot;
        }
        // An empty object stands for "none"; the caller checks isEmpty before reading an id from
        // it.
        return {};
    }
};

} // namespace

TEST_F(SampleApiTest, TimetableHasTwoDaysOfLessonsFromTheRequestedDay)
{
    // The second date, 1700000000, is 22:13:20 UTC and midnight in no time zone, so the service
    // has to count its days from the requested second and not from a calendar day.
    for (const qint64 date : {startOfToday(), qint64(1700000000)}) {
        SCOPED_TRACE(date);
        const QJsonArray days = timetable(date);
        ASSERT_EQ(days.size(), 2);
        QSet<QString> ids;
        int booked = 0;
        int open = 0;
        for (int d = 0; d < 2; ++d) {
            const QJsonObject day = days.at(d).toObject();
            // Days are a flat 86400 s apart: for 1700000000 the second one must be stamped
            // 1700086400, and its slots must begin before 1700172800.
            const qint64 dayStart = date + d * 86400;
            EXPECT_EQ(day.value("timestamp").toInteger(), dayStart);
            const QJsonArray daySlots = day.value("data").toArray();
            EXPECT_GE(daySlots.size(), 3);
            // Starts again at 0 for each day, so the order is checked within a day; two slots at
            // the same time would pass.
            qint64 previous = 0;
            for (const QJsonValue &value : daySlots) {
                const QJsonObject slot = value.toObject();
                const QString id = slot.value("class_id").toString();
                EXPECT_FALSE(id.isEmpty());
                ids.insert(id);
                const qint64 begin = slot.value("begin_time").toString().toLongLong();
                EXPECT_GE(begin, dayStart);
                EXPECT_LT(begin, dayStart + 86400);
                EXPECT_GE(begin, previous) << "daySlots in time order";
                previous = begin;
                EXPECT_GT(slot.value("class_time").toString().toInt(), 0);
                // `status` must be a JSON number, unlike begin_time and class_time, which are
                // strings.
                EXPECT_TRUE(slot.value("status").isDouble());
                const QJsonArray students = slot.value("students").toArray();
                // No student means the slot is open for booking. It is counted, and the checks on
                // students and courseware below apply to booked slots only.
                if (students.isEmpty()) {
                    ++open;
                    continue;
                }
                ++booked;
                for (const QJsonValue &student : students) {
                    EXPECT_FALSE(student.toObject().value("id").toString().isEmpty());
                    EXPECT_FALSE(student.toObject().value("nickname").toString().isEmpty());
                }
                EXPECT_FALSE(slot.value("resource").toArray().isEmpty());
            }
        }
        // A set keeps a repeated id once, so with 8 slots and one id used twice it would hold 7
        // and the comparison would fail. Both days share the set, so ids must differ across days
        // too.
        EXPECT_EQ(ids.size(), booked + open) << "lesson ids are unique";
        EXPECT_GE(booked, 4);
        EXPECT_GE(open, 1);
    }
}

// Collects the addresses from the whole timetable first, then fetches each one once, however many
// lessons share it.
TEST_F(SampleApiTest, EveryCoursewareFileIsServedWithItsChecksumAndIsARealFile)
{
    QSet<QString> urls;
    QHash<QString, QString> md5s;
    for (const QJsonObject &slot : allSlots(timetable(startOfToday()))) {
        for (const QJsonValue &value : slot.value("resource").toArray()) {
            const QJsonObject resource = value.toObject();
            const int type = resource.value("type").toInt();
            EXPECT_TRUE(type >= 1 && type <= 3);
            EXPECT_FALSE(resource.value("mid").toString().isEmpty());
            urls.insert(resource.value("path").toString());
            // Keyed by `path`, the file the checksum belongs to. A `voice` address gets no entry
            // of its own.
            md5s.insert(resource.value("path").toString(), resource.value("md5").toString());
            // For type 3 the resource also names a sound file, which has to be served like the
            // main one.
            if (type == 3)
                urls.insert(resource.value("voice").toString());
        }
    }
    // Asserted before the loop, which would pass without checking anything on an empty set.
    ASSERT_GE(urls.size(), 10);
    int pdfs = 0, mp3s = 0, mp4s = 0;
    for (const QString &address : std::as_const(urls)) {
        SCOPED_TRACE(address.toStdString());
        ASSERT_TRUE(address.startsWith(service->baseUrl().toString() + "/files/"));
        // The fixture's get takes a path on the service, so the base address, checked just above,
        // is cut off.
        const Answer file = get(address.mid(service->baseUrl().toString().size()));
        ASSERT_EQ(file.status, 200);
        EXPECT_EQ(file.contentLength, file.body.size());
        EXPECT_LT(file.body.size(), 200 * 1024);
        // value() gives an empty string for an address without an entry, so a file listed without
        // a checksum skips this comparison but not the others.
        if (!md5s.value(address).isEmpty()) {
            EXPECT_EQ(QString::fromLatin1(md5(file.body)), md5s.value(address));
        }
        if (address.endsWith(".pdf")) {
            ++pdfs;
            EXPECT_TRUE(file.body.startsWith("%PDF-"));
            EXPECT_EQ(file.contentType, "application/pdf");
        } else if (address.endsWith(".mp3")) {
            ++mp3s;
            // An MP3 file starts either with an ID3 tag or directly with a frame, whose first byte
            // is 0xFF. The cast matters: where char is signed, that byte would compare as -1.
            EXPECT_TRUE(file.body.startsWith("ID3") || (uchar(file.body.at(0)) == 0xFF));
        } else if (address.endsWith(".mp4")) {
            ++mp4s;
            // An MP4 file opens with a box: four bytes of length, then its type, so "ftyp" stands
            // at offset 4.
            EXPECT_EQ(file.body.mid(4, 4), "ftyp");
        }
    }
    EXPECT_GE(pdfs, 6);
    EXPECT_GE(mp3s, 4);
    // Exactly one video, whereas the PDF and MP3 counts are lower limits that leave room for more
    // courseware.
    EXPECT_EQ(mp4s, 1);
}

// Fetches the details of each slot, open ones included, and holds them against the timetable, so
// that the two answers cannot disagree about a lesson.
TEST_F(SampleApiTest, LessonDetailsMatchTheTimetableSlot)
{
    const QList<QJsonObject> daySlots = allSlots(timetable(startOfToday()));
    ASSERT_FALSE(daySlots.isEmpty());
    int withoutKind = 0;
    for (const QJsonObject &slot : daySlots) {
        const QString id = slot.value("class_id").toString();
        SCOPED_TRACE(id.toStdString());
        const QJsonObject answer = get(QStringLiteral("%1/PcTeacher/getClassInfo?cid=%2").arg(api, id)).json();
        ASSERT_EQ(answer.value("errorCode").toInt(), 200);
        const QJsonObject lesson = answer.value("data").toObject();
        EXPECT_EQ(lesson.value("id").toString(), id);
        EXPECT_EQ(lesson.value("class_id").toString(), id);
        // Compared as JSON values, not converted ones, so the type has to match as well: a time
        // sent as a string in one answer and as a number in the other fails.
        EXPECT_EQ(lesson.value("begin_time"), slot.value("begin_time"));
        EXPECT_EQ(lesson.value("class_time"), slot.value("class_time"));
        EXPECT_EQ(lesson.value("status"), slot.value("status"));
        EXPECT_FALSE(lesson.value("teacher").toObject().value("tid").toString().isEmpty());
        // The same list under two names: `student` in the details, `students` in the timetable.
        EXPECT_EQ(lesson.value("student").toArray(), slot.value("students").toArray());
        EXPECT_EQ(lesson.value("resource").toArray(), slot.value("resource").toArray());
        EXPECT_FALSE(lesson.value("agorainfo").toObject().value("media_key").toString().isEmpty());
        // Every lesson has a kind from 0 to 3 but one, which has none.
        const int freeTry = lesson.value("free_try").toInt(-1);
        // A missing kind is told by contains and not by the -1, which toInt also returns for a
        // value that is not a number; such a value lands in the range check and fails.
        if (lesson.contains("free_try")) {
            EXPECT_TRUE(freeTry >= 0 && freeTry <= 3);
        } else {
            ++withoutKind;
        }
        // Teaching material is required only where someone has booked; an open slot may come
        // without it.
        if (!slot.value("students").toArray().isEmpty()) {
            const QJsonObject material = lesson.value("material").toObject();
            EXPECT_FALSE(material.value("ename").toString().isEmpty());
            EXPECT_FALSE(material.value("mainurl").toString().isEmpty());
            EXPECT_FALSE(material.value("tch_mainurl").toString().isEmpty());
            EXPECT_EQ(material.value("count_voice").toInt(), material.value("voices").toArray().size());
        }
    }
    EXPECT_EQ(withoutKind, 1);
}

// Walks one endpoint through its outcomes: 200 for a lesson that can be entered, 403 for an open
// slot, 404 for an unknown id, 400 for an empty one and 410 for a lesson that is over.
TEST_F(SampleApiTest, LessonValidationRefusesUnknownOpenAndFinishedLessons)
{
    const QJsonArray days = timetable(startOfToday());
    // It has to lie in the future, since a booked lesson from earlier today may already be over
    // and would not answer 200.
    const QJsonObject booked = futureBookedSlot(days);
    ASSERT_FALSE(booked.isEmpty());
    QString open;
    // The last open slot wins. Were there none, `open` would stay empty and the 403 check below
    // would fail, an empty id being answered with 400.
    for (const QJsonObject &slot : allSlots(days)) {
        if (slot.value("students").toArray().isEmpty())
            open = slot.value("class_id").toString();
    }
    auto validate = [&](const QString &cid) {
        return get(QStringLiteral("%1/PcClass/classInfo?cid=%2").arg(api, cid)).json();
    };
    const QJsonObject ok = validate(booked.value("class_id").toString());
    EXPECT_EQ(ok.value("errorCode").toInt(), 200);
    EXPECT_EQ(ok.value("data").toObject().value("class_id"), booked.value("class_id"));
    EXPECT_EQ(validate(open).value("errorCode").toInt(), 403);
    EXPECT_EQ(validate("99999").value("errorCode").toInt(), 404);
    EXPECT_EQ(validate("").value("errorCode").toInt(), 400);

    // Lessons of a timetable that starts three days ago are over.
    timetable(startOfToday() - 3 * 86400);
    // The id that gave 200 above must now give 410, because asking for the older timetable changed
    // which lesson it names. The order matters: checks on today's lessons have to come before that
    // request.
    EXPECT_EQ(validate(booked.value("class_id").toString()).value("errorCode").toInt(), 410);
}

// One row for each request, with the errorCode expected in the JSON body. `form` is sent for POST
// rows only.
TEST_F(SampleApiTest, EndpointsCheckMethodAndParameters)
{
    struct Case
    {
        const char *method;
        QString pathAndQuery;
        QByteArray form;
        int errorCode;
    };
    const QString today = QString::number(startOfToday());
    // `days` is refused at 0 and at 15. The 405 rows send an endpoint the wrong method with
    // parameters that are otherwise complete, so only the method can be the reason. For kv an
    // empty JSON list is accepted, while text that is not JSON and a missing field are refused.
    // Parameters are written percent-encoded, as they travel.
    const Case cases[] = {
        {"GET", "/PcTeacher/getScheduleByDay", "", 400},
        {"GET", "/PcTeacher/getScheduleByDay?date=abc&days=2", "", 400},
        {"GET", "/PcTeacher/getScheduleByDay?date=" + today + "&days=0", "", 400},
        {"GET", "/PcTeacher/getScheduleByDay?date=" + today + "&days=15", "", 400},
        {"POST", "/PcTeacher/getScheduleByDay", "date=" + today.toLatin1() + "&days=2", 405},
        {"GET", "/PcTeacher/getClassInfo", "", 400},
        {"GET", "/PcTeacher/getClassInfo?cid=abc", "", 404},
        {"POST", "/PcTeacher/login", "username=teacher%40example.com", 400},
        {"POST", "/PcClass/updateSdkSig", "tid=80231&source=10&sdk_type=2", 400},
        {"POST", "/PcClass/updateSdkSig", "tid=80231&source=10&class_id=50001&sdk_type=2", 200},
        {"GET", "/PcClass/updateSdkSig?tid=80231&source=10&class_id=50001&sdk_type=2", "", 405},
        {"POST", "/PcClass/clickLike", "class_id=50001&tid=80231", 200},
        {"POST", "/PcClass/clickLike", "tid=80231", 400},
        {"POST", "/PcClass/classIo", "cid=50001&io_type=1", 200},
        {"POST", "/PcClass/classIo", "cid=50001&io_type=2", 400},
        {"POST", "/Public/kv",
         "json_str=%5B%7B%22key%22%3A%22user%2Flogin%22%2C%22value%22%3A%221%22%2C%22type%22%3A%22mac%2Fteacher%2F1.0."
         "0%2Fevent%22%7D%5D",
         200},
        {"POST", "/Public/kv", "json_str=%5B%5D", 200},
        {"POST", "/Public/kv", "json_str=not+json", 400},
        {"POST", "/Public/kv", "", 400},
        {"GET", "/Public/kv?json_str=%5B%5D", "", 405},
        {"GET", "/Public/webUrl?source=10&type=1", "", 200},
        {"GET", "/Public/webUrl?source=10&type=2&class_id=50001", "", 200},
        {"GET", "/Public/webUrl?source=10&type=2", "", 400},
        {"GET", "/Public/webUrl?source=10&type=3", "", 400},
        {"GET", "/Public/pcNewUpdate?source=10", "", 200},
        {"GET", "/Public/pcNewUpdate?source=9", "", 404},
        {"GET", "/Public/pcNewUpdate", "", 400},
        {"POST", "/Public/chatPic", "chatPic=x", 400},
        {"POST", "/Public/pcLogUpload", "source=10", 400},
        {"POST", "/PcStudents/login", "username=student%40example.com&password=" + md5("pemvo-sample"), 200},
        {"GET", "/PcStudents/getBookedClass?date=" + today, "", 200},
        {"GET", "/PcStudents/getBookedClassList?days=3", "", 200},
        {"GET", "/PcStudents/getBookedClassList", "", 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3").arg(c.method, c.pathAndQuery, QString::fromLatin1(c.form)).toStdString());
        // The method is wrapped in a QByteArray so that == compares text; on two plain char
        // pointers it would compare addresses.
        const Answer answer =
            QByteArray(c.method) == "GET" ? get(api + c.pathAndQuery) : postForm(api + c.pathAndQuery, c.form);
        // The HTTP status is 200 even for a refused request; the outcome is in errorCode alone.
        EXPECT_EQ(answer.status, 200);
        const QJsonObject json = answer.json();
        EXPECT_EQ(json.value("errorCode").toInt(), c.errorCode) << answer.body.toStdString();
        EXPECT_TRUE(json.value("errorMsg").isString());
        // Works both ways: a refusal must carry a message, and a success must leave it empty.
        EXPECT_EQ(json.value("errorMsg").toString().isEmpty(), c.errorCode == 200);
        // `data` has to be present in refusals too, whatever it holds.
        EXPECT_TRUE(json.contains("data"));
    }
}

TEST_F(SampleApiTest, ClassroomAnswersCarryWhatTheClassroomReads)
{
    const QJsonObject key =
        postForm(QString(api) + "/PcClass/updateSdkSig", "tid=80231&source=10&class_id=50004&sdk_type=2").json();
    // The key has to contain the class_id sent, which shows that it was made for this lesson and
    // is not one fixed text.
    EXPECT_TRUE(key.value("data").toObject().value("media_key").toString().contains("50004"));

    auto like = [&] {
        return postForm(QString(api) + "/PcClass/clickLike", "class_id=50004&tid=80231")
            .json()
            .value("data")
            .toObject()
            .value("like_num")
            .toInt();
    };
    // The two answers are compared with each other and not with fixed numbers, so the count the
    // service starts from does not matter.
    const int first = like();
    EXPECT_EQ(like(), first + 1);

    // Type 1 leads to one page for all lessons; type 2 carries the class_id into the path, so
    // 50004 must come back at the end of the address.
    for (const auto &[query, page] : {std::pair{"source=10&type=1", "/web/teacher-center"},
                                      std::pair{"source=10&type=2&class_id=50004", "/web/memo/50004"}}) {
        const QString address =
            get(QString(api) + "/Public/webUrl?" + query).json().value("data").toObject().value("url").toString();
        EXPECT_EQ(address, service->baseUrl().toString() + page);
        // The page is fetched as well, since a well-formed address could still lead nowhere.
        const Answer html = get(page);
        EXPECT_EQ(html.status, 200);
        EXPECT_TRUE(html.contentType.startsWith("text/html"));
    }

    const QJsonObject version = get(QString(api) + "/Public/pcNewUpdate?source=10").json().value("data").toObject();
    for (const char *field : {"LatestVer", "UpdateLog", "DownLoadMainUrl"})
        EXPECT_FALSE(version.value(field).toString().isEmpty()) << field;
}

TEST_F(SampleApiTest, ChatPictureUploadAnswersAnAddressThatServesThePicture)
{
    // Only the eight signature bytes are real PNG; the rest is filler to compare after the round
    // trip. The length is given explicitly, so it does not depend on where the literal ends.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(500, 'x');
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(filePart("chatPic", "pic.png", "image/png", png));
    const Answer answer = postMultipart(QString(api) + "/Public/chatPic", form);
    ASSERT_EQ(answer.json().value("errorCode").toInt(), 200);
    const QString address = answer.json().value("data").toObject().value("url").toString();
    ASSERT_TRUE(address.startsWith(service->baseUrl().toString() + "/uploads/"));
    // Fetched back through the address in the answer, so upload, naming and serving are checked
    // together, byte for byte.
    const Answer picture = get(address.mid(service->baseUrl().toString().size()));
    EXPECT_EQ(picture.body, png);
    EXPECT_EQ(picture.contentType, "image/png");

    // The same picture under another part name is refused: the service goes by the field name, not
    // by finding an image somewhere in the form.
    auto *wrong = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    wrong->append(filePart("picture", "pic.png", "image/png", png));
    EXPECT_EQ(postMultipart(QString(api) + "/Public/chatPic", wrong).json().value("errorCode").toInt(), 400);
}

TEST_F(SampleApiTest, LogUploadWantsZipArchivesAndItsFields)
{
    // The signature of a zip entry followed by zeros: no archive that could be unpacked, but
    // enough for the service to accept, as the first row shows.
    const QByteArray zip = QByteArray("PK\x03\x04", 4) + QByteArray(100, '\0');
    struct Case
    {
        QList<QByteArray> archives;
        QList<QByteArray> fields;
        int errorCode;
    };
    // The first row is complete. Each of the others breaks one thing: no archive, no user_id, and
    // content that does not begin like a zip. The first row has to stay first, because the checks
    // after the loop read its request.
    const Case cases[] = {
        {{zip, zip}, {"source", "user_id", "time"}, 200},
        {{}, {"source", "user_id", "time"}, 400},
        {{zip}, {"source", "time"}, 400},
        {{"not a zip"}, {"source", "user_id", "time"}, 400},
    };
    for (const Case &c : cases) {
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        int n = 0;
        // Archives go in before the fields, numbered from 1 in each case, so part 0 is app_1 and
        // part 1 is app_2.
        for (const QByteArray &archive : c.archives)
            form->append(
                filePart("appLog", "app_" + QByteArray::number(++n) + "_80231_v1.0.0.zip", "application/zip", archive));
        for (const QByteArray &field : c.fields)
            form->append(formField(field, "10"));
        const Answer answer = postMultipart(QString(api) + "/Public/pcLogUpload", form);
        EXPECT_EQ(answer.json().value("errorCode").toInt(), c.errorCode) << answer.body.toStdString();
        // Only an accepted upload reports how many archives arrived; for the first row that is 2.
        if (c.errorCode == 200) {
            EXPECT_EQ(answer.json().value("data").toObject().value("received").toInt(), c.archives.size());
        }
    }
    const RecordedRequest first = service->requests().first();
    // Two archives and three fields make the 5 parts of the first row, and index 1 is its second
    // archive.
    EXPECT_EQ(first.parts.size(), 5);
    EXPECT_EQ(first.parts.at(1).fileName, "app_2_80231_v1.0.0.zip");
    EXPECT_EQ(first.parts.at(1).contentType, "application/zip");
}

// Runs the built program as a process of its own, without the fixture, to cover what the other
// tests bypass: its command line, the address it prints and its exit code.
TEST(SampleServiceProgram, RunsStandaloneAndAnswersASignIn)
{
    const QString program = QStringLiteral(PEMVO_BINARY_DIR "/tools/sample-service/pemvo-sample-service");
    if (!QFile::exists(program))
        GTEST_SKIP() << "pemvo-sample-service is not built";
    QProcess process;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The address then
    // has to be read from the program's first line of output.
    process.start(program, {"--port", "0"});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray firstLine;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            if (process.canReadLine())
                firstLine = process.readLine().trimmed();
            // Also stops waiting when the process has ended, so a program that dies at once fails
            // on the empty line below instead of using up the 10 s.
            return !firstLine.isEmpty() || process.state() == QProcess::NotRunning;
        },
        10000));
    const QUrl base(QString::fromLatin1(firstLine));
    // QUrl gives -1 when an address names no port, so this also demands that the chosen port is
    // printed.
    ASSERT_TRUE(base.isValid() && base.scheme() == "http" && base.port() > 0) << firstLine.toStdString();

    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(base.toString() + "/PVV1/PcTeacher/login"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The password travels as the hex text of its MD5 hash, not as plain text.
    QNetworkReply *reply =
        nam.post(request, "username=teacher%40example.com&password="
                              + QCryptographicHash::hash("pemvo-sample", QCryptographicHash::Md5).toHex());
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply->isFinished(); }, 10000));
    const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
    EXPECT_EQ(json.value("errorCode").toInt(), 200);
    EXPECT_EQ(json.value("data").toObject().value("email").toString(), "teacher@example.com");
    delete reply;

    // Asks the program to end and kills it only if it is still there after 5 s, so that it does
    // not outlive the test.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }

    QProcess bad;
    // 70000 is above 65535, the highest port there is. The program has to give up by itself with a
    // non-zero code; one that kept running would fail the wait.
    bad.start(program, {"--port", "70000"});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_NE(bad.exitCode(), 0);
}

// With a fixed clock the same slots are finished, running and booked on every run; an empty day
// lists no slots while the other days keep theirs.
TEST_F(SampleApiTest, FixedClockAndEmptyDayGiveTheSameTimetableEveryRun)
{
    service->setFixedClock(QTime(10, 10));
    // Days count from 0, so 1 is the second day of the timetable, tomorrow here.
    service->setEmptyDay(1);
    const qint64 today = startOfToday();
    const QJsonArray days = timetable(today);
    ASSERT_EQ(days.size(), 2);
    EXPECT_TRUE(days.at(1).toObject().value("data").toArray().isEmpty());
    // An empty day keeps its entry and its timestamp; only its list of slots is empty.
    EXPECT_EQ(days.at(1).toObject().value("timestamp").toInteger(), today + 86400);
    QMap<QString, int> statusAt;
    for (const QJsonValue &slot : days.at(0).toObject().value("data").toArray()) {
        const QJsonObject s = slot.toObject();
        // Turned back into local time of day, so the expected table can be written as clock times
        // and holds on any date.
        const QTime start = QDateTime::fromSecsSinceEpoch(s.value("begin_time").toString().toLongLong()).time();
        statusAt.insert(start.toString("HH:mm"), s.value("status").toInt());
    }
    // 08:30 is over, 10:00 runs until 10:25, the "soon" slot follows the fixed clock, 13:30 is open.
    const QMap<QString, int> expected{{"08:30", 3}, {"10:00", 2}, {"10:20", 1},
                                      {"13:30", 0}, {"18:30", 1}, {"20:00", 1}};
    // Status 3 is over, 2 running, 1 booked and 0 open. At a clock of 10:10 the "soon" slot falls
    // at 10:20. Comparing whole maps also fails on a slot that is missing or has been added.
    EXPECT_EQ(statusAt, expected);

    service->setFixedClock(std::nullopt);
    service->setEmptyDay(std::nullopt);
    // With both settings cleared the second day must have its slots again, so emptying a day hides
    // them and does not delete them.
    EXPECT_FALSE(timetable(today).at(1).toObject().value("data").toArray().isEmpty());
}

// The lesson a new user starts first teaches from a slide deck, the shape most courseware has.
TEST_F(SampleApiTest, TheLessonThatStartsSoonTeachesFromASlideDeck)
{
    service->setFixedClock(QTime(10, 10));
    QJsonObject soon;
    for (const QJsonObject &slot : allSlots(timetable(startOfToday()))) {
        // Found by its time: with the clock fixed at 10:10, the lesson that starts soon begins at
        // 10:20.
        if (QDateTime::fromSecsSinceEpoch(slot.value("begin_time").toString().toLongLong()).time() == QTime(10, 20))
            soon = slot;
    }
    // Cleared before the first assertion, because a failing ASSERT leaves the test at once and
    // would skip the reset.
    service->setFixedClock(std::nullopt);
    ASSERT_FALSE(soon.isEmpty());
    const QJsonObject lesson =
        get(QStringLiteral("%1/PcTeacher/getClassInfo?cid=%2").arg(api, soon.value("class_id").toString()))
            .json()
            .value("data")
            .toObject();
    const QJsonObject material = lesson.value("material").toObject();
    EXPECT_EQ(material.value("ename").toString(), "Small Talk at Work");
    const QString address = material.value("mainurl").toString();
    ASSERT_TRUE(address.startsWith(service->baseUrl().toString()));
    const Answer file = get(address.mid(service->baseUrl().toString().size()));
    ASSERT_EQ(file.status, 200);
    // Every page 16:9 (960 x 540 pt), a few of them.
    const qsizetype wide = file.body.count("/MediaBox [0 0 960 540]");
    EXPECT_GE(wide, 4);
    // All page boxes against the wide ones: a deck of 5 pages with one in another size gives 5
    // against 4 and fails.
    EXPECT_EQ(file.body.count("/MediaBox"), wide);
}

// The lessons that teach from the slide deck, as the README names them: today's lesson that starts
// soon and tomorrow's 17:30 lesson; every other lesson's courseware, and every teaching plan, is A4.
TEST_F(SampleApiTest, WhichLessonsTeachFromTheSlideDeck)
{
    // Fixes the soon slot at 10:20, so the list expected at the end can name a time.
    service->setFixedClock(QTime(10, 10));
    QStringList slides;
    int a4 = 0;
    const QDate today = QDate::currentDate();
    for (const QJsonObject &slot : allSlots(timetable(startOfToday()))) {
        const QDateTime begins = QDateTime::fromSecsSinceEpoch(slot.value("begin_time").toString().toLongLong());
        const QJsonObject material =
            get(QStringLiteral("%1/PcTeacher/getClassInfo?cid=%2").arg(api, slot.value("class_id").toString()))
                .json()
                .value("data")
                .toObject()
                .value("material")
                .toObject();
        // The courseware first, then the teaching plan: both are measured, but only the first may
        // be slides.
        for (const char *key : {"mainurl", "tch_mainurl"}) {
            const QString address = material.value(key).toString();
            // A lesson without material, such as an open slot may be, has nothing to measure.
            if (address.isEmpty())
                continue;
            ASSERT_TRUE(address.startsWith(service->baseUrl().toString())) << address.toStdString();
            const Answer file = get(address.mid(service->baseUrl().toString().size()));
            ASSERT_EQ(file.status, 200) << address.toStdString();
            const qsizetype pages = file.body.count("/MediaBox");
            // Without this, a file with no page box at all would count as slides below, since 0
            // equals 0.
            ASSERT_GT(pages, 0) << address.toStdString();
            // Slides only if all pages are wide. A file that mixes sizes goes to the other branch
            // and fails there, because not all its pages are A4 either.
            if (file.body.count("/MediaBox [0 0 960 540]") == pages) {
                EXPECT_EQ(QString(key), "mainurl") << "a teaching plan on slides";
                // The day is counted from today, giving entries such as "day 1 17:30 Small Talk at
                // Work" that hold on any date.
                slides << QStringLiteral("day %1 %2 %3")
                              .arg(today.daysTo(begins.date()))
                              .arg(begins.time().toString(QStringLiteral("HH:mm")), material.value("ename").toString());
            } else {
                // 595 x 842 points is A4 upright.
                EXPECT_EQ(file.body.count("/MediaBox [0 0 595 842]"), pages) << address.toStdString();
                ++a4;
            }
        }
    }
    service->setFixedClock(std::nullopt);
    // The order counts as well: entries are added in timetable order, today before tomorrow. A
    // third lesson on slides would fail here just as a missing one would.
    EXPECT_EQ(slides, (QStringList{"day 0 10:20 Small Talk at Work", "day 1 17:30 Small Talk at Work"}));
    // Makes sure the A4 branch was reached, so the rule about the other lessons was really put to
    // use.
    EXPECT_GT(a4, 0);
}
