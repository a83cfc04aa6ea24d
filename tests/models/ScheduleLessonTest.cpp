// The lesson record: its mapping, key precedences, kind, state tests and download list.
#include "ModelFixtures.h"
#include "ResourceRoot.h"

#include "models/ScheduleLesson.h"

#include <gtest/gtest.h>

#include <QSet>

using modelfixtures::object;
using modelfixtures::value;

namespace {

// A filled optional even for "", so expectations can tell text that was sent empty from text that
// was not usable.
std::optional<QString> text(const char *s)
{
    return QString::fromUtf8(s);
}
constexpr std::nullopt_t none = std::nullopt;

// Builds the record from the "data" part of a recorded answer, the same level the sign-in tests
// hand to their records.
ScheduleLesson lessonFrom(const char *file)
{
    return ScheduleLesson(modelfixtures::data(QString::fromLatin1(file)));
}

} // namespace

// Maps a complete lesson answer, including the nested teacher, students, material, memos and
// resources. Where two keys could supply the same field, the expectations show which one was
// taken.
TEST(ScheduleLessonRecord, FullAnswer)
{
    const QString files = "http://127.0.0.1:8088/files/courseware/";
    const ScheduleLesson l = lessonFrom("get_class_info.json");
    EXPECT_EQ(l.id, text("50002"));
    EXPECT_EQ(l.roomId, text("950002"));
    EXPECT_EQ(l.begin_time, text("1797213600"));
    EXPECT_EQ(l.class_time, text("25"));
    EXPECT_EQ(l.status, 1);
    EXPECT_EQ(l.use_tool, 1);
    EXPECT_EQ(l.free_try, LessonType::regular);
    ASSERT_TRUE(l.teacher);
    EXPECT_EQ(l.teacher->tid, text("80231"));
    EXPECT_EQ(l.teacher->id, text("80231"));
    EXPECT_EQ(l.teacher->nickname, text("Emma Wilson"));
    EXPECT_EQ(l.teacher->agorainfo->expired_time, text("1797218700"));
    // This assertion and the size check after it are fatal, because at(0) on a missing or empty
    // list would be invalid.
    ASSERT_TRUE(l.students);
    ASSERT_EQ(l.students->size(), 1) << "\"student\" wins over \"students\"";
    EXPECT_EQ(l.students->at(0).sid, text("stu_3102"));
    ASSERT_TRUE(l.materials);
    EXPECT_EQ(l.materials->mid, text("m2102")) << "\"material\" wins over \"materials\"";
    EXPECT_EQ(l.materials->ename, text("Long Vowel Sounds"));
    ASSERT_TRUE(l.materials->tch_mainurlResource);
    EXPECT_EQ(l.materials->tch_mainurlResource->path(), files + "m2102/long-vowel-sounds-teacher.pdf");
    ASSERT_TRUE(l.memo);
    ASSERT_EQ(l.memo->size(), 2);
    EXPECT_EQ(l.memo->at(1).memo, text("Homework: read the long A words aloud twice."));
    EXPECT_EQ(l.memo->at(1).sid, text("3102"));
    ASSERT_TRUE(l.class_texts);
    EXPECT_EQ(l.class_texts->fluency, text("4"));
    EXPECT_EQ(l.cls_type, text("1"));
    EXPECT_EQ(l.type, text("1"));
    EXPECT_EQ(l.cls_max_num, text("1"));
    EXPECT_EQ(l.cls_app_num, text("1"));
    EXPECT_EQ(l.tch_plan_url, text("http://127.0.0.1:8088/web/plan/50002"));
    EXPECT_EQ(l.class_key, text("class-key-50002"));
    EXPECT_EQ(l.media_key, text("media-key-50002-1797213600"));
    // The lesson keeps its expiry as an integer, unlike the teacher's credential above, which
    // keeps it as text.
    EXPECT_EQ(l.expired_time, 1797218700);
    EXPECT_EQ(l.classId, text("50002"));
    // pdf, teaching plan, audio, video followed by its sound track; the unknown kind 5 is skipped.
    ASSERT_TRUE(l.resources);
    ASSERT_EQ(l.resources->size(), 5);
    EXPECT_TRUE(l.resources->at(0).as<LessonPdf>());
    EXPECT_TRUE(l.resources->at(1).as<LessonPdf>());
    EXPECT_TRUE(l.resources->at(2).as<LessonAudio>());
    // The audio entry has its own id; a sound track derived from a video would have none.
    EXPECT_EQ(l.resources->at(2)->id(), text("v210201"));
    EXPECT_TRUE(l.resources->at(3).as<LessonVideo>());
    EXPECT_TRUE(l.resources->at(4).as<LessonAudio>());
    EXPECT_EQ(l.resources->at(4)->path(), files + "m2102/mouth-shapes-voice.mp3");
}

