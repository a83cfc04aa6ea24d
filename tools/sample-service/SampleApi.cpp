/*
 * Answers the requests of a sample tutoring API from JSON files and a folder of files below
 * m_dataDir. handle() tries the endpoint table, then the built-in HTML pages, then the files on
 * disk. Lessons are not stored: slotsOfDay() builds them from the templates in schedule.json, and
 * slotById() builds the same day again to find one by its id. An id holds only a day number, so
 * its date depends on the last timetable request, kept in m_lastScheduleDate. The mutex guards
 * this changing state and is released before another method that locks it is called.
 */
#include "SampleApi.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>

// Lives for one call of an endpoint and refers to the request without copying it, so it must not
// outlast handle(). The time is read once here, though slotStatus() asks the clock again.
struct SampleApi::Context
{
    const RecordedRequest &request;
    QString base;
    qint64 now;
};

namespace {

// The limit applies to the days a request may ask for and also to the day number inside a lesson
// id, so the two must stay in step. Valid day numbers run from 0 to 13.
constexpr int maxDays = 14;

HttpResponse plain(int status, const QByteArray &text)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = text + "\n";
    return response;
}

// The title is escaped here, but the body is inserted as it is, so callers must escape any text
// they put into it. Both go in with a single arg() call, so a "%1" or "%2" inside the title is not
// replaced in turn.
HttpResponse html(const QString &title, const QString &body)
{
    HttpResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                                   "<style>body{font-family:sans-serif;margin:2em;color:#223}"
                                   "h1{color:#1f7399}</style></head><body><h1>%1</h1>%2</body></html>")
                        .arg(title.toHtmlEscaped(), body)
                        .toUtf8();
    return response;
}

HttpResponse missing(const QString &parameter)
{
    return SampleApi::envelope(QJsonValue::Null, 400, "Missing or invalid parameter: " + parameter);
}

