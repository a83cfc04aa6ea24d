// The student card: labels and placeholder by gender and by absent or empty fields, nil keeping
// what shows, a missing content resource, and real avatars from the sample service.

#include "ParticipantsTestSupport.h"

#include "general/http/HttpTestFixture.h"
#include "general/http/LessonHttpService.h"
#include "general/views/NSImageView.h"
#include "general/views/RemoteImageLoader.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewStyle.h"
#include "models/ScheduleLesson.h"
#include "modules/learn/participants/StudentView.h"

#include <QGraphicsDropShadowEffect>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

using participantstest::samePicture;

namespace {

// Text that is not valid JSON gives an empty object, not an error, so a slip in a case's text
// would look like a student with no fields at all. The file as a whole fills student cards from
// such records and compares labels and pictures with what is expected. Later tests take away or
// replace the registered content that a card is built from, and the last one follows a lesson from
// the sample service to its students and their avatars. Content is looked up when a card is
// constructed, so registry changes come before the card.
Student studentFrom(const char *json)
{
    return Student(QJsonDocument::fromJson(QByteArray(json)).object());
}

struct CardCase
{
    friend void PrintTo(const CardCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    const char *json;
    QString nickname, level, id, gender, age, placeholder;
};

class StudentViewFill : public ::testing::TestWithParam<CardCase>
{};

// Fills a new card from one record. Pictures are compared by their pixels, and samePicture() is
// false for an empty picture, so a missing placeholder fails too.
TEST_P(StudentViewFill, LabelsAndPlaceholder)
{
    const CardCase &c = GetParam();
    StudentView card;
    card.setStudent(studentFrom(c.json));
    // Fatal, because the lines below use the labels without a check of their own.
    ASSERT_NE(card.nameLabel(), nullptr);
    EXPECT_EQ(card.nameLabel()->text(), c.nickname);
    EXPECT_EQ(card.levelLabel()->text(), c.level);
    EXPECT_EQ(card.idLabel()->text(), c.id);
    EXPECT_EQ(card.genderValueLabel()->text(), c.gender);
    EXPECT_EQ(card.ageValueLabel()->text(), c.age);
    // No address, or none that loads: the placeholder stays.
    EXPECT_TRUE(samePicture(card.imageView()->image(), ViewStyle::namedImage(c.placeholder)));
    // Lets pending events run, so a picture that arrives late would be caught replacing the
    // placeholder.
    QCoreApplication::processEvents();
    EXPECT_TRUE(samePicture(card.imageView()->image(), ViewStyle::namedImage(c.placeholder)));
}

// An absent field shows "--" while an empty text stays empty, as the two ages in absentFields and
// otherGender show. Numbers and texts are both read, so id 7 shows "7" and gender "1" means boy. A
// gender that is neither 1 nor 2 leaves its label empty and uses the boy's picture. In the last
// case the tags show as typed, and the local file address leaves the placeholder in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, StudentViewFill,
    ::testing::Values(
        CardCase{"girl", R"({"nickname":"Lily","grd_level":"Grade 3","id":"s1","age":9,"gender":2})", "Lily", "Grade 3",
                 "s1", "girl", "9", "lesson_student_girl"},
        CardCase{"boy", R"({"nickname":"Tom","grd_level":"G6","id":7,"age":"12","gender":"1"})", "Tom", "G6", "7",
                 "boy", "12", "lesson_student_boy"},
        CardCase{"absentFields", R"({"gender":0})", "--", "--", "--", "", "--", "lesson_student_boy"},
        CardCase{"otherGender", R"({"gender":3,"age":""})", "--", "--", "--", "", "", "lesson_student_boy"},
        CardCase{"genderNotANumber", R"({"gender":"x2","nickname":""})", "", "--", "--", "", "--",
                 "lesson_student_boy"},
        CardCase{"levelAndDurationAreNotShown", R"({"level":"3","level_en":"Elementary","age_duration":"7-10"})", "--",
                 "--", "--", "", "--", "lesson_student_boy"},
        CardCase{"markupStaysText", R"({"nickname":"<b>Bob</b>","avatar":"file:///etc/passwd","gender":2})",
                 "<b>Bob</b>", "--", "--", "girl", "--", "lesson_student_girl"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StudentViewTest, NilKeepsWhatShowsAndEveryAssignmentRefills)
{
    StudentView card;
    EXPECT_EQ(card.nameLabel()->textFormat(), Qt::PlainText);
    card.setStudent(studentFrom(R"({"nickname":"Lily","gender":2,"age":9})"));
    // No student clears the stored record but leaves the labels and the picture as they were, so
    // student() and the card disagree from here on.
    card.setStudent(std::nullopt);
    EXPECT_FALSE(card.student().has_value());
    EXPECT_EQ(card.nameLabel()->text(), "Lily");
    EXPECT_EQ(card.genderValueLabel()->text(), "girl");
    EXPECT_TRUE(samePicture(card.imageView()->image(), ViewStyle::namedImage("lesson_student_girl")));

    // The same record again refills what was changed meanwhile.
    const Student tom = studentFrom(R"({"nickname":"Tom","gender":1})");
    card.setStudent(tom);
    card.nameLabel()->setText("changed");
    card.imageView()->setImage(QPixmap());
    // An equal record must not be skipped as unchanged: filling again is what restores the label
    // and the picture altered above.
    card.setStudent(tom);
    EXPECT_EQ(card.nameLabel()->text(), "Tom");
    EXPECT_TRUE(samePicture(card.imageView()->image(), ViewStyle::namedImage("lesson_student_boy")));
}

TEST(StudentViewTest, LongTextIsCutByTheCardNeverWideningIt)
{
    StudentView card;
    const QRect before = card.nameLabel()->geometry();
    card.setStudent(
        studentFrom(R"({"nickname":"Maximilian-Alexander Wolfeschlegelsteinhausenbergerdorff the Third"})"));
    // The label keeps its rectangle whatever the text, so long names are cut off and do not push
    // the layout.
    EXPECT_EQ(card.nameLabel()->geometry(), before);
    EXPECT_LE(card.nameLabel()->geometry().right(), card.sizeHint().width());
}

TEST(StudentViewTest, StyledWhiteRoundedWithASoftShadow)
{
    StudentView card;
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(card.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->blurRadius(), 4.0);
    EXPECT_EQ(shadow->offset(), QPointF(0, 0));
    // QColor keeps alpha as an integer, so 0.3 comes back only approximately.
    EXPECT_NEAR(shadow->color().alphaF(), 0.3, 0.01);
    EXPECT_EQ(StudentUX::cornerRadius, 4.0);
    EXPECT_EQ(StudentUX::backgroundColor(), QColor(Qt::white));
}

// A card looks up its content by nib name in the shared registry. Without a factory the accessors
// give null, yet setStudent() must still store the record.
TEST(StudentViewTest, WithoutItsContentResourceTheCardStaysEmptyAndSafe)
{
    Storyboard::unregisterFactory(StudentView::kNibName);
    {
        StudentView card;
        EXPECT_EQ(card.imageView(), nullptr);
        EXPECT_EQ(card.nameLabel(), nullptr);
        EXPECT_TRUE(card.findChildren<QWidget *>().isEmpty());
        card.setStudent(studentFrom(R"({"nickname":"Lily"})"));
        EXPECT_EQ(card.student()->nickname, "Lily");
    }
    // Content that lacks some outlets: the others are still filled.
    Storyboard::registerFactory(StudentView::kNibName, QString(), [] {
        auto *content = new QWidget;
        auto *label = new QLabel(content);
        // The card finds its outlets by object name, so this one label is enough for the name to
        // be filled while the other accessors stay null.
        label->setObjectName("nameLabel");
        return content;
    });
    {
        StudentView card;
        card.setStudent(studentFrom(R"({"nickname":"Lily","age":9})"));
        ASSERT_NE(card.nameLabel(), nullptr);
        EXPECT_EQ(card.nameLabel()->text(), "Lily");
        EXPECT_EQ(card.ageValueLabel(), nullptr);
    }
    // Puts the standard content back, since the registry outlasts this test and later cards in the
    // same process would be built from the single label.
    StudentView::registerDefaultNib();
}

// The lesson pane fills its two cards from the lesson record; the avatars are the students' own.
class StudentViewServiceTest : public HttpTest
{};

// Goes the whole way: fetch the lesson, read its students, fill a card for each, wait for the
// avatar, and compare it with the file that the sample service hands out.
TEST_F(StudentViewServiceTest, CardsOfLessonsWithOneAndTwoStudentsShowTheirRealAvatars)
{
    // A picture cached earlier would hide a download that does not work.
    RemoteImageLoader::shared()->clearCaches();
    struct Expect
    {
        QString lessonId;
        QStringList nicknames;
    };
    // 50001: the first slot of today (one student); 50104: tomorrow's fourth slot (two).
    for (const Expect &expect : {Expect{"50001", {"Lily Chen"}}, Expect{"50104", {"Lily Chen", "Leo Zhang"}}}) {
        RecordingDelegate delegate;
        LessonHttpService lessons;
        lessons.setDelegate(&delegate);
        lessons.getLessonBy(expect.lessonId);
        // The answer arrives through the event loop, so the test waits for the delegate, at most
        // 10 seconds.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate.outcomes.isEmpty(); }, 10000));
        ASSERT_TRUE(delegate.outcomes[0].second.success) << expect.lessonId.toStdString();
        const ScheduleLesson lesson(*delegate.outcomes[0].second.data);
        ASSERT_TRUE(lesson.students.has_value());
        // Fatal, because the loop below uses the expected count as the index into the students.
        ASSERT_EQ(lesson.students->size(), expect.nicknames.size());

        for (int i = 0; i < expect.nicknames.size(); ++i) {
            const Student &student = lesson.students->at(i);
            StudentView card;
            card.setStudent(student);
            EXPECT_EQ(card.nameLabel()->text(), expect.nicknames[i]);
            const QPixmap placeholder = ViewStyle::namedImage(student.avatarPlaceholder());
            // Waits until the picture is no longer the placeholder. An empty picture would end the
            // wait as well, which is why the comparison with the served file follows.
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return !samePicture(card.imageView()->image(), placeholder); }, 10000))
                << "the avatar of " << expect.nicknames[i].toStdString() << " never arrived";
            // The file is found by the last part of the avatar's address, so the names in the data
            // directory must match those in the records.
            QImage served(
                QDir(SampleService::defaultDataDir()).filePath("files/avatars/" + QUrl(*student.avatar).fileName()));
            ASSERT_FALSE(served.isNull());
            // Both sides go through the same premultiplied format, because images in different
            // formats do not compare equal and premultiplying rounds the colours of translucent
            // pixels.
            EXPECT_EQ(card.imageView()->image().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                      served.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }
}

} // namespace
