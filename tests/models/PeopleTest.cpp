// Person records, their kinds and credential, memo and note records, the day summary.
#include "ModelFixtures.h"

#include "models/AgoraInfo.h"
#include "models/LessonMemo.h"
#include "models/LessonText.h"
#include "models/Platform.h"
#include "models/ScheduleDay.h"
#include "models/Student.h"
#include "models/Teacher.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTimeZone>

#include <unordered_set>

using modelfixtures::object;
using modelfixtures::value;

namespace {

// Gives a filled optional even for "", so a table can tell a key that holds empty text, text(""),
// from a key that yields nothing, none. Many rows below depend on that difference.
std::optional<QString> text(const char *s)
{
    return QString::fromUtf8(s);
}
constexpr std::nullopt_t none = std::nullopt;

} // namespace

// Checks the mapping from numeric codes to enum cases in both directions. The codes have gaps,
// such as 11 between 10 and 12, so the mapping cannot be a plain range check followed by a cast.
TEST(ClientKinds, RawValuesRoundTripAndUnknownCodesGiveNoCase)
{
    EXPECT_EQ(clientFromRawValue(9), Client::student4Mac);
    EXPECT_EQ(clientFromRawValue(10), Client::teacher4Mac);
    EXPECT_EQ(clientFromRawValue(12), Client::student4PC);
    EXPECT_EQ(clientFromRawValue(13), Client::teacher4PC);
    // The probes are zero, the gap, the first code above the known ones and the largest quint8.
    // The int() in the message prints a number, because a quint8 would be streamed as a character.
    for (quint8 raw : {0, 11, 14, 255})
        EXPECT_EQ(clientFromRawValue(raw), std::nullopt) << int(raw);
    EXPECT_EQ(videoSDKFromRawValue(1), VideoSDK::tencent);
    EXPECT_EQ(videoSDKFromRawValue(2), VideoSDK::agora);
    for (quint8 raw : {0, 3})
        EXPECT_EQ(videoSDKFromRawValue(raw), std::nullopt) << int(raw);
    // Kinds serve as hash keys.
    const QSet<Client> clients{Client::teacher4Mac, Client::teacher4Mac, Client::student4PC};
    // Three initialisers hold two distinct kinds, so a size of 2 shows that equality and hashing
    // agree on the repeated teacher4Mac.
    EXPECT_EQ(clients.size(), 2);
    const std::unordered_set<VideoSDK> sdks{VideoSDK::agora, VideoSDK::tencent};
    EXPECT_EQ(sdks.count(VideoSDK::agora), 1u);
    const QSet<Platform> platforms{Platform::mac, Platform::pc, Platform::iphone, Platform::ipad, Platform::android};
    EXPECT_EQ(platforms.size(), 5);
    // What the sign-in request sends.
    EXPECT_EQ(rawValue(Client::teacher4Mac), 10);
    EXPECT_EQ(rawValue(VideoSDK::agora), 2);
}

// Runs each row through Teacher and Student, because both records must read these two keys by the
// same rules.
TEST(ClientKinds, SourceAndSdkTypeFromJson)
{
    struct Case
    {
        const char *json;
        std::optional<Client> source;
        std::optional<VideoSDK> sdk;
    };
    // The two codes are judged separately: source 13 is kept although sdk_type 3 names nothing.
    // Numeric text counts as a number, fractions are cut off (10.7 gives 10, 2.2 gives 2) and true
    // reads as 1, hence tencent. Null, words, lists and objects give no kind. The last row lies
    // beyond the signed 64-bit range, its text value being 2^63, and must not wrap into a valid
    // code.
    const Case cases[] = {
        {"{'source': 10, 'sdk_type': 2}", Client::teacher4Mac, VideoSDK::agora},
        {"{'source': '10', 'sdk_type': '1'}", Client::teacher4Mac, VideoSDK::tencent},
        {"{'source': 10.7, 'sdk_type': 2.2}", Client::teacher4Mac, VideoSDK::agora},
        {"{'source': 13, 'sdk_type': 3}", Client::teacher4PC, none},
        {"{'source': 11, 'sdk_type': 0}", none, none},
        {"{'source': null, 'sdk_type': 'agora'}", none, none},
        {"{'source': 'ten', 'sdk_type': [2]}", none, none},
        {"{'source': {}, 'sdk_type': true}", none, VideoSDK::tencent},
        // Outside one byte a code names no kind: 266 is not 10, -254 is not 2.
        {"{'source': 266, 'sdk_type': -254}", none, none},
        {"{'source': 1e300, 'sdk_type': -1e300}", none, none},
        {"{'source': '9223372036854775808', 'sdk_type': 18446744073709551618}", none, none},
    };
    for (const Case &c : cases) {
        const Teacher teacher(object(c.json));
        EXPECT_EQ(teacher.source, c.source) << c.json;
        EXPECT_EQ(teacher.sdk_type, c.sdk) << c.json;
        const Student student(object(c.json));
        EXPECT_EQ(student.source, c.source) << c.json;
        EXPECT_EQ(student.sdk_type, c.sdk) << c.json;
    }
}