// The digits are lower case, and the login methods compare them exactly, so a password hash in
// upper-case hex does not match.
QString md5Hex(const QByteArray &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

// A whole decimal number, as the client writes Unix seconds and counts.
std::optional<qint64> integerParam(const RecordedRequest &request, const QString &key)
{
    // A missing parameter and one that is not a number both give nullopt. A caller that must tell
    // them apart checks hasParam() first, as schedule() does for its default.
    if (!request.hasParam(key))
        return std::nullopt;
    bool ok = false;
    const qint64 value = request.param(key).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Midnight in the local time zone. It follows the real date even with a fixed clock, since that
// clock replaces only the time of day.
qint64 localStartOfToday()
{
    return QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
}

} // namespace

// The start time is kept because lessons marked "soon" are placed relative to it. They would move
// on with every request if the current time were used instead.
SampleApi::SampleApi(QString dataDir, FileStore store)
    : m_dataDir(std::move(dataDir))
    , m_store(std::move(store))
    , m_startedAt(QDateTime::currentSecsSinceEpoch())
{
}

// Only the time of day is frozen, and now() combines it with the real date. Passing nullopt
// returns to the system clock.
void SampleApi::setFixedClock(std::optional<QTime> time)
{
    QMutexLocker lock(&m_mutex);
    m_fixedClock = time;
}

// The day is a number counted from the start of the timetable, not a date. slotsOfDay() gives no
// lessons for it, and nullopt switches this off.
void SampleApi::setEmptyDay(std::optional<int> day)
{
    QMutexLocker lock(&m_mutex);
    m_emptyDay = day;
}

qint64 SampleApi::now() const
{
    QMutexLocker lock(&m_mutex);
    if (m_fixedClock)
        return QDateTime(QDate::currentDate(), *m_fixedClock).toSecsSinceEpoch();
    return QDateTime::currentSecsSinceEpoch();
}

// The error code is a field of the JSON text only. The HTTP status keeps its default of 200, so a
// client has to read errorCode to notice a failure.
HttpResponse SampleApi::envelope(const QJsonValue &data, int errorCode, const QString &errorMsg)
{
    const QJsonObject object{{"errorCode", errorCode}, {"errorMsg", errorMsg}, {"data", data}};
    HttpResponse response;
    response.contentType = "application/json; charset=utf-8";
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

std::optional<HttpResponse> SampleApi::handle(const RecordedRequest &request, const QString &baseUrl) const
{
    struct Route
    {
        const char *tail;
        const char *method;
        Endpoint endpoint;
    };
    // A route is matched by the end of the path, so whatever comes before it does not matter:
    // "/v1/PcTeacher/login" reaches login(). The first match wins, so a new tail must not be the
    // ending of a later one.
    static const Route routes[] = {
        {"/PcTeacher/login", "POST", &SampleApi::login},
        {"/PcTeacher/getScheduleByDay", "GET", &SampleApi::schedule},
        {"/PcTeacher/getClassInfo", "GET", &SampleApi::classInfo},
        {"/PcClass/classInfo", "GET", &SampleApi::validateClass},
        {"/PcClass/updateSdkSig", "POST", &SampleApi::updateSdkSig},
        {"/PcClass/clickLike", "POST", &SampleApi::clickLike},
        {"/PcClass/classIo", "POST", &SampleApi::classIo},
        {"/Public/kv", "POST", &SampleApi::keyFeature},
        {"/Public/webUrl", "GET", &SampleApi::webUrl},
        {"/Public/pcNewUpdate", "GET", &SampleApi::newUpdate},
        {"/Public/chatPic", "POST", &SampleApi::chatPic},
        {"/Public/pcLogUpload", "POST", &SampleApi::logUpload},
        {"/PcStudents/login", "POST", &SampleApi::studentLogin},
        {"/PcStudents/getBookedClass", "GET", &SampleApi::studentBookedClass},
        {"/PcStudents/getBookedClassList", "GET", &SampleApi::studentBookedDays},
    };
    for (const Route &route : routes) {
        if (!request.path.endsWith(QLatin1String(route.tail)))
            continue;
        // HEAD runs the GET endpoint; the connection leaves out the body when it sends the answer.
        const QString method = request.method == "HEAD" ? QStringLiteral("GET") : request.method;
        if (method != QLatin1String(route.method))
            return envelope(
                QJsonValue::Null, 405,
                QStringLiteral("Method %1 not allowed; use %2").arg(request.method, QLatin1String(route.method)));
        const Context context{request, baseUrl, now()};
        return (this->*route.endpoint)(context);
    }
    // Both fallbacks return nullopt for a path they do not cover, so an empty result tells the
    // caller that nothing here answers it.
    if (std::optional<HttpResponse> page = serveWebPage(request, baseUrl))
        return page;
    return serveDataFile(request);
}

// --- data ------------------------------------------------------------------------------------

QJsonObject SampleApi::dataObject(const QString &fileName) const
{
    // The file is read again on each call, so an edit shows up without a restart. A missing or
    // malformed file gives a warning and an empty object, and callers then go on with empty values
    // rather than an error.
    QFile file(m_dataDir + '/' + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("sample service: cannot read %s", qPrintable(file.fileName()));
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qWarning("sample service: %s is not a JSON object: %s", qPrintable(file.fileName()),
                 qPrintable(error.errorString()));
        return {};
    }
    return document.object();
}

// Digests are cached by path as long as this object lives, so a file replaced meanwhile keeps its
// first digest. A file that cannot be opened is cached too, with an empty digest. The lock is held
// while hashing, so two callers do not hash the same file twice.
QString SampleApi::fileMd5(const QString &relative) const
{
    QMutexLocker lock(&m_mutex);
    const auto cached = m_md5s.constFind(relative);
    if (cached != m_md5s.cend())
        return *cached;
    QFile file(m_dataDir + "/files/" + relative);
    QString digest;
    if (file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Md5);
        hash.addData(&file);
        digest = QString::fromLatin1(hash.result().toHex());
    }
    m_md5s.insert(relative, digest);
    return digest;
}

// Fills the placeholders of the data files: {{base}}, {{file:PATH}}, {{backup:PATH}}, {{md5:PATH}}
// and {{expiry}} (one to two days from now, in Unix seconds).
QJsonValue SampleApi::expand(const QJsonValue &value, const Context &c) const
{
    // Arrays and objects are rebuilt value by value down to their strings. Numbers, booleans, null
    // and strings without "{{" come back unchanged.
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &item : value.toArray())
            array.append(expand(item, c));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = expand(it.value(), c);
        return object;
    }
    if (!value.isString() || !value.toString().contains("{{"))
        return value;

    // The first group is the kind and the second the optional argument after the colon.
    // "{{file:a/b.zip}}" gives "file" and "a/b.zip", which becomes the base address followed by
    // "/files/a/b.zip".
    static const QRegularExpression placeholder(R"(\{\{(\w+)(?::([^}]*))?\}\})");
    const QString text = value.toString();
    QString result;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        const QString kind = match.captured(1);
        const QString argument = match.captured(2);
        // An unknown kind is written back as it stood, and inserted text is not searched for
        // further placeholders. For the expiry, a time of 100000 gives (1 + 2) * 86400 = 259200,
        // which stays the same until the next multiple of 86400.
        if (kind == "base")
            result += c.base;
        else if (kind == "file")
            result += c.base + "/files/" + argument;
        else if (kind == "backup")
            result += c.base + "/backup/files/" + argument;
        else if (kind == "md5")
            result += fileMd5(argument);
        else if (kind == "expiry")
            result += QString::number((c.now / 86400 + 2) * 86400); // stable for a day
        else
            result += match.captured(0);
        last = match.capturedEnd();
    }
    result += text.mid(last);
    return result;
}

