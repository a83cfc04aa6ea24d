// The lesson card: its looks, what it shows of a lesson, its titles and its enter button.
#include "MasterTestSupport.h"

#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"
#include "modules/master/LessonCell.h"

#include <QGraphicsDropShadowEffect>

#include <ctime>

using namespace mastertest;

namespace {

// Records each delegate call in order, with the cell it came from and the id of the lesson passed
// along.
class Receiver : public QObject, public LessonCellDelegate
{
public:
    void lessonCellDidClickEnterWith(LessonCell *cell, const std::optional<ScheduleLesson> &lesson) override
    {
        calls.append({cell, lesson ? lesson->id : std::optional<QString>(QStringLiteral("<none>"))});
    }
    QList<QPair<LessonCell *, std::optional<QString>>> calls;
};

ScheduleLesson lesson(const QJsonObject &object)
{
    return ScheduleLesson(object);
}

} // namespace

TEST(LessonCellTest, ConnectedViewsGetTheirLooks)
{
    EXPECT_EQ(QString(LessonCell::identifier), QString("lesson_cell"));
    EXPECT_EQ(LessonCell::normalHeight, 210);
    std::unique_ptr<LessonCell> cell(LessonCell::fromInterfaceFile());
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(cell->containerView()->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->blurRadius(), 4);
    EXPECT_EQ(shadow->offset(), QPointF(0, 0));
    EXPECT_EQ(shadow->color(), QColor::fromRgbF(0x32 / 255.f, 0x28 / 255.f, 0x28 / 255.f, 0.4f));
    EXPECT_EQ(cell->materiaImageView()->cornerRadius(), 8);
    EXPECT_EQ(cell->enterButton()->cornerRadius(), 8);
    // rgb() leaves the alpha out of the comparison, so this checks the colour alone.
    EXPECT_EQ(cell->enterButton()->backgroundColor().rgb(), QColor(0xf0, 0x64, 0x50).rgb());
    EXPECT_EQ(cell->enterButton()->text(), QString("进入课堂"));
    // A cell made in code has no subviews, and filling it is harmless.
    LessonCell bare;
    bare.setLesson(lesson({{"id", "1"}}));
    EXPECT_EQ(bare.containerView(), nullptr);
    EXPECT_EQ(bare.mainTitle(), std::nullopt);
}

// One cell is refilled for every row, so a text left over from the row before shows up as a
// failure. The time label follows the process time zone, which is why each row sets its own.
TEST(LessonCellTest, ShowsALessonWithFixedTextsForWhatIsMissing)
{
    const QByteArray oldZone = qgetenv("TZ");
    struct Case
    {
        const char *name;
        QByteArray zone;
        std::optional<QJsonObject> lesson;
        QString time, teacher, mainTitle, subTitle;
        // Kept apart from the label text because a missing title and an empty one look the same in
        // the label, while mainTitle() gives nullopt for the first and "" for the second.
        std::optional<QString> mainTitleValue;
        QRgb enter;
    };
    const QRgb coral = QColor(0xf0, 0x64, 0x50).rgb(), grey = QColor(0xc8, 0xc8, 0xc8).rgb();
    const QJsonObject material{{"cname", "  Food "}, {"mname", "Unit 3"}, {"pic", ""}};
    // A start of "0" is midnight UTC at the epoch, so it reads 08:00 at UTC+8 and 19:00 of the day
    // before at UTC-5; "59.9" is still within 00:00. A start that is no number gives an empty
    // text, whereas no lesson gives "--:--". An empty nickname stays empty, a missing one becomes
    // "Teacher". The button is grey without a lesson and coral with one, even a finished one.
    const QList<Case> cases = {
        {"no lesson", "UTC", std::nullopt, "--:--", "Teacher", "", "", std::nullopt, grey},
        {"UTC+8", "Asia/Shanghai",
         QJsonObject{
             {"id", "1"}, {"begin_time", "0"}, {"material", material}, {"teacher", QJsonObject{{"nickname", "Emma"}}}},
         "08:00", "Emma", "  Food ", "Unit 3", QString("  Food "), coral},
        {"UTC", "UTC", QJsonObject{{"id", "1"}, {"begin_time", "59.9"}, {"teacher", QJsonObject{{"nickname", ""}}}},
         "00:00", "", "", "", std::nullopt, coral},
        {"UTC-5, finished", "America/New_York",
         QJsonObject{{"id", "1"}, {"begin_time", "0"}, {"status", 3}, {"teacher", QJsonObject{}}}, "19:00", "Teacher",
         "", "", std::nullopt, coral},
        {"start no number", "UTC",
         QJsonObject{{"id", "1"}, {"begin_time", "soon"}, {"material", QJsonObject{{"cname", ""}}}}, "", "Teacher", "",
         "", QString(""), coral},
    };
    std::unique_ptr<LessonCell> cell(LessonCell::fromInterfaceFile());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("TZ", c.zone);
        // Makes the C library take up the changed TZ; setting the variable alone need not affect
        // local times already in use.
        tzset();
        cell->setLesson(c.lesson ? std::optional<ScheduleLesson>(lesson(*c.lesson)) : std::nullopt);
        EXPECT_EQ(cell->timeLabel()->text(), c.time);
        EXPECT_EQ(cell->teacherLabel()->text(), c.teacher);
        EXPECT_EQ(cell->mainTitleLabel()->text(), c.mainTitle);
        EXPECT_EQ(cell->subTitleLabel()->text(), c.subTitle);
        EXPECT_EQ(cell->mainTitle(), c.mainTitleValue);
        EXPECT_EQ(cell->enterButton()->backgroundColor().rgb(), c.enter);
        // No row has a usable picture address: it is empty or missing, so the placeholder has to
        // stay.
        EXPECT_EQ(cell->materiaImageView()->image().toImage(), ViewStyle::namedImage("lesson_placehold").toImage());
    }
    // The zone belongs to the whole process, so it is put back for later tests. A variable that
    // was unset, or set to nothing, is removed instead of being left behind empty.
    if (oldZone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
}

TEST(LessonCellTest, EnterGoesToTheDelegateWithTheLesson)
{
    std::unique_ptr<LessonCell> cell(LessonCell::fromInterfaceFile());
    cell->enterButton()->click(); // no delegate: nothing
    auto receiver = std::make_unique<Receiver>();
    cell->setDelegate(receiver.get());
    cell->enterButton()->click();
    cell->setLesson(lesson({{"id", "42"}}));
    cell->enterButton()->click();
    cell->enterButton()->click();
    // Four clicks so far, three calls: the first had no delegate, the second had no lesson yet,
    // and the last two carry lesson 42.
    ASSERT_EQ(receiver->calls.size(), 3);
    EXPECT_EQ(receiver->calls[0].first, cell.get());
    EXPECT_EQ(receiver->calls[0].second, std::optional<QString>("<none>"));
    EXPECT_EQ(receiver->calls[1].second, std::optional<QString>("42"));
    // The receiver is destroyed while the cell still refers to it. The next click must not touch
    // the dead object, and delegate() must read as null.
    receiver.reset();
    cell->enterButton()->click(); // the delegate is gone
    EXPECT_EQ(cell->delegate(), nullptr);
}