// The credential record must accept any JSON value: whatever is not an object simply leaves both
// fields empty instead of failing.
TEST(AgoraInfoRecord, KeysAndKinds)
{
    struct Case
    {
        QJsonValue json;
        std::optional<QString> sigKey;
        std::optional<QString> expiredTime;
    };
    // Numbers turn into plain digits, so 1797246912 must not appear in exponent form. Empty text
    // stays empty text, while null, a list or an object under a key gives none. One unusable key
    // does not spoil the other: a null sig_key still leaves expired_time readable. The last row
    // shows that key names are case sensitive and have no camel-case alias.
    const Case cases[] = {
        {QJsonValue(), none, none},
        {value("null"), none, none},
        {value("{}"), none, none},
        {value("'sig'"), none, none},
        {value("{'sig_key': 'abc:1', 'expired_time': 1797246912}"), text("abc:1"), text("1797246912")},
        {value("{'sig_key': '', 'expired_time': ''}"), text(""), text("")},
        {value("{'sig_key': null, 'expired_time': '1797246912'}"), none, text("1797246912")},
        {value("{'sig_key': ['a'], 'expired_time': 5}"), none, text("5")},
        {value("{'sig_key': {'k': 1}}"), none, none},
        {value("{'Sig_Key': 'x', 'expiredTime': 'y'}"), none, none},
    };
    for (const Case &c : cases) {
        const AgoraInfo info(c.json);
        EXPECT_EQ(info.sig_key, c.sigKey) << c.json.toVariant().toString().toStdString();
        EXPECT_EQ(info.expired_time, c.expiredTime);
    }
}

// Maps the recorded sign-in answer field by field. The qq entry is expected as empty text rather
// than none, so a key sent with nothing in it stays distinguishable from a missing one.
TEST(TeacherRecord, FullSignInAnswer)
{
    const Teacher t(modelfixtures::data("login.json"));
    EXPECT_EQ(t.id, text("80231"));
    EXPECT_EQ(t.skype, text("emma.wilson.teaches"));
    EXPECT_EQ(t.qq, text(""));
    EXPECT_EQ(t.mobile, text("+44 7700 900123"));
    EXPECT_EQ(t.email, text("teacher@example.com"));
    EXPECT_EQ(t.avatar, text("http://127.0.0.1:8088/files/avatars/teacher.png"));
    EXPECT_EQ(t.source, Client::teacher4Mac);
    EXPECT_EQ(t.sdk_type, VideoSDK::agora);
    // A fatal assertion, because the next lines dereference the optional; with EXPECT_TRUE an
    // unset credential would be read anyway.
    ASSERT_TRUE(t.agorainfo);
    EXPECT_EQ(t.agorainfo->sig_key, text("sample-signalling-key-80231"));
    EXPECT_EQ(t.agorainfo->expired_time, text("1797253200"));
    EXPECT_EQ(t.time, 1.25);
    EXPECT_EQ(t.tid, text("80231"));
    EXPECT_EQ(t.txid, text("tch_80231"));
    EXPECT_EQ(t.nickname, text("Emma Wilson"));
    EXPECT_EQ(t.tx_identifier, text("tch_id_80231"));
}