// --- timetable -------------------------------------------------------------------------------

QList<SampleApi::Slot> SampleApi::slotsOfDay(int day, qint64 dayStart) const
{
    // The templates repeat when the timetable is longer than they are: with 7 of them, day 9 uses
    // the one at index 2. Returning early on an empty list also keeps the modulo below from
    // dividing by zero.
    const QJsonArray days = dataObject("schedule.json").value("days").toArray();
    if (days.isEmpty() || day < 0)
        return {};
    bool fixedClock = false;
    {
        // The lock covers only these two settings, because now() below takes the same mutex.
        QMutexLocker lock(&m_mutex);
        if (m_emptyDay == day)
            return {};
        fixedClock = m_fixedClock.has_value();
    }
    // With a fixed clock the "soon" lesson follows the frozen time instead of the real start of
    // the service.
    const qint64 startedAt = fixedClock ? now() : m_startedAt;
    const QJsonArray templates = days.at(day % days.size()).toArray();
    QList<Slot> daySlots;
    for (int j = 0; j < templates.size(); ++j) {
        const QJsonObject t = templates.at(j).toObject();
        Slot slot;
        // The id comes from the position in the template, taken before the sorting below, so it
        // does not depend on the start times.
        slot.id = lessonId(day, j);
        slot.dayStart = dayStart;
        slot.minutes = t.value("class_time").toInt(25);
        // A null or missing kind stays absent in the lesson record.
        slot.freeTry = t.value("free_try").isDouble() ? t.value("free_try").toInt() : -1;
        slot.material = t.value("material").toString();
        slot.planPage = t.value("teaching_plan_page").toBool();
        for (const QJsonValue &student : t.value("students").toArray())
            slot.students.append(student.toString());

        // Turns a clock time into seconds after the start of the day: "18:30" adds 66600. A text
        // that is no valid time gives the start of the day itself.
        auto clock = [dayStart](const QString &hhmm) {
            const QTime time = QTime::fromString(hhmm, "HH:mm");
            return dayStart + (time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0);
        };
        const QString start = t.value("start").toString();
        // The start is rounded to a multiple of five minutes and lies 301 to 600 seconds ahead. A
        // service started at 1000 gives (3 + 2) * 300 = 1500.
        if (start == "soon") {
            // A lesson a few minutes after the service started, so there is always one to open.
            const qint64 soon = (startedAt / 300 + 2) * 300;
            // The whole lesson has to fit into this day, otherwise the fallback time is used. That
            // is the case for the other days of the timetable, and also when the service starts
            // shortly before midnight.
            const bool onThisDay = soon >= dayStart && soon + slot.minutes * 60 <= dayStart + 86400;
            slot.begin = onThisDay ? soon : clock(t.value("fallback").toString());
        } else {
            slot.begin = clock(start);
        }
        daySlots.append(slot);
    }
    // The sort is stable, so lessons with the same start keep their template order.
    std::stable_sort(daySlots.begin(), daySlots.end(), [](const Slot &a, const Slot &b) { return a.begin < b.begin; });
    return daySlots;
}

// The first day of the timetable last asked for, or today before the first such request.
// slotById() needs it to turn the day number of an id back into a date.
qint64 SampleApi::lessonDayStart() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastScheduleDate.value_or(localStartOfToday());
}