// Covers an answer with missing keys and values of the wrong kind. Such a field becomes none, and
// where a second key exists that one is tried.
TEST(ScheduleLessonRecord, SparseAnswer)
{
    const ScheduleLesson l = lessonFrom("get_class_info_sparse.json");
    EXPECT_EQ(l.id, text("50104"));
    EXPECT_EQ(l.classId, text("50104"));
    EXPECT_EQ(l.begin_time, text("1797334200"));
    EXPECT_EQ(l.class_time, none);
    EXPECT_EQ(l.status, none) << "\"finished\" is no number";
    EXPECT_EQ(l.free_try, none) << "7 is no lesson kind";
    EXPECT_FALSE(l.teacher) << "a text is no teacher object";
    ASSERT_TRUE(l.students) << "\"student\" is no list, so \"students\" decides";
    ASSERT_EQ(l.students->size(), 2);
    EXPECT_EQ(l.students->at(1).sid, text("stu_3104"));
    ASSERT_TRUE(l.materials) << "\"material\" is a list, so \"materials\" decides";
    EXPECT_EQ(l.materials->ename, text("At the Airport"));
    EXPECT_FALSE(l.memo);
    EXPECT_FALSE(l.class_texts);
    EXPECT_EQ(l.class_key, text("class-key-50104"));
    EXPECT_EQ(l.media_key, none) << "the top level is never searched for the media key";
    EXPECT_EQ(l.expired_time, none);
    EXPECT_FALSE(l.roomId || l.use_tool || l.cls_type || l.type || l.cls_max_num || l.cls_app_num || l.tch_plan_url);
    // The video and its sound track, the PDF with the empty path; the untyped entry is skipped.
    ASSERT_TRUE(l.resources);
    ASSERT_EQ(l.resources->size(), 3);
    // Index 1 is the sound track of a video without 'voice', so its path is none; index 2 is a PDF
    // whose path was sent as empty text. Neither has anything to fetch, but the record keeps the
    // two apart.
    EXPECT_EQ(l.resources->at(1)->path(), none);
    EXPECT_EQ(l.resources->at(2)->path(), text(""));
}

// Null, a list, plain text and an empty object must all give the same empty lesson, so that
// callers can build one from any answer.
TEST(ScheduleLessonRecord, EmptyRecord)
{
    for (const QJsonValue &json : {QJsonValue(), value("null"), value("[]"), value("'lesson'"), value("{}")}) {
        const ScheduleLesson l(json);
        EXPECT_FALSE(l.id || l.roomId || l.begin_time || l.class_time || l.status || l.use_tool || l.free_try
                     || l.teacher || l.students || l.materials || l.memo || l.class_texts || l.cls_type || l.type
                     || l.cls_max_num || l.cls_app_num || l.tch_plan_url || l.class_key || l.media_key || l.expired_time
                     || l.resources || l.classId);
        // The derived answers for an empty lesson follow from its missing parts: no start means
        // finished, no resources means nothing left to download, and resourcePaths() is none
        // rather than an empty list.
        EXPECT_TRUE(l.isFinished());
        EXPECT_TRUE(l.isResourcesDownloaded());
        EXPECT_FALSE(l.resourcePaths());
    }
}