// Covers an answer in which many keys give nothing. Each such field must be none on its own,
// without affecting those that were read.
TEST(TeacherRecord, SparseSignInAnswer)
{
    const Teacher t(modelfixtures::data("login_sparse.json"));
    EXPECT_EQ(t.id, text("80231"));
    EXPECT_EQ(t.avatar, text("http://127.0.0.1:8088/files/avatars/teacher.png"));
    EXPECT_EQ(t.source, Client::teacher4PC);
    EXPECT_EQ(t.sdk_type, none);
    // The credential object exists although neither of its fields has a value, so callers have to
    // test the fields as well as agorainfo itself.
    ASSERT_TRUE(t.agorainfo);
    EXPECT_EQ(t.agorainfo->sig_key, none);
    EXPECT_EQ(t.agorainfo->expired_time, none);
    EXPECT_EQ(t.time, none);
    EXPECT_EQ(t.nickname, text("Emma"));
    EXPECT_EQ(t.email, none) << "keys match exactly, letter case included";
    // Pointers to the members let one loop compare the remaining text fields without copying them.
    for (const auto *field : {&t.skype, &t.qq, &t.mobile, &t.tid, &t.txid, &t.tx_identifier})
        EXPECT_EQ(*field, none);
}

// Separates two kinds of emptiness: without a JSON object the teacher has no credential at all,
// while an empty object produces a credential whose fields are empty.
TEST(TeacherRecord, AbsentAndEmptyDictionaries)
{
    // Braces are needed here: with parentheses, `Teacher absent(QJsonValue())` would declare a
    // function instead of a variable.
    const Teacher absent{QJsonValue()};
    EXPECT_FALSE(absent.agorainfo);
    EXPECT_FALSE(absent.id);
    const Teacher notAnObject(value("[1, 2]"));
    EXPECT_FALSE(notAnObject.agorainfo);
    const Teacher empty(value("{}"));
    ASSERT_TRUE(empty.agorainfo);
    EXPECT_FALSE(empty.agorainfo->sig_key);
    EXPECT_FALSE(empty.id || empty.avatar || empty.source || empty.time || empty.nickname);
}

// Pins down when pic stands in for avatar. The choice depends on whether avatar yields text, not
// on whether that text is useful.
TEST(PersonRecords, AvatarFallsBackToPicOnlyWithoutAnAvatarText)
{
    struct Case
    {
        const char *json;
        std::optional<QString> avatar;
        std::optional<QString> studentPic;
    };
    // With `{'avatar': '', 'pic': 'p.jpg'}` the avatar stays "" because empty text is still text;
    // null or a list under avatar lets p.jpg through. The student's own pic is read independently,
    // so it holds p.jpg in that row too, and it is never filled from avatar in the other
    // direction.
    const Case cases[] = {
        {"{'pic': 'p.jpg'}", text("p.jpg"), text("p.jpg")},
        {"{'avatar': null, 'pic': 'p.jpg'}", text("p.jpg"), text("p.jpg")},
        {"{'avatar': ['a.jpg'], 'pic': 'p.jpg'}", text("p.jpg"), text("p.jpg")},
        {"{'avatar': '', 'pic': 'p.jpg'}", text(""), text("p.jpg")},
        {"{'avatar': 'a.jpg', 'pic': 'p.jpg'}", text("a.jpg"), text("p.jpg")},
        {"{'avatar': 'a.jpg'}", text("a.jpg"), none},
        {"{}", none, none},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Teacher(object(c.json)).avatar, c.avatar) << c.json;
        const Student s(object(c.json));
        EXPECT_EQ(s.avatar, c.avatar) << c.json;
        EXPECT_EQ(s.pic, c.studentPic) << c.json;
    }
}