// An id is 50000 plus 100 times the day plus the position counted from 1. "50203" leaves 203,
// which is day 2 and index 2, the third lesson in the template.
std::optional<SampleApi::Slot> SampleApi::slotById(const QString &id) const
{
    bool ok = false;
    const qint64 number = id.toLongLong(&ok) - 50000;
    // Converting the number back and comparing it rejects other spellings of the same id, such as
    // "050203".
    if (!ok || number < 1 || id != QString::number(number + 50000))
        return std::nullopt;
    const int day = int(number / 100);
    const int index = int(number % 100) - 1;
    // A number ending in 00 has no position: "50100" leaves 100, which gives the index -1.
    if (day >= maxDays || index < 0)
        return std::nullopt;
    // The list is sorted by start time, so the index from the id need not be the position in it.
    // The lesson is therefore searched by its id.
    for (const Slot &slot : slotsOfDay(day, lessonDayStart() + qint64(day) * 86400)) {
        if (slot.id == id)
            return slot;
    }
    return std::nullopt;
}

// A lesson without students stays at 0 even after its time has passed. For a booked one both ends
// count as running: with a start of 1000 and 25 minutes, 1000 to 2500 gives 2 and 2501 gives 3.
int SampleApi::slotStatus(const Slot &slot) const
{
    const qint64 now = this->now();
    if (slot.students.isEmpty())
        return 0; // open, nobody booked
    if (now > slot.begin + slot.minutes * 60)
        return 3;                     // finished
    return now >= slot.begin ? 2 : 1; // running, booked
}

QJsonArray SampleApi::slotStudents(const Slot &slot, const Context &c) const
{
    const QJsonObject students = dataObject("students.json");
    QJsonArray list;
    for (const QString &id : slot.students)
        list.append(expand(students.value(id), c));
    return list;
}

// Type 1 marks the courseware and its teaching plan, 2 a voice file and 3 a video. A lesson
// without material, or with one that materials.json does not hold, gets an empty list.
QJsonArray SampleApi::slotResources(const Slot &slot, const Context &c) const
{
    QJsonArray resources;
    if (slot.material.isEmpty())
        return resources;
    // The placeholders are filled for the whole material at once, so the paths and digests copied
    // below are already final.
    const QJsonObject m = expand(dataObject("materials.json").value(slot.material), c).toObject();
    if (m.isEmpty())
        return resources;
    const QString mid = m.value("mid").toString();
    // The two main entries get ids made from the material's own: a mid of "12" gives "p1201" here
    // and "p1202" for the teaching plan.
    resources.append(QJsonObject{{"type", 1},
                                 {"id", "p" + mid + "01"},
                                 {"mid", mid},
                                 {"name", m.value("ename").toString()},
                                 {"path", m.value("mainurl")},
                                 {"md5", m.value("md5")}});
    resources.append(QJsonObject{{"type", 1},
                                 {"id", "p" + mid + "02"},
                                 {"mid", mid},
                                 {"name", m.value("ename").toString() + " - teaching plan"},
                                 {"path", m.value("tch_mainurl")},
                                 {"md5", m.value("tch_md5")}});
    for (const QJsonValue &v : m.value("voices").toArray()) {
        const QJsonObject voice = v.toObject();
        resources.append(QJsonObject{{"type", 2},
                                     {"id", voice.value("id")},
                                     {"mid", mid},
                                     {"name", voice.value("name")},
                                     {"path", voice.value("voice")},
                                     {"md5", voice.value("voice_md5")},
                                     {"sort", voice.value("sort")}});
    }
    for (const QJsonValue &v : m.value("videos").toArray()) {
        const QJsonObject video = v.toObject();
        resources.append(QJsonObject{{"type", 3},
                                     {"id", video.value("id")},
                                     {"mid", mid},
                                     {"name", video.value("name")},
                                     {"path", video.value("video")},
                                     {"md5", video.value("md5")},
                                     {"voice", video.value("voice")}});
    }
    return resources;
}

// The times and the class type go out as texts while the status is a number, so a change of type
// would be visible to clients. An absent free_try is -1 here and counts as class type 1, just like
// 0.
QJsonObject SampleApi::timetableSlot(const Slot &slot, const Context &c) const
{
    const bool today = c.now >= slot.dayStart && c.now < slot.dayStart + 86400;
    return QJsonObject{
        {"class_id", slot.id},
        {"begin_time", QString::number(slot.begin)},
        {"class_time", QString::number(slot.minutes)},
        {"class_type", QString::number(slot.freeTry <= 0 ? 1 : 2)},
        {"today", today ? "1" : "0"},
        {"status", slotStatus(slot)},
        {"students", slotStudents(slot, c)},
        {"resource", slotResources(slot, c)},
    };
}