// The id falls back to 'class_id', but classId is read from 'class_id' only and never from 'id'.
TEST(ScheduleLessonRecord, IdPrecedence)
{
    struct Case
    {
        const char *json;
        std::optional<QString> id;
        std::optional<QString> classId;
    };
    // The fallback applies when 'id' gives no text: null, a list and an object all pass the turn
    // to 'class_id'. Empty text does not, so `{'id': '', 'class_id': 'C1'}` has the id "" and the
    // classId "C1". Numbers and booleans count as text: 12345 gives "12345", true gives "1" and
    // false gives "0".
    const Case cases[] = {
        {"{'id': 'L1', 'class_id': 'C1'}", text("L1"), text("C1")},
        {"{'class_id': 'C1'}", text("C1"), text("C1")},
        {"{'id': null, 'class_id': 'C1'}", text("C1"), text("C1")},
        {"{'id': ['L1'], 'class_id': 'C1'}", text("C1"), text("C1")},
        {"{'id': {'v': 1}, 'class_id': 561207}", text("561207"), text("561207")},
        {"{'id': '', 'class_id': 'C1'}", text(""), text("C1")},
        {"{'id': 12345}", text("12345"), none},
        {"{'id': true, 'class_id': false}", text("1"), text("0")},
        {"{}", none, none},
    };
    for (const Case &c : cases) {
        const ScheduleLesson l(object(c.json));
        EXPECT_EQ(l.id, c.id) << c.json;
        EXPECT_EQ(l.classId, c.classId) << c.json;
    }
}

// The 'student' list is preferred over 'students', but only when it is usable as a whole.
TEST(ScheduleLessonRecord, StudentsPrecedence)
{
    struct Case
    {
        const char *json;
        // None means that neither key held a usable list; an empty QStringList means that a list
        // was there without entries.
        std::optional<QStringList> sids;
    };
    // An empty 'student' list still wins, leaving the lesson with no students although 'students'
    // names b. A single object or null is no list, so 'students' decides. In the fourth row the 3
    // spoils the whole 'student' list: a and x are dropped and only b remains, without any merging
    // of the two keys.
    const Case cases[] = {
        {"{'student': [], 'students': [{'sid': 'b'}]}", QStringList()},
        {"{'student': [{'sid': 'a'}], 'students': [{'sid': 'b'}]}", QStringList{"a"}},
        {"{'student': {'sid': 'a'}, 'students': [{'sid': 'b'}, {'sid': 'c'}]}", QStringList{"b", "c"}},
        {"{'student': [{'sid': 'a'}, {'sid': 'x'}, 3], 'students': [{'sid': 'b'}]}", QStringList{"b"}},
        {"{'student': null, 'students': []}", QStringList()},
        {"{'students': [{'sid': 'b'}, 'c']}", none},
        {"{}", none},
    };
    for (const Case &c : cases) {
        const ScheduleLesson l(object(c.json));
        // Presence is compared first and fatally, which makes the dereferences below valid for
        // each row that gets that far.
        ASSERT_EQ(l.students.has_value(), c.sids.has_value()) << c.json;
        if (!c.sids)
            continue;
        QStringList sids;
        // A student without a sid would show up as "?", so a lost sid cannot pass for a shorter
        // list.
        for (const Student &s : *l.students)
            sids << s.sid.value_or("?");
        EXPECT_EQ(sids, *c.sids) << c.json;
    }
}

// Any object under 'material' wins, even an empty one; anything else hands over to 'materials'.
TEST(ScheduleLessonRecord, MaterialPrecedence)
{
    struct Case
    {
        const char *json;
        bool present;
        std::optional<QString> mid;
    };
    // In the first row the empty 'material' hides mid 2, so the lesson has a material without a
    // mid. A list is not unpacked: `[{'mid': '1'}]` counts as unusable, and the same list form
    // under 'materials' leaves the lesson without material.
    const Case cases[] = {
        {"{'material': {}, 'materials': {'mid': '2'}}", true, none},
        {"{'material': {'mid': '1'}, 'materials': {'mid': '2'}}", true, text("1")},
        {"{'material': [{'mid': '1'}], 'materials': {'mid': '2'}}", true, text("2")},
        {"{'material': 'unit 5', 'materials': {'mid': '2'}}", true, text("2")},
        {"{'materials': [{'mid': '2'}]}", false, none},
        {"{'material': null}", false, none},
        {"{}", false, none},
    };
    for (const Case &c : cases) {
        const ScheduleLesson l(object(c.json));
        EXPECT_EQ(l.materials.has_value(), c.present) << c.json;
        if (l.materials) {
            EXPECT_EQ(l.materials->mid, c.mid) << c.json;
        }
    }
}