// An id is kept as text and a time becomes a double, so the same kind of JSON value can end up
// differently under the two keys.
TEST(PersonRecords, IdsAndTimes)
{
    struct Case
    {
        const char *json;
        std::optional<QString> id;
        std::optional<double> time;
    };
    // The id '042' keeps its leading zero, whereas the number 42 becomes "42"; comparing ids as
    // numbers would merge them. For time, numeric text is parsed ('1797160512' gives 1797160512.0)
    // and true gives 1.0, but a word or a list gives none rather than 0.
    const Case cases[] = {
        {"{'id': 42, 'time': 1.5}", text("42"), 1.5},
        {"{'id': '042', 'time': '1797160512'}", text("042"), 1797160512.0},
        {"{'id': -7, 'time': true}", text("-7"), 1.0},
        {"{'id': null, 'time': 'later'}", none, none},
        {"{'id': {}, 'time': [1]}", none, none},
        // Numbers in text are read in the C locale: a comma is no decimal separator.
        {"{'time': '1,5'}", none, none},
    };
    for (const Case &c : cases) {
        const Teacher t(object(c.json));
        EXPECT_EQ(t.id, c.id) << c.json;
        EXPECT_EQ(t.time, c.time) << c.json;
        const Student s(object(c.json));
        EXPECT_EQ(s.id, c.id) << c.json;
        EXPECT_EQ(s.time, c.time) << c.json;
    }
}

// Reads the first entry of the lesson's "student" list and checks the person fields shared with
// Teacher, then the learner fields, which are kept as text even where they look numeric, such as
// age "12".
TEST(StudentRecord, FullLessonStudent)
{
    const QJsonObject lesson = modelfixtures::data("get_class_info.json").toObject();
    const Student s(lesson.value("student").toArray().at(0));
    EXPECT_EQ(s.id, text("3102"));
    EXPECT_EQ(s.skype, text("tom.wang.2014"));
    EXPECT_EQ(s.qq, text("1093847562"));
    EXPECT_EQ(s.mobile, text("13812345678"));
    EXPECT_EQ(s.email, text("tom.wang.family@example.com"));
    EXPECT_EQ(s.avatar, text("http://127.0.0.1:8088/files/avatars/student-tom.png"));
    EXPECT_EQ(s.source, Client::student4PC);
    EXPECT_EQ(s.sdk_type, VideoSDK::agora);
    ASSERT_TRUE(s.agorainfo);
    EXPECT_EQ(s.agorainfo->sig_key, text("sample-signalling-key-stu_3102"));
    EXPECT_EQ(s.agorainfo->expired_time, text("1797253200"));
    EXPECT_EQ(s.time, 73.0);
    EXPECT_EQ(s.gender, text("1"));
    EXPECT_EQ(s.level, text("5"));
    EXPECT_EQ(s.age_duration, text("11-14"));
    EXPECT_EQ(s.level_en, text("Pre-intermediate"));
    EXPECT_EQ(s.introduction, text("Plays football and video games; wants to travel to London."));
    EXPECT_EQ(s.correction, text("Correct every mistake straight away"));
    EXPECT_EQ(s.teaching_material, text("Phonics 2, Everyday English 3"));
    EXPECT_EQ(s.speaking_pace, text("Normal"));
    EXPECT_EQ(s.speaking_time, text("Balanced"));
    EXPECT_EQ(s.personal_requirement, text("Preparing for a school speaking test."));
    EXPECT_EQ(s.notes, text("Mixes up 'he' and 'she'."));
    EXPECT_EQ(s.occupation, text("Pupil"));
    EXPECT_EQ(s.tags, text("Football, Games, Travel"));
    EXPECT_EQ(s.sid, text("stu_3102"));
    EXPECT_EQ(s.nickname, text("Tom Wang"));
    EXPECT_EQ(s.like_num, text("210"));
    EXPECT_EQ(s.pic, text("http://127.0.0.1:8088/files/avatars/student-tom-small.png"));
    EXPECT_EQ(s.age, text("12"));
    EXPECT_EQ(s.grd_level, text("Grade 6"));
    EXPECT_EQ(s.txid, text("tx_stu_3102"));
    // The word is derived from the gender code checked above: "1" gives boy.
    EXPECT_EQ(s.genderWord(), "boy");
}