QJsonObject SampleApi::lessonRecord(const Slot &slot, const Context &c) const
{
    const QJsonObject schedule = dataObject("schedule.json");
    const QJsonObject students = dataObject("students.json");
    QJsonArray memos;
    // Each memo is looked up under the student's key in the data files, while the sid sent out
    // comes from the student's own record.
    for (const QString &id : slot.students) {
        const QJsonObject student = students.value(id).toObject();
        memos.append(QJsonObject{{"sid", student.value("sid")},
                                 {"nickname", student.value("nickname")},
                                 {"memo", schedule.value("memos").toObject().value(id)}});
    }
    // The media key is built from the id and the start, so it is the same each time this lesson is
    // asked for. It expires an hour after the end: a start of 1000 with 25 minutes gives 1000 +
    // 1500 + 3600 = 6100.
    QJsonObject lesson{
        {"id", slot.id},
        {"class_id", slot.id},
        {"room_id", "room_" + slot.id},
        {"begin_time", QString::number(slot.begin)},
        {"class_time", QString::number(slot.minutes)},
        {"status", slotStatus(slot)},
        {"use_tool", 1},
        {"cls_type", QString::number(slot.freeTry == 3 ? 2 : 1)},
        {"type", "1"},
        {"cls_max_num", slot.freeTry == 3 ? 4 : 1},
        {"cls_app_num", int(slot.students.size())},
        {"tch_plan_url", slot.planPage ? c.base + "/web/plan/" + slot.id : QString()},
        {"teacher", expand(dataObject("teacher.json"), c)},
        {"student", slotStudents(slot, c)},
        {"other_cls_memo", memos},
        {"class_texts", schedule.value("class_texts")},
        {"agorainfo", QJsonObject{{"class_key", "class-key-" + slot.id},
                                  {"media_key", "media-key-" + slot.id + "-" + QString::number(slot.begin)},
                                  {"expired_time", slot.begin + slot.minutes * 60 + 3600}}},
        {"resource", slotResources(slot, c)},
    };
    // A lesson without free_try leaves the key out instead of sending the internal -1, and one
    // without material does the same with that key.
    if (slot.freeTry >= 0)
        lesson.insert("free_try", slot.freeTry);
    if (!slot.material.isEmpty())
        lesson.insert("material", expand(dataObject("materials.json").value(slot.material), c));
    return lesson;
}

// --- endpoints -------------------------------------------------------------------------------

HttpResponse SampleApi::login(const Context &c) const
{
    // The password parameter has to be the MD5 hex text of the password, not the password itself.
    // The account is checked first, so an unknown name gives 404 whatever the password is, and 410
    // means that only the password was wrong.
    if (!c.request.hasParam("username"))
        return missing("username");
    if (!c.request.hasParam("password"))
        return missing("password");
    if (c.request.param("username") != QLatin1String(teacherAccount))
        return envelope(QJsonValue::Null, 404, "No account with this e-mail address");
    if (c.request.param("password") != md5Hex(samplePassword))
        return envelope(QJsonValue::Null, 410, "Wrong password");
    return envelope(expand(dataObject("teacher.json"), c));
}

HttpResponse SampleApi::schedule(const Context &c) const
{
    const std::optional<qint64> date = integerParam(c.request, "date");
    if (!date || *date < 0)
        return missing("date");
    // The default of 2 applies only when the parameter is absent. A value that is present but no
    // number is an error.
    const std::optional<qint64> days = c.request.hasParam("days") ? integerParam(c.request, "days") : 2;
    if (!days || *days < 1 || *days > maxDays)
        return missing("days");
    {
        // Remembered so that ids from this answer lead to the same dates in later requests. The
        // block ends the lock before slotsOfDay() takes the same mutex.
        QMutexLocker lock(&m_mutex);
        m_lastScheduleDate = *date;
    }
    QJsonArray answer;
    for (int day = 0; day < *days; ++day) {
        // Days are counted in steps of 86400 seconds from the date the client sent, which is used
        // as it is and not moved to midnight.
        const qint64 dayStart = *date + qint64(day) * 86400;
        QJsonArray daySlots;
        for (const Slot &slot : slotsOfDay(day, dayStart))
            daySlots.append(timetableSlot(slot, c));
        answer.append(QJsonObject{{"timestamp", dayStart}, {"data", daySlots}});
    }
    return envelope(answer);
}