// Checks which JSON kinds create a nested record and that the three media values come from the
// lesson's own 'agorainfo' object.
TEST(ScheduleLessonRecord, NestedRecordsAndMediaKeys)
{
    struct Case
    {
        const char *json;
        bool teacher, memo, texts;
        std::optional<QString> classKey, mediaKey;
        std::optional<qint64> expired;
    };
    // A teacher or class_texts needs an object and a memo list needs an array; empty ones count as
    // present. One entry that is not an object, as in `[{}, 2]`, voids the memo list. Inside
    // 'agorainfo' a numeric key becomes text and the expiry is parsed to an integer, with 1e300
    // out of range. The same names at the top level have no effect.
    const Case cases[] = {
        {"{'teacher': {}, 'other_cls_memo': [], 'class_texts': {}}", true, true, true, none, none, none},
        {"{'teacher': 'Emily', 'other_cls_memo': {'memo': 'x'}, 'class_texts': ['x']}", false, false, false, none, none,
         none},
        {"{'teacher': [{}], 'other_cls_memo': null, 'class_texts': 'x'}", false, false, false, none, none, none},
        {"{'teacher': true, 'other_cls_memo': [{}, 2]}", false, false, false, none, none, none},
        {"{'agorainfo': {'class_key': 'k'}}", false, false, false, text("k"), none, none},
        {"{'agorainfo': {'class_key': 1, 'media_key': 'm', 'expired_time': '1797253200'}}", false, false, false,
         text("1"), text("m"), 1797253200},
        {"{'agorainfo': {'expired_time': 1e300}}", false, false, false, none, none, none},
        {"{'class_key': 'k', 'media_key': 'm', 'expired_time': 5}", false, false, false, none, none, none},
        {"{'agorainfo': ['k']}", false, false, false, none, none, none},
        {"{'agorainfo': 'k'}", false, false, false, none, none, none},
    };
    for (const Case &c : cases) {
        const ScheduleLesson l(object(c.json));
        EXPECT_EQ(l.teacher.has_value(), c.teacher) << c.json;
        EXPECT_EQ(l.memo.has_value(), c.memo) << c.json;
        EXPECT_EQ(l.class_texts.has_value(), c.texts) << c.json;
        EXPECT_EQ(l.class_key, c.classKey) << c.json;
        EXPECT_EQ(l.media_key, c.mediaKey) << c.json;
        EXPECT_EQ(l.expired_time, c.expired) << c.json;
    }
    const ScheduleLesson l(object("{'teacher': {}}"));
    ASSERT_TRUE(l.teacher->agorainfo) << "an empty teacher object still gets its credential";
}

// Covers the fields that hold an integer, a lesson kind, or text made from a number.
TEST(ScheduleLessonRecord, NumbersAndKinds)
{
    struct Case
    {
        const char *json;
        std::optional<QString> roomId;
        std::optional<qint64> status;
        std::optional<LessonType> kind;
        std::optional<QString> maxNum;
    };
    // Numeric text is accepted for integers and kinds: '3' gives status 3 and '2' gives
    // experience. A status may be any integer, so -2 is kept, but a kind must be one of 0 to 3.
    // Fractions are cut towards zero, which turns 2.9 into experience. Text is not touched: '1.5'
    // stays "1.5", while the number -2.5 becomes "-2".
    const Case cases[] = {
        {"{'room_id': 88, 'status': '3', 'free_try': 0, 'cls_max_num': 2}", text("88"), 3, LessonType::regular,
         text("2")},
        {"{'room_id': '088', 'status': 'done', 'free_try': 1}", text("088"), none, LessonType::testing, none},
        {"{'status': -2, 'free_try': '2'}", none, -2, LessonType::experience, none},
        {"{'free_try': 3, 'cls_max_num': '1.5'}", none, none, LessonType::open, text("1.5")},
        {"{'free_try': 4}", none, none, none, none},
        {"{'free_try': -1}", none, none, none, none},
        {"{'free_try': 2.9}", none, none, LessonType::experience, none},
        // A fractional number in a lesson's text field is written without its fraction.
        {"{'room_id': 3.9, 'cls_max_num': -2.5}", text("3"), none, none, text("-2")},
        // Beyond the integer range a number reads as absent.
        {"{'status': 1e19, 'free_try': 18446744073709551619, 'room_id': 1e300}", none, none, none, none},
        {"{'status': '99999999999999999999'}", none, none, none, none},
    };
    for (const Case &c : cases) {
        const ScheduleLesson l(object(c.json));
        EXPECT_EQ(l.roomId, c.roomId) << c.json;
        EXPECT_EQ(l.status, c.status) << c.json;
        EXPECT_EQ(l.free_try, c.kind) << c.json;
        EXPECT_EQ(l.cls_max_num, c.maxNum) << c.json;
    }
    // The start and the length keep their fraction.
    const ScheduleLesson fractional(object("{'begin_time': 1797246000.5, 'class_time': 1.5}"));
    // The half second has to survive, because the end of the lesson is computed from these two
    // texts.
    EXPECT_EQ(fractional.begin_time, text("1797246000.5"));
    EXPECT_EQ(fractional.class_time, text("1.5"));
}

