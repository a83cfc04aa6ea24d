// The main window as the application builds it, end to end against the sample service: the
// teacher signs in through the login window, the main window holds the real timetable and lesson
// pane, and a slot chosen in the timetable shows its lesson in the lesson pane.

#include "modules/login/ShellTestFixture.h"

#include "general/http/LessonHttpService.h"
#include "general/http/ScheduleHttpServices.h"
#include "general/utils/Preferences.h"
#include "modules/learn/participants/StudentView.h"
#include "modules/login/controllers/LoginViewController.h"
#include "modules/login/controllers/LoginWindow.h"
#include "modules/login/controllers/MasterWindowController.h"
#include "modules/master/LessonViewController.h"
#include "modules/master/MasterModule.h"
#include "modules/master/ScheduleTableView.h"
#include "modules/master/ScheduleTableViewDataSource.h"
#include "modules/master/ScheduleViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

class MainWindowTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        MasterModule::registerStoryboards();
        Preferences::setShouldTestingDevice(false);
        ASSERT_TRUE(resources.isValid());
        Preferences::setResourcePath(resources.path());
    }
    void TearDown() override
    {
        // The main window first, with its panes, before the fixture deletes what is left.
        QWidget *main = AppDelegate::shared().window();
        AppDelegate::shared().setWindow(nullptr);
        delete main;
        ShellTest::TearDown();
        Preferences::setResourcePath(std::nullopt);
    }

    static bool shows(LessonViewController *pane, const QString &id)
    {
        return testsupport::waitUntil(
            [pane, id] { return !pane->lessonHttpService()->request() && pane->lesson() && pane->lesson()->id == id; },
            20000);
    }

    static QStringList studentTexts(LessonViewController *pane)
    {
        QStringList texts;
        for (QLabel *label : pane->theFirstStudentView()->findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    }

    QTemporaryDir resources;
};

} // namespace

TEST_F(MainWindowTest, ASlotChosenInTheTimetableShowsItsLessonInTheLessonPane)
{
    service->setFixedClock(QTime(10, 10));
    MasterWindowController *main = signInThroughTheLoginWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // Both panes are the real ones, side by side in the window.
    const QList<ScheduleViewController *> timetables = main->findChildren<ScheduleViewController *>();
    const QList<LessonViewController *> lessonPanes = main->findChildren<LessonViewController *>();
    ASSERT_EQ(timetables.size(), 1);
    ASSERT_EQ(lessonPanes.size(), 1);
    ScheduleViewController *timetable = timetables.first();
    LessonViewController *lessonPane = lessonPanes.first();
    EXPECT_TRUE(timetable->isVisible());
    EXPECT_TRUE(lessonPane->isVisible());
    EXPECT_LT(timetable->mapTo(main, QPoint()).x(), lessonPane->mapTo(main, QPoint()).x());

    // The first booked slot of the day is chosen by itself and its lesson shown.
    ASSERT_TRUE(testsupport::waitUntil([timetable] { return !timetable->scheduleHttpService()->request(); }, 20000));
    ASSERT_TRUE(shows(lessonPane, QStringLiteral("50001")));

    // The 10:00 lesson, chosen with the mouse, replaces it.
    const QRect rect = timetable->tableView()->visualRect(timetable->dataSource()->index(2));
    QTest::mouseClick(timetable->tableView()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(shows(lessonPane, QStringLiteral("50002")));
    EXPECT_EQ(requestsTo("/PcTeacher/getClassInfo").last().queryValue("cid"), QString("50002"));
    EXPECT_EQ(lessonPane->lessonNameLabel()->text(), QString("Long Vowel Sounds"));
    EXPECT_TRUE(studentTexts(lessonPane).contains(QStringLiteral("Tom Wang")))
        << studentTexts(lessonPane).join('|').toStdString();
}