// Gives the record of any lesson that exists, including one that nobody booked or that has ended;
// validateClass() refuses those two.
HttpResponse SampleApi::classInfo(const Context &c) const
{
    if (!c.request.hasParam("cid") || c.request.param("cid").isEmpty())
        return missing("cid");
    const std::optional<Slot> slot = slotById(c.request.param("cid"));
    if (!slot)
        return envelope(QJsonValue::Null, 404, "No lesson with this id");
    return envelope(lessonRecord(*slot, c));
}

HttpResponse SampleApi::validateClass(const Context &c) const
{
    if (!c.request.hasParam("cid") || c.request.param("cid").isEmpty())
        return missing("cid");
    const std::optional<Slot> slot = slotById(c.request.param("cid"));
    if (!slot)
        return envelope(QJsonValue::Null, 404, "No lesson with this id");
    // This has to be tested apart from the status, because an unbooked lesson keeps the status 0
    // and would pass the check for an ended one.
    if (slot->students.isEmpty())
        return envelope(QJsonValue::Null, 403, "Nobody has booked this lesson");
    if (slotStatus(*slot) == 3)
        return envelope(QJsonValue::Null, 410, "This lesson has ended");
    return envelope(lessonRecord(*slot, c));
}

// All four parameters must be present, but only class_id must also have a value. The id is not
// looked up in the timetable. The key contains the current second, so it changes between calls,
// and it expires after an hour.
HttpResponse SampleApi::updateSdkSig(const Context &c) const
{
    for (const char *key : {"tid", "source", "class_id", "sdk_type"}) {
        if (!c.request.hasParam(key))
            return missing(key);
    }
    const QString classId = c.request.param("class_id");
    if (classId.isEmpty())
        return missing("class_id");
    return envelope(QJsonObject{{"media_key", "media-key-" + classId + "-" + QString::number(c.now)},
                                {"expired_time", c.now + 3600}});
}

HttpResponse SampleApi::clickLike(const Context &c) const
{
    if (!c.request.hasParam("class_id") || c.request.param("class_id").isEmpty())
        return missing("class_id");
    if (!c.request.hasParam("tid"))
        return missing("tid");
    int count = 0;
    {
        // The counter of a class starts at zero on its first use, so the first like answers 1. The
        // new value is copied under the lock, so that each of several parallel calls reports its
        // own count.
        QMutexLocker lock(&m_mutex);
        count = ++m_likes[c.request.param("class_id")];
    }
    return envelope(QJsonObject{{"like_num", count}});
}

// The parameters are only checked; nothing is recorded, and success carries null as its data.
HttpResponse SampleApi::classIo(const Context &c) const
{
    if (!c.request.hasParam("cid"))
        return missing("cid");
    const QString io = c.request.param("io_type");
    if (io != "0" && io != "1")
        return missing("io_type");
    return envelope(QJsonValue::Null);
}

HttpResponse SampleApi::keyFeature(const Context &c) const
{
    if (!c.request.hasParam("json_str"))
        return missing("json_str");
    const QJsonDocument document = QJsonDocument::fromJson(c.request.param("json_str").toUtf8());
    if (!document.isArray())
        return envelope(QJsonValue::Null, 400, "json_str is not a JSON array");
    // One bad event rejects the whole list. An item that is not an object turns into an empty one
    // here and fails the same test, while an empty list passes with a count of 0.
    for (const QJsonValue &item : document.array()) {
        const QJsonObject feature = item.toObject();
        if (!feature.value("key").isString() || !feature.value("value").isString() || !feature.value("type").isString())
            return envelope(QJsonValue::Null, 400, "Every event needs the texts key, value and type");
    }
    return envelope(QJsonObject{{"count", int(document.array().size())}});
}

HttpResponse SampleApi::webUrl(const Context &c) const
{
    if (!c.request.hasParam("source"))
        return missing("source");
    const QString type = c.request.param("type");
    if (type == "1") {
        const QString who = c.request.param("source") == "9" ? "student-center" : "teacher-center";
        return envelope(QJsonObject{{"url", c.base + "/web/" + who}});
    }
    // The class id is percent-encoded so that characters such as "/" or "?" stay inside the last
    // part of the path. serveWebPage() reads it back from there.
    if (type == "2") {
        const QString classId = c.request.param("class_id");
        if (classId.isEmpty())
            return missing("class_id");
        return envelope(QJsonObject{{"url", c.base + "/web/memo/" + QUrl::toPercentEncoding(classId)}});
    }
    return missing("type");
}