// Uses two incomplete students from the "students" list: the first has no picture, the second gets
// its avatar from pic.
TEST(StudentRecord, SparseLessonStudents)
{
    const QJsonObject lesson = modelfixtures::data("get_class_info_sparse.json").toObject();
    const QJsonArray students = lesson.value("students").toArray();
    const Student first(students.at(0));
    EXPECT_EQ(first.sid, text("stu_3101"));
    EXPECT_EQ(first.nickname, text("Lily Chen"));
    EXPECT_EQ(first.tags, none) << "a list under \"tags\" is no text";
    EXPECT_EQ(first.genderText(), QStringLiteral("女"));
    EXPECT_EQ(first.id, none);
    EXPECT_EQ(first.avatar, none);
    ASSERT_TRUE(first.agorainfo);
    EXPECT_FALSE(first.agorainfo->sig_key);
    const Student second(students.at(1));
    // Two unset optionals would also compare equal, so the next line checks the actual address as
    // well.
    EXPECT_EQ(second.avatar, second.pic);
    EXPECT_EQ(second.avatar, text("http://127.0.0.1:8088/files/avatars/student-leo.png"));
    EXPECT_EQ(second.gender, none);
    // An unknown gender still needs some picture, and the boy's one is the default.
    EXPECT_EQ(second.avatarPlaceholder(), "lesson_student_boy");
}

// Checks the three texts derived from one gender value: an English word, a picture name and a
// Chinese label. They handle an unknown gender differently: the word is empty, the picture is the
// boy's and the label says unknown.
TEST(StudentRecord, GenderTexts)
{
    struct Case
    {
        QJsonValue gender;
        const char *word;
        const char *placeholder;
        const char *chinese;
    };
    // The code may be a number or text that is an integer from end to end. "+1" and "01" therefore
    // read as 1, while "1.0", " 1" and "" do not. "-2" is a valid integer but no known gender, and
    // the twenty nines overflow; both must land on the unknown texts instead of being clipped or
    // wrapped into 1 or 2.
    const Case cases[] = {
        {2, "girl", "lesson_student_girl", "女"},
        {"2", "girl", "lesson_student_girl", "女"},
        {1, "boy", "lesson_student_boy", "男"},
        {"+1", "boy", "lesson_student_boy", "男"},
        {"01", "boy", "lesson_student_boy", "男"},
        {3, "", "lesson_student_boy", "未知"},
        {"1.0", "", "lesson_student_boy", "未知"},
        {" 1", "", "lesson_student_boy", "未知"},
        {"", "", "lesson_student_boy", "未知"},
        {"-2", "", "lesson_student_boy", "未知"},
        {"99999999999999999999", "", "lesson_student_boy", "未知"},
        {QJsonValue(), "", "lesson_student_boy", "未知"},
    };
    for (const Case &c : cases) {
        QJsonObject json;
        if (!c.gender.isUndefined())
            json.insert("gender", c.gender);
        const Student s(json);
        const std::string label = c.gender.toVariant().toString().toStdString();
        EXPECT_EQ(s.genderWord(), QString::fromUtf8(c.word)) << label;
        EXPECT_EQ(s.avatarPlaceholder(), QString::fromUtf8(c.placeholder)) << label;
        EXPECT_EQ(s.genderText(), QString::fromUtf8(c.chinese)) << label;
    }
}

// Memos are read from the "other_cls_memo" list of the lesson answer, then from small hand-written
// objects for the odd cases.
TEST(LessonMemoRecord, KeysAndKinds)
{
    const QJsonArray memos = modelfixtures::data("get_class_info.json").toObject().value("other_cls_memo").toArray();
    const LessonMemo first(memos.at(0));
    EXPECT_EQ(first.sid, text("stu_3102"));
    EXPECT_EQ(first.nickname, text("Tom Wang"));
    EXPECT_EQ(first.memo, text("Good progress on magic-e words; review 'bike' and 'kite'."));
    // The second memo carries the id without the "stu_" prefix seen in the first. Ids are stored
    // as they arrive, so code matching memos to students has to expect both forms.
    EXPECT_EQ(LessonMemo(memos.at(1)).sid, text("3102"));

    // A numeric sid becomes "5", while a list under memo gives none and leaves the other two
    // fields intact.
    const LessonMemo odd(object("{'sid': 5, 'nickname': 'Ann', 'memo': ['x']}"));
    EXPECT_EQ(odd.sid, text("5"));
    EXPECT_EQ(odd.nickname, text("Ann"));
    EXPECT_EQ(odd.memo, none);
    // Null, an empty object and plain text must all produce the same empty record.
    for (const QJsonValue &empty : {QJsonValue(), value("{}"), value("'memo'")}) {
        const LessonMemo m(empty);
        EXPECT_FALSE(m.sid || m.nickname || m.memo);
    }
}