// Checks the kind codes in both directions and the words shown for them.
TEST(LessonTypeKind, RawValuesAndTexts)
{
    const std::pair<qint64, LessonType> kinds[] = {
        {0, LessonType::regular}, {1, LessonType::testing}, {2, LessonType::experience}, {3, LessonType::open}};
    for (const auto &[raw, kind] : kinds) {
        EXPECT_EQ(lessonTypeFromRawValue(raw), kind);
        EXPECT_EQ(rawValue(kind), raw);
    }
    // The smallest 64-bit value is included because a conversion that narrowed it first could end
    // up at 0, a valid kind.
    for (qint64 raw : {qint64(4), qint64(-1), std::numeric_limits<qint64>::min()})
        EXPECT_EQ(lessonTypeFromRawValue(raw), std::nullopt) << raw;
    EXPECT_EQ(displayText(LessonType::regular), "Regular");
    // Testing and experience share one display text but stay different values, so the text cannot
    // be used to recover the kind.
    EXPECT_EQ(displayText(LessonType::testing), "Experience");
    EXPECT_EQ(displayText(LessonType::experience), "Experience");
    EXPECT_EQ(displayText(LessonType::open), "Open");
    EXPECT_NE(LessonType::testing, LessonType::experience);
    const QSet<LessonType> distinct{LessonType::testing, LessonType::experience, LessonType::testing};
    EXPECT_EQ(distinct.size(), 2);
}

// Changes a nested record, an optional, a list and an element inside the resource list of the
// copy. Each sits at a different depth, and none of the changes may reach the original.
TEST(ScheduleLessonRecord, CopiesAreIndependent)
{
    const ScheduleLesson original = lessonFrom("get_class_info.json");
    ScheduleLesson copy = original;
    copy.materials->ename = "Changed";
    copy.class_texts.reset();
    copy.students->clear();
    (*copy.resources)[0]->setPath(text("https://h/other.pdf"));
    EXPECT_EQ(original.materials->ename, text("Long Vowel Sounds"));
    EXPECT_TRUE(original.class_texts);
    EXPECT_EQ(original.students->size(), 1);
    EXPECT_EQ(original.resources->at(0)->path(),
              text("http://127.0.0.1:8088/files/courseware/m2102/long-vowel-sounds.pdf"));
}