HttpResponse SampleApi::newUpdate(const Context &c) const
{
    const QString source = c.request.param("source");
    if (source.isEmpty())
        return missing("source");
    if (source != "10" && source != "13")
        return envelope(QJsonValue::Null, 404, "No release for this client");
    return envelope(expand(dataObject("version.json"), c));
}

HttpResponse SampleApi::chatPic(const Context &c) const
{
    if (c.request.contentType != "multipart/form-data")
        return envelope(QJsonValue::Null, 400, "Expected a multipart/form-data upload");
    // The first part named chatPic decides the answer, and later ones are not looked at. A
    // malformed multipart body arrives without parts, so it ends in the answer for a missing
    // parameter.
    for (const RecordedPart &part : c.request.parts) {
        if (part.name != "chatPic")
            continue;
        if (part.data.isEmpty())
            return envelope(QJsonValue::Null, 400, "The picture is empty");
        const QByteArray type =
            part.contentType.isEmpty() ? QByteArray("application/octet-stream") : part.contentType.toLatin1();
        // The path returned by the store is put directly behind the base address, so it has to
        // begin with a slash.
        const QString path =
            m_store(part.fileName.isEmpty() ? QStringLiteral("pic.png") : part.fileName, part.data, type);
        return envelope(QJsonObject{{"url", c.base + path}});
    }
    return missing("chatPic");
}

HttpResponse SampleApi::logUpload(const Context &c) const
{
    if (c.request.contentType != "multipart/form-data")
        return envelope(QJsonValue::Null, 400, "Expected a multipart/form-data upload");
    int archives = 0;
    QHash<QString, QByteArray> fields;
    for (const RecordedPart &part : c.request.parts) {
        // Several archives may come in one upload, and each must begin with "PK", as zip files do.
        // One that does not rejects the whole upload.
        if (part.name == "appLog") {
            if (!part.data.startsWith("PK"))
                return envelope(QJsonValue::Null, 400, "appLog " + part.fileName + " is not a zip archive");
            ++archives;
        } else if (part.fileName.isEmpty()) {
            // Parts without a file name are the ordinary form fields. A file under another name
            // than appLog is ignored.
            fields.insert(part.name, part.data);
        }
    }
    if (archives == 0)
        return missing("appLog");
    // These are looked up among the multipart fields, so the same names in the query do not count.
    for (const char *key : {"source", "user_id", "time"}) {
        if (!fields.contains(key))
            return missing(key);
    }
    return envelope(QJsonObject{{"received", archives}});
}

// Makes the same checks in the same order as login(), but for the student account. Success returns
// the student stored under "s3101", whose bookings the two methods below look for.
HttpResponse SampleApi::studentLogin(const Context &c) const
{
    if (!c.request.hasParam("username"))
        return missing("username");
    if (!c.request.hasParam("password"))
        return missing("password");
    if (c.request.param("username") != QLatin1String(studentAccount))
        return envelope(QJsonValue::Null, 404, "No account with this e-mail address");
    if (c.request.param("password") != md5Hex(samplePassword))
        return envelope(QJsonValue::Null, 410, "Wrong password");
    return envelope(expand(dataObject("students.json").value("s3101"), c));
}

HttpResponse SampleApi::studentBookedClass(const Context &c) const
{
    const std::optional<qint64> date = integerParam(c.request, "date");
    if (!date || *date < 0)
        return missing("date");
    // The sample student's lessons on the day that starts at `date`, counted from today.
    const qint64 today = localStartOfToday();
    // Whole days are counted from local midnight: a date 90000 seconds after it gives day 1.
    const qint64 day = (*date - today) / 86400;
    QJsonArray lessons;
    // The date itself has to be compared as well, because the division rounds towards zero: an
    // hour before today would also give day 0.
    if (*date >= today && day < maxDays) {
        // The day starts are counted from today and not from the last timetable request, and slots
        // of other students are left out.
        for (const Slot &slot : slotsOfDay(int(day), today + day * 86400)) {
            if (slot.students.contains("s3101"))
                lessons.append(lessonRecord(slot, c));
        }
    }
    return envelope(lessons);
}