// Checks the lesson's text fields on a full record first, then on one where a list gives none,
// empty text is kept and unmentioned keys stay unset.
TEST(LessonTextRecord, KeysAndKinds)
{
    const LessonText full(modelfixtures::data("get_class_info.json").toObject().value("class_texts"));
    EXPECT_EQ(full.memo_words, text("menu, starter, dessert, bill"));
    EXPECT_EQ(full.memo_phrases, text("I would like ...; Could I have ...?"));
    EXPECT_EQ(full.listening, text("Understood the dialogue after two plays."));
    EXPECT_EQ(full.grammar, text("Uses 'would like' correctly most of the time."));
    EXPECT_EQ(full.vocabulary, text("12 new words, 9 remembered."));
    EXPECT_EQ(full.pronounce, text("Work on the 'th' in 'thank you'."));
    EXPECT_EQ(full.fluency, text("4"));

    const LessonText sparse(object("{'memo_words': ['a', 'b'], 'memo_phrases': 'p', 'listening': ''}"));
    EXPECT_EQ(sparse.memo_words, none);
    EXPECT_EQ(sparse.memo_phrases, text("p"));
    EXPECT_EQ(sparse.listening, text(""));
    EXPECT_FALSE(sparse.grammar || sparse.vocabulary || sparse.pronounce || sparse.fluency);
    const LessonText absent{QJsonValue()};
    EXPECT_FALSE(absent.memo_words || absent.fluency);
}

// Checks how a day is stored and whether it counts as today. The clock is passed in, so the
// outcome does not depend on when the test runs.
TEST(ScheduleDayRecord, KeysAndToday)
{
    // 2026-12-14 12:00 local time; the table's days are relative to it.
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
    // Noon leaves twelve hours to either midnight, so going back 86400 seconds lands on the
    // previous date even if a clock change shifts the hour.
    const qint64 noon = now.toSecsSinceEpoch();
    struct Case
    {
        QJsonValue dateTime;
        QJsonValue classNum;
        std::optional<QString> storedDate;
        std::optional<qint64> storedNum;
        bool today;
    };
    const QString noonText = QString::number(noon);
    const QString yesterdayText = QString::number(noon - 86400);
    // The date is kept as text exactly as sent, even when it is useless as a time: "tomorrow" is
    // stored but is not today. A fraction such as ".5" stays in the text and still falls on the
    // same day. "1e300" is a number but no usable date, so the answer is false. The class count is
    // an integer or none: "3" gives 3, -1 is kept, and 1e300 is out of range.
    const Case cases[] = {
        {double(noon), 3, noonText, 3, true},
        {noonText, "3", noonText, 3, true},
        {QString::number(noon) + ".5", 0, noonText + ".5", 0, true},
        {yesterdayText, -1, yesterdayText, -1, false},
        {"tomorrow", "three", text("tomorrow"), none, false},
        {"", 1e300, text(""), none, false},
        {"1e300", QJsonValue(), text("1e300"), none, false},
        {QJsonValue(), QJsonValue(), none, none, false},
    };
    for (const Case &c : cases) {
        QJsonObject json;
        if (!c.dateTime.isUndefined())
            json.insert("date_time", c.dateTime);
        if (!c.classNum.isUndefined())
            json.insert("class_num", c.classNum);
        const ScheduleDay day(json);
        const std::string label = c.dateTime.toVariant().toString().toStdString();
        EXPECT_EQ(day.date_time, c.storedDate) << label;
        EXPECT_EQ(day.class_num, c.storedNum) << label;
        EXPECT_EQ(day.isToday(now), c.today) << label;
    }
    const ScheduleDay absent{QJsonValue()};
    // With no date stored, isToday() is false whatever the current time is, so calling it without
    // a clock is repeatable here.
    EXPECT_FALSE(absent.date_time || absent.class_num || absent.isToday());
}