// Decides whether a lesson is over at a given instant. A numeric status settles it alone, and 3 is
// the finished one here. Otherwise the lesson is over once the instant lies after begin_time plus
// class_time, where the length is in minutes.
TEST(ScheduleLessonRecord, FinishedWithAnInjectedClock)
{
    // The start used by the rows, in seconds. Each row's instant is written as an offset from it:
    // b + 2700 is 45 minutes later.
    const double b = 1797246000.0;
    struct Case
    {
        const char *json;
        double now; // seconds since 1970
        bool finished;
    };
    // A length of '45' ends at b + 2700: that very instant is still running and one millisecond
    // later is over. '1.5' ends at b + 90, so dropping the fraction would end it at b + 60. '-10'
    // ends at b - 600, so b - 599 is already past. An unreadable length counts as zero, which ends
    // the lesson at its start, while an unreadable start means finished even a day before b.
    const Case cases[] = {
        // A present status decides alone.
        {"{'status': 3, 'begin_time': '1797246000'}", b - 3600, true},
        {"{'status': 2, 'begin_time': '1797246000', 'class_time': '25'}", b + 86400, false},
        {"{'status': 0, 'begin_time': '1797246000'}", b + 86400, false},
        {"{'status': -1, 'begin_time': '1797246000'}", b + 86400, false},
        {"{'status': '3'}", b, true},
        // Without a start, or one that is no number: finished.
        {"{}", b, true},
        {"{'begin_time': ''}", b - 86400, true},
        {"{'begin_time': '1797246000abc'}", b - 86400, true},
        {"{'begin_time': '1797246000,5'}", b - 86400, true},
        {"{'begin_time': ' 1797246000'}", b - 86400, true},
        {"{'begin_time': 'nan'}", b - 86400, true},
        // No usable length: the lesson lasts no time.
        {"{'begin_time': '1797246000'}", b + 10, true},
        {"{'begin_time': '1797246000', 'class_time': ''}", b + 10, true},
        {"{'begin_time': '1797246000', 'class_time': '25min'}", b + 10, true},
        {"{'begin_time': '1797246000'}", b - 10, false},
        // The exact end instant is not yet past.
        {"{'begin_time': '1797246000', 'class_time': '45'}", b + 2700, false},
        {"{'begin_time': '1797246000', 'class_time': '45'}", b + 2700.001, true},
        {"{'begin_time': '1797246000', 'class_time': 45}", b + 2700, false},
        // Fractions count, in the start and in the length.
        {"{'begin_time': '1797246000', 'class_time': '1.5'}", b + 90, false},
        {"{'begin_time': '1797246000', 'class_time': '1.5'}", b + 90.001, true},
        {"{'begin_time': '1797246000', 'class_time': 1.5}", b + 90.001, true},
        {"{'begin_time': '1797246000', 'class_time': 1.5}", b + 89.999, false},
        {"{'begin_time': '1797246000.5', 'class_time': '0'}", b + 0.5, false},
        {"{'begin_time': '1797246000.5', 'class_time': '0'}", b + 0.501, true},
        {"{'begin_time': '1.797246e9', 'class_time': '1'}", b + 61, true},
        // A negative length puts the end before the start.
        {"{'begin_time': '1797246000', 'class_time': '-10'}", b - 599, true},
        // A status that is no number leaves the times to decide.
        {"{'status': 'done', 'begin_time': '1797246000', 'class_time': '25'}", b + 100, false},
    };
    for (const Case &c : cases) {
        // A value such as b + 2700.001 has no exact double, so the product is rounded to the
        // nearest millisecond; plain truncation could lose the one millisecond that decides the
        // row.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(c.now * 1000.0)));
        EXPECT_EQ(ScheduleLesson(object(c.json)).isFinished(now), c.finished)
            << c.json << " at " << qint64(std::llround((c.now - b) * 1000.0)) << " ms after the start";
    }
}

// Stored numbers always use a point, so the result must not follow the user's regional settings.
TEST(ScheduleLessonRecord, FinishedReadsNumbersInTheCLocale)
{
    // A default-constructed QLocale is the current default, kept here to be put back at the end.
    const QLocale previous;
    // German writes the decimal separator as a comma, so a parser following the default locale
    // would treat '1.5' and '1,5' differently from the C locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const ScheduleLesson l(object("{'begin_time': '1797246000', 'class_time': '1.5'}"));
    const QDateTime begin = QDateTime::fromSecsSinceEpoch(1797246000);
    // The length 1.5 gives 90 seconds: still running at exactly 90 and over at 91.
    EXPECT_FALSE(l.isFinished(begin.addSecs(90)));
    EXPECT_TRUE(l.isFinished(begin.addSecs(91)));
    // Here '1,5' must be unreadable and count as no length, so the lesson is over after one
    // second. Read as German it would last until 90 seconds.
    EXPECT_TRUE(
        ScheduleLesson(object("{'begin_time': '1797246000', 'class_time': '1,5'}")).isFinished(begin.addSecs(1)));
    // The default locale is shared by the whole process, so later tests would inherit the German
    // one. The checks above are non-fatal, so a failing one does not skip this line.
    QLocale::setDefault(previous);
}

using LessonFiles = ResourceRootTest;