HttpResponse SampleApi::studentBookedDays(const Context &c) const
{
    const std::optional<qint64> days = integerParam(c.request, "days");
    if (!days || *days < 1 || *days > maxDays)
        return missing("days");
    const qint64 today = localStartOfToday();
    QJsonArray list;
    // Days without a booking are listed with a count of 0, so the answer has one entry for each
    // day asked for.
    for (int day = 0; day < *days; ++day) {
        int count = 0;
        for (const Slot &slot : slotsOfDay(day, today + qint64(day) * 86400))
            count += slot.students.contains("s3101") ? 1 : 0;
        list.append(QJsonObject{{"date_time", today + qint64(day) * 86400}, {"class_num", count}});
    }
    return envelope(list);
}

// --- pages and files -------------------------------------------------------------------------

std::optional<HttpResponse> SampleApi::serveWebPage(const RecordedRequest &request, const QString &baseUrl) const
{
    // The method is not checked here, so a POST to one of these paths gets the page too. An
    // unknown page gives nullopt and is left to serveDataFile().
    if (request.path == "/")
        return html("PemVo sample service",
                    "<p>The local sample service of the tutoring API. Sign in as <b>teacher@example.com</b>.</p>");
    if (!request.path.startsWith("/web/"))
        return std::nullopt;
    const QString page = request.path.mid(5);
    if (page == "teacher-center")
        return html("Teacher centre", "<p>Emma Wilson: 6 lessons today, 4 tomorrow.</p>"
                                      "<p>Lesson reports and pay slips appear here.</p>");
    if (page == "student-center")
        return html("Student centre", "<p>Lily Chen: 2 lessons booked this week.</p>");
    if (page == "download")
        return html("Download PemVo Teacher", "<p>Version 1.2.0 for Linux.</p>");
    // Both prefixes are five characters long, so the same cut leaves the lesson id for either
    // page.
    if (page.startsWith("memo/") || page.startsWith("plan/")) {
        const std::optional<Slot> slot = slotById(page.mid(5));
        if (!slot)
            return html("No such lesson", "<p>This lesson does not exist.</p>");
        // An open slot has no material, so the lookup finds nothing and the title falls back to
        // "Open slot". The placeholders are not filled, since only the name is read.
        const QJsonObject material = dataObject("materials.json").value(slot->material).toObject();
        const QString title = material.value("ename").toString(QStringLiteral("Open slot"));
        if (page.startsWith("memo/"))
            return html("Lesson memo: " + title, "<p>Lesson " + slot->id.toHtmlEscaped()
                                                     + ". Write what the student learnt, "
                                                       "what to review and the homework.</p>");
        // The link is escaped as a whole because it goes into an HTML attribute, and html() does
        // not escape the body.
        return html("Teaching plan: " + title,
                    "<p><a href=\"" + (baseUrl + "/files/courseware/" + slot->material + "/").toHtmlEscaped()
                        + "\">Courseware folder</a></p><ol><li>Warm-up</li><li>Presentation</li>"
                          "<li>Practice</li><li>Review</li></ol>");
    }
    return std::nullopt;
}

std::optional<HttpResponse> SampleApi::serveDataFile(const RecordedRequest &request) const
{
    // Both prefixes lead to the same folder, so the "file" and "backup" placeholders give two
    // addresses for one file.
    QString relative;
    if (request.path.startsWith("/files/"))
        relative = request.path.mid(7);
    else if (request.path.startsWith("/backup/files/"))
        relative = request.path.mid(14);
    else
        return std::nullopt;
    // Unlike the API endpoints, this sets the real HTTP status, since clients fetch these paths as
    // plain files.
    if (request.method != "GET" && request.method != "HEAD")
        return plain(405, "Method Not Allowed");
    // The canonical forms have ".." and symbolic links resolved, and they are empty for something
    // that does not exist. The comparison below includes the slash after the root, so a
    // neighbouring folder such as "files-old" does not pass as being inside "files".
    const QString root = QDir(m_dataDir + "/files").canonicalPath();
    const QFileInfo info(root + '/' + relative);
    const QString canonical = info.canonicalFilePath();
    // Only regular files inside the files folder: no "..", no symbolic link leading out.
    if (root.isEmpty() || canonical.isEmpty() || !canonical.startsWith(root + '/') || !info.isFile())
        return plain(404, "Not Found");
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return plain(404, "Not Found");
    HttpResponse response;
    // The whole file is read into memory, so the connection knows its length before it writes the
    // head and can split it into chunks.
    response.body = file.readAll();
    response.contentType = QMimeDatabase().mimeTypeForFile(canonical).name().toLatin1();
    return response;
}