// Adds the lesson's files one at a time under a temporary root. The lesson counts as downloaded
// only when the last one is there, and each file is looked up as root/mid/file name.
TEST_F(LessonFiles, ResourcesDownloadedOverATemporaryRoot)
{
    const ScheduleLesson l = lessonFrom("get_class_info.json");
    EXPECT_FALSE(l.isResourcesDownloaded());
    touch("m2102/long-vowel-sounds.pdf");
    touch("m2102/long-vowel-sounds-teacher.pdf");
    touch("m2102/long-a-words.mp3");
    EXPECT_FALSE(l.isResourcesDownloaded());
    touch("m2102/mouth-shapes.mp4");
    EXPECT_FALSE(l.isResourcesDownloaded()) << "the sound track is still missing";
    touch("m2102/mouth-shapes-voice.mp3");
    EXPECT_TRUE(l.isResourcesDownloaded());
    // Only existence is tested: a folder of the file's name counts as present.
    ASSERT_TRUE(QFile::remove(root() + "/m2102/mouth-shapes-voice.mp3"));
    EXPECT_FALSE(l.isResourcesDownloaded());
    // The missing sound track is replaced by a directory with the same name, which is enough to
    // satisfy the check.
    ASSERT_TRUE(QDir().mkpath(root() + "/m2102/mouth-shapes-voice.mp3"));
    EXPECT_TRUE(l.isResourcesDownloaded());

    // A lesson with a video that came without a sound track: the track has nothing to fetch.
    const ScheduleLesson noVoice(object("{'resource': [{'type': 3, 'mid': '5', 'path': 'https://h/5/v.mp4'}, {'type': "
                                        "1, 'path': 'https://h/p.pdf'}]}"));
    // Only the PDF is missing after this. The track without a path must not hold the lesson back.
    touch("5/v.mp4");
    EXPECT_FALSE(noVoice.isResourcesDownloaded());
    // The PDF entry has no mid, so its file is expected in the "common" folder.
    touch("common/p.pdf");
    EXPECT_TRUE(noVoice.isResourcesDownloaded());
}

// Checks the list of address and local file pairs together with the downloaded state. No file is
// created, so a lesson with at least one pair is always incomplete here.
TEST_F(LessonFiles, DownloadList)
{
    struct Case
    {
        const char *json;
        // None means the lesson has no usable resource list; an empty list means there was one but
        // nothing in it needs fetching. Both count as downloaded.
        std::optional<QList<ResourcePair>> pairs;
        bool downloaded;
    };
    const QString r = root();
    // Pairs follow the order of the resources, with a video's sound track directly after it. An
    // entry without a path gives no pair, as with the second of the three resources under mid 7.
    // Equal addresses are not merged: a.pdf listed twice gives two pairs with the same local file.
    // The query stays in the local name, so `f.pdf?v=2` is stored under exactly that name.
    const Case cases[] = {
        {"{}", none, true},
        {"{'resource': null}", none, true},
        {"{'resource': {'type': 1, 'path': 'https://h/a.pdf'}}", none, true},
        {"{'resource': []}", QList<ResourcePair>(), true},
        {"{'resource': [{'type': 4, 'path': 'https://h/a.swf'}, {'type': 0}, {}]}", QList<ResourcePair>(), true},
        // Nothing to fetch: no pair, and never reported missing.
        {"{'resource': [{'type': 1, 'path': ''}, {'type': 2}]}", QList<ResourcePair>(), true},
        {"{'resource': [{'type': 1, 'mid': '7', 'path': 'https://h/a.pdf'}, {'type': 2, 'mid': '7'}, {'type': 2, "
         "'mid': '7', 'path': 'https://h/c.mp3'}]}",
         QList<ResourcePair>{{"https://h/a.pdf", r + "/7/a.pdf"}, {"https://h/c.mp3", r + "/7/c.mp3"}}, false},
        {"{'resource': [{'type': 1, 'path': ' '}]}", QList<ResourcePair>{{" ", r + "/common/ "}}, false},
        {"{'resource': [{'type': 1, 'path': 'https://h/a.pdf'}, {'type': 2, 'path': 'https://h/a.pdf'}]}",
         QList<ResourcePair>{{"https://h/a.pdf", r + "/common/a.pdf"}, {"https://h/a.pdf", r + "/common/a.pdf"}},
         false},
        {"{'resource': [{'type': 3, 'mid': '9', 'path': 'https://h/v.mp4', 'voice': 'https://h/v.mp3'}, {'type': 1, "
         "'mid': '9', 'path': 'https://h/f.pdf?v=2'}]}",
         QList<ResourcePair>{{"https://h/v.mp4", r + "/9/v.mp4"},
                             {"https://h/v.mp3", r + "/9/v.mp3"},
                             {"https://h/f.pdf?v=2", r + "/9/f.pdf?v=2"}},
         false},
    };
    for (const Case &c : cases) {
        const ScheduleLesson l(object(c.json));
        EXPECT_EQ(l.resourcePaths(), c.pairs) << c.json;
        EXPECT_EQ(l.isResourcesDownloaded(), c.downloaded) << c.json;
        // Asking twice must give the same list, since building it is not supposed to change the
        // lesson.
        EXPECT_EQ(l.resourcePaths(), l.resourcePaths()) << c.json;
    }
}

// Combines each material id with each path, 99 lessons in all, and requires the local results to
// stay within the root. Dot segments, both kinds of slash and percent-encoded dots are covered.
// SetUp() only names the root folder without creating it, so the last check can show that
// computing paths leaves the disk untouched.
TEST_F(LessonFiles, HostileIdsAndFileNamesStayUnderTheRoot)
{
    const char *mids[] = {"..", ".", "../..", "a/../../b", "..\\..", "/etc", "", "1024/../..", "x\\y"};
    const char *paths[] = {
        "https://h/..",
        "https://h/.",
        "https://h/a/../../..",
        "https://h/%2e%2e/x.pdf",
        "..",
        "/",
        "https://h/x.pdf/..",
        "https://h/..\\..\\evil.pdf",
        "https://h/ok.pdf",
        "https://h/dir/",
        "../../../../etc/passwd",
    };
    for (const char *mid : mids) {
        for (const char *path : paths) {
            QJsonObject entry{{"type", 1}, {"mid", mid}, {"path", path}};
            QJsonObject json{{"resource", QJsonArray{entry}}};
            const ScheduleLesson l(json);
            const auto pairs = l.resourcePaths();
            // The list itself must exist for each combination, because the resource entry is well
            // formed; it may be empty when no local file name can be made.
            ASSERT_TRUE(pairs) << mid << " " << path;
            for (const ResourcePair &pair : *pairs) {
                EXPECT_TRUE(liesUnderRoot(pair.local)) << mid << " " << path << " -> " << pair.local.toStdString();
                // Only the local side is adjusted. The address is passed on unchanged, since it is
                // what gets requested.
                EXPECT_EQ(pair.path, QString::fromUtf8(path));
            }
            const AnyLessonResource &resource = l.resources->at(0);
            // The folder may be the root itself, which liesUnderRoot() rejects because it demands
            // something below it, so equality is tested separately.
            EXPECT_TRUE(resource->localFolder() == root() || liesUnderRoot(resource->localFolder()))
                << mid << " -> " << resource->localFolder().toStdString();
            // An absent local path is acceptable, so the location is checked only when there is
            // one.
            if (const auto local = resource->localPath()) {
                EXPECT_TRUE(liesUnderRoot(*local)) << mid << " " << path;
            }
        }
    }
    // The safe cases of the table still give their pairs.
    const ScheduleLesson safe(object("{'resource': [{'type': 1, 'mid': '', 'path': 'https://h/ok.pdf'}, {'type': 1, "
                                     "'mid': '1024', 'path': 'https://h/dir/'}]}"));
    const QList<ResourcePair> expected{{"https://h/ok.pdf", root() + "/common/ok.pdf"},
                                       {"https://h/dir/", root() + "/1024/dir"}};
    EXPECT_EQ(safe.resourcePaths(), expected);
    // A NUL in a material id or a file name never becomes a path either.
    QJsonObject nul{{"type", 1}, {"mid", QString("a") + QChar(0) + "b"}, {"path", "https://h/x.pdf"}};
    // The id is assembled from parts because a C string literal would end at the NUL. The result
    // is an empty list and not none: the entry is a valid resource, but it gives no pair.
    EXPECT_TRUE(ScheduleLesson(QJsonObject{{"resource", QJsonArray{nul}}}).resourcePaths()->isEmpty());
    // Nothing was created while asking.
    EXPECT_FALSE(QDir(root()).exists());
}
