// The lesson pane against the in-process sample service: following the timetable's choice, the
// fill, the hover looks, Start Class and the close guard, the memo and teaching plan, the
// courseware button and download, and each answer of its four services with its log lines.
#include "MasterTestSupport.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/KeyFeatureHttpService.h"
#include "general/http/LessonHttpService.h"
#include "general/http/MaterialDownloadHelper.h"
#include "general/http/ValidateLessonHttpService.h"
#include "general/http/WebURLHttpService.h"
#include "general/utils/DispatchTimer.h"
#include "general/utils/Localized.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/views/ImageDetailView.h"
#include "general/views/NSHoverImageView.h"
#include "general/views/PieChartView.h"
#include "general/views/ProgressHUD.h"
#include "general/views/ViewController.h"
#include "general/views/ViewSlots.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/classroom/LearnWindowController.h"
#include "modules/learn/classroom/PVLearnController.h"
#include "modules/learn/participants/StudentView.h"
#include "modules/master/LessonViewController.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace mastertest;

namespace {

// Builds the payload the timetable's notification carries: a map holding the lesson id as text
// under kSelectedScheduleLessonID.
QVariant selection(const QString &id)
{
    return QVariantMap{{QString(kSelectedScheduleLessonID), id}};
}

// Puts a LessonViewController into the fixture's window and reads its state back through the
// overlay and the placeholder. Downloads run in one shared helper, so what a test leaves running
// would reach the next one; TearDown ends both an open classroom and a running download before the
// base fixture is taken down.
class LessonPaneTest : public MasterFixture
{
protected:
    void TearDown() override
    {
        // The pane may not have been opened, or may already be gone, hence the check on the
        // guarded pointer. An open classroom is deleted while the pane still exists.
        if (pane && pane->learnWindowController())
            delete pane->learnWindowController();
        // cancel() is followed by a wait because the helper lets go of its lesson id later,
        // through the event loop. Without the wait the next test could find a download still
        // running.
        if (MaterialDownloadHelper::shared().lessonId()) {
            MaterialDownloadHelper::shared().cancel();
            testsupport::waitUntil([] { return !MaterialDownloadHelper::shared().lessonId(); });
        }
        MasterFixture::TearDown();
    }

    // Creates the pane, shows it in the main window and returns it. EXPECT is used here because
    // gtest's ASSERT macros need a function that returns void, so a failure in this helper does
    // not end the test.
    LessonViewController *openPane()
    {
        pane = new LessonViewController;
        pane->setRootController(root);
        // The layout gives the pane to `root` as its parent, so the widget tree owns it and `pane`
        // merely watches it.
        root->layout()->addWidget(pane);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(pane->isViewLoaded());
        return pane;
    }

    // Generous: an answer that opens a classroom builds the whole window before the request ends, which
    // takes long on a loaded machine.
    bool answered(HttpService *service) const
    {
        // A service counts as answered once it holds no request. That is also true when none was
        // sent, so callers may use this after an action that is expected to send nothing. Returns
        // false if the request is still there after 30 seconds.
        return testsupport::waitUntil([service] { return !service->request(); }, 30000);
    }

    // Chooses a lesson as the timetable would and waits for its answer.
    void choose(const QString &id)
    {
        // post() reaches the pane before it returns, so the request already exists when the wait
        // begins. A failed ASSERT in this helper leaves the helper, not the test that called it.
        NotificationCenter::instance().post(NotificationName::SelectedScheduleTimeChanged, selection(id));
        ASSERT_TRUE(answered(pane->lessonHttpService()));
    }

    // A lesson answer of our own for lesson `id`.
    void serveLesson(const QJsonObject &lesson)
    {
        service->setOverride("/PcTeacher/getClassInfo", 200, envelope(lesson));
    }

    // Gives "" when no overlay is up, the label when the overlay shows text, and "spinner" for any
    // other mode. The overlay is looked up on the root view, not on the pane, because that is
    // where it is placed.
    QString overlay() const
    {
        auto *hud = qobject_cast<ProgressHUD *>(ViewSlots::view(root, ViewController::progressHUDKey));
        if (!hud || !ViewSlots::isInSuperview(hud) || !hud->isShowing())
            return QString();
        return hud->mode() == ProgressHUD::Mode::Text ? hud->labelText() : QStringLiteral("spinner");
    }
    // "" none, "no data" or "no network" over the pane.
    QString placeholder() const
    {
        ImageDetailView *view = ViewController::noDataView(pane);
        if (!view || !ViewSlots::isInSuperview(view))
            return QString();
        // The two placeholders share one view and are told apart by the retry button, which shows
        // for a lost network. isVisible() needs the window on screen, which openPane() sees to.
        return view->button() && view->button()->isVisible() ? QStringLiteral("no network") : QStringLiteral("no data");
    }

    // Turns null by itself when the widget is deleted, so TearDown can test it.
    QPointer<LessonViewController> pane;
};

} // namespace

// End to end: a chosen slot loads by "cid" under the overlay and fills the pane.
TEST_F(LessonPaneTest, TheChosenSlotIsLoadedAndShown)
{
    openPane();
    EXPECT_EQ(placeholder(), QString("no data"));
    // Opening the pane sends nothing; a lesson is asked for when one is chosen.
    EXPECT_TRUE(requestsTo("/PcTeacher/getClassInfo").isEmpty());
    ASSERT_NE(pane->timer(), nullptr);
    EXPECT_EQ(pane->timer()->interval(), 120);
    EXPECT_TRUE(pane->timer()->repeats());
    NotificationCenter::instance().post(NotificationName::SelectedScheduleTimeChanged, selection("50001"));
    // Checked before the event loop runs again, so the spinner must come up together with the
    // request and not with its answer.
    EXPECT_EQ(overlay(), QString("spinner"));
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    EXPECT_EQ(overlay(), QString());
    EXPECT_EQ(placeholder(), QString());
    ASSERT_EQ(requestsTo("/PcTeacher/getClassInfo").size(), 1);
    EXPECT_EQ(requestsTo("/PcTeacher/getClassInfo").first().queryValue("cid"), QString("50001"));
    ASSERT_TRUE(pane->lesson().has_value());
    EXPECT_EQ(pane->lesson()->id, std::optional<QString>("50001"));
    EXPECT_FALSE(pane->lessonNameLabel()->text().isEmpty());
    EXPECT_TRUE(pane->theFirstStudentView()->isVisible());
}

// Every row starts a slow request for 50001 and then posts a selection. A usable id must replace
// that request with one for 50002; anything else must cancel it, send nothing and show the no-data
// placeholder.
TEST_F(LessonPaneTest, EverySelectionLoadsAfterCancellingTheLastRequest)
{
    openPane();
    struct Case
    {
        const char *name;
        QVariant object;
        bool requested;
    };
    // Choosing the same id twice loads twice. The id counts only as text in the expected map: the
    // number 50002, or the bare text without the map, is treated like no id at all.
    const QList<Case> cases = {
        {"an id", selection("50002"), true},
        {"the same id again", selection("50002"), true},
        {"an empty id", selection(""), false},
        {"no key", QVariantMap{{"other", "50002"}}, false},
        {"a value that is no text", QVariantMap{{QString(kSelectedScheduleLessonID), 50002}}, false},
        {"no object", QVariant(), false},
        {"an object of another kind", QVariant(QStringLiteral("50002")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 300 ms delay keeps the request for 50001 open until the selection arrives, so there
        // is something to cancel in every row.
        service->setDelay("/PcTeacher/getClassInfo", 300);
        pane->setLessonId(QStringLiteral("50001")); // a request in flight, cancelled by the next load
        // Requests for lessons other than the cancelled one, from one reading of the service's list:
        // the cancelled request may still arrive between two readings.
        auto others = [this] {
            qsizetype count = 0;
            for (const RecordedRequest &r : requestsTo("/PcTeacher/getClassInfo"))
                count += r.queryValue("cid") != QLatin1String("50001");
            return count;
        };
        // Taken before the selection, so the rows without an id can show that the count did not
        // move.
        const qsizetype before = others();
        // Starts after the request for 50001 was made, so it catches what the selection and the
        // cancelling write.
        LogCapture log;
        NotificationCenter::instance().post(NotificationName::SelectedScheduleTimeChanged, c.object);
        // In the rows without an id this also shows that the overlay of the cancelled request has
        // been taken down.
        EXPECT_EQ(overlay(), c.requested ? QString("spinner") : QString());
        ASSERT_TRUE(answered(pane->lessonHttpService()));
        service->setDelay("/PcTeacher/getClassInfo", 0);
        // The cancelled request has reported too (the HTTP layer logs it).
        ASSERT_TRUE(testsupport::waitUntil(
            [&log] { return !log.level('E').filter(QStringLiteral("error = cancelled (-999)")).isEmpty(); }));
        const QStringList errors = log.level('E');
        if (c.requested) {
            EXPECT_EQ(requestsTo("/PcTeacher/getClassInfo").last().queryValue("cid"), QString("50002"));
            EXPECT_EQ(placeholder(), QString());
            EXPECT_FALSE(errors.contains("lessonId = nil, 课程未被预约"));
        } else {
            EXPECT_EQ(others(), before); // nothing but the cancelled one
            EXPECT_TRUE(errors.contains("lessonId = nil, 课程未被预约"));
            EXPECT_EQ(placeholder(), QString("no data"));
        }
        // The cancelled request left nothing behind: no overlay, and it was not logged as a failure.
        EXPECT_EQ(overlay(), QString());
        EXPECT_FALSE(errors.join(' ').contains("刷新课程详情失败"));
    }
    // The refresh: quiet, and again the no-data line without a lesson.
    pane->setLessonId(QStringLiteral("50003"));
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    service->setDelay("/PcTeacher/getClassInfo", 300);
    // The delay set just before keeps the refresh in flight while the overlay is read; a quick
    // answer could otherwise have removed an overlay before the check.
    pane->timer()->fire();
    EXPECT_EQ(overlay(), QString());
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    service->setDelay("/PcTeacher/getClassInfo", 0);
    EXPECT_EQ(requestsTo("/PcTeacher/getClassInfo").last().queryValue("cid"), QString("50003"));
}

// Fills one pane with a series of lessons and compares labels, student cards and buttons. The
// clock and the time zone are both set by the test, so the results do not hang on when or where it
// runs.
TEST_F(LessonPaneTest, TheFillShowsEveryFieldOrItsStandIn)
{
    openPane();
    // The request for lesson 7 has to be finished before the rows begin; a late answer would
    // overwrite what setLesson() had just filled in.
    pane->setLessonId(QStringLiteral("7"));
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    // Whether a lesson can be started depends on the pane's clock, so it is pinned. 1700000000 is
    // 22:13:20 UTC; the start 1699929600 lies 70400 seconds earlier, at 02:40 UTC.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    pane->setClock([now] { return now; });
    const QJsonArray oneStudent{QJsonObject{{"id", "s1"}, {"nickname", "Lily"}}};
    const QJsonArray threeStudents{QJsonObject{{"nickname", "A"}}, QJsonObject{{"nickname", "B"}},
                                   QJsonObject{{"nickname", "C"}}};
    // `name2` is the expected lesson name, `counts` the three material labels joined by '|', and
    // `students` the number of student cards that show, which is not the number of students in the
    // lesson.
    struct Case
    {
        const char *name;
        QByteArray zone;
        QJsonObject lesson;
        QString time, beijing, name2, counts, tag;
        int students;
        bool startable;
    };
    // Ten minutes after the pinned clock: 1700000600 is 22:23 UTC and 06:23 in Beijing.
    const qint64 futureStart = now.toSecsSinceEpoch() + 600;
    const QString future = QString::number(futureStart);
    // Works out the expected text with an explicit zone, so it does not depend on the TZ that the
    // rows change.
    auto startIn = [futureStart](const QByteArray &zone) {
        return QDateTime::fromSecsSinceEpoch(futureStart, QTimeZone(zone)).toString("HH:mm");
    };
    // The first two rows share a start and differ in zone: the local time moves from 10:40 to
    // 02:40 while the Beijing line stays. A missing start gives "--:--", one that is no number
    // gives nothing. free_try 0 reads "Regular", 1 and 2 "Experience", 3 "Open", and a missing one
    // "Pre". Three students fill two cards. The last row alone can be started, with its start
    // still ahead and no status set.
    const QList<Case> cases = {
        {"02:40 UTC seen in UTC+8",
         "Asia/Shanghai",
         {{"id", "7"},
          {"begin_time", "1699929600"},
          {"status", 3},
          {"free_try", 0},
          {"material", QJsonObject{{"ename", "Food <b>"}, {"count_pdf", 3}, {"count_voice", 1}, {"count_video", 0}}}},
         "10:40",
         "(Beijing Time 10:40)",
         "Food <b>",
         "3 Material(s)|1 Audio(s)|0 Video(s)",
         "Regular",
         0,
         false},
        {"the same in UTC",
         "UTC",
         {{"id", "7"}, {"begin_time", "1699929600"}, {"free_try", 1}, {"students", oneStudent}},
         "02:40",
         "(Beijing Time 10:40)",
         "",
         "0 Material(s)|0 Audio(s)|0 Video(s)",
         "Experience",
         1,
         false},
        {"no start",
         "UTC",
         {{"id", "7"}, {"free_try", 3}, {"students", threeStudents}},
         "--:--",
         "(Beijing Time --:--)",
         "",
         "0 Material(s)|0 Audio(s)|0 Video(s)",
         "Open",
         2,
         false},
        {"a start that is no number",
         "UTC",
         {{"id", "7"}, {"begin_time", "soon"}, {"free_try", 2}},
         "",
         "(Beijing Time )",
         "",
         "0 Material(s)|0 Audio(s)|0 Video(s)",
         "Experience",
         0,
         false},
        {"no kind, not started",
         "UTC",
         {{"id", "7"}, {"begin_time", future}, {"class_time", "25"}, {"material", QJsonObject{{"count_pdf", 12}}}},
         startIn("UTC"),
         "(Beijing Time " + startIn("Asia/Shanghai") + ")",
         "",
         "12 Material(s)|0 Audio(s)|0 Video(s)",
         "Pre",
         0,
         true},
    };
    const QByteArray oldZone = qgetenv("TZ");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("TZ", c.zone);
        // Needed after each change of TZ so that local times follow it.
        tzset();
        pane->setLesson(ScheduleLesson(c.lesson));
        EXPECT_EQ(pane->timeLabel()->text(), c.time);
        EXPECT_EQ(pane->CSTTimeLabel()->text(), c.beijing);
        EXPECT_EQ(pane->lessonNameLabel()->text(), c.name2);
        // Plain text keeps the name "Food <b>" as written; with rich text the tag would be read as
        // markup.
        EXPECT_EQ(pane->lessonNameLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(QStringList({pane->materialLabel()->text(), pane->audioLabel()->text(), pane->videoLabel()->text()})
                      .join('|'),
                  c.counts);
        EXPECT_EQ(pane->tagLabel()->text(), c.tag);
        // isVisibleTo() asks whether the card would show whenever the pane does, so the result
        // does not depend on the state of the window.
        EXPECT_EQ(pane->theFirstStudentView()->isVisibleTo(pane), c.students >= 1);
        EXPECT_EQ(pane->theSecondStudentView()->isVisibleTo(pane), c.students >= 2);
        EXPECT_EQ(pane->startClassButton()->isEnabled(), c.startable);
        // The background is set apart from the enabled state, so both are checked: coral for a
        // lesson that can start, grey for one that cannot.
        EXPECT_EQ(pane->startClassButton()->backgroundColor().rgb(),
                  c.startable ? QColor(0xf0, 0x64, 0x50).rgb() : QColor(0xdc, 0xd2, 0xd2).rgb());
        // None of these lessons has files to fetch, and a lesson without files gets the same
        // picture as one whose files are all there.
        EXPECT_EQ(pane->downResourcesButton()->image().toImage(), ViewStyle::namedImage("lesson_loaded").toImage());
    }
    // Puts the process's own zone back, or removes the variable if there was none.
    if (oldZone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    // Three students show the first two; a hidden card keeps its student.
    EXPECT_EQ(pane->theSecondStudentView()->student()->nickname, std::optional<QString>("B"));
    // No lesson: the placeholder over what was shown.
    pane->setLesson(std::nullopt);
    EXPECT_EQ(placeholder(), QString("no data"));
    // "Pre" comes from the last row: clearing the lesson covers the pane and leaves the labels as
    // they were.
    EXPECT_EQ(pane->tagLabel()->text(), QString("Pre"));
}

// A download is shared by the whole program, but its ring belongs to one lesson. The rows run it
// for nobody, for this lesson, for another one and for all lessons, and the ring may show in the
// second case alone.
TEST_F(LessonPaneTest, TheRingShowsOnlyThisLessonsDownloadAndTheButtonItsFiles)
{
    openPane();
    pane->setLessonId(QStringLiteral("7"));
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    // Holding the answer keeps each download running for as long as the row needs it.
    service->holdAnswers("/dl/slow.bin");
    service->addFile("/dl/slow.bin", "x");
    const QJsonObject lesson{
        {"id", "7"},
        {"resource",
         QJsonArray{QJsonObject{
             {"type", 1}, {"mid", "m7"}, {"name", "slow"}, {"path", service->baseUrl().toString() + "/dl/slow.bin"}}}}};
    struct Case
    {
        const char *name;
        std::optional<QString> running;
        bool ring;
    };
    const QList<Case> cases = {{"idle", std::nullopt, false},
                               {"this lesson", QString("7"), true},
                               {"another lesson", QString("8"), false},
                               {"all lessons", QString("00000"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.running)
            MaterialDownloadHelper::shared().download(*c.running, {service->baseUrl().toString() + "/dl/slow.bin"},
                                                      {resources.path() + "/tmp/slow.bin"});
        // The lesson is set after the download has begun, because filling the pane is what has to
        // pick up the state of a running download.
        pane->setLesson(ScheduleLesson(lesson));
        EXPECT_EQ(pane->downloadProgressView()->isVisibleTo(pane), c.ring);
        // The file never arrives in this test, so the button offers the download in every row,
        // whoever is downloading.
        EXPECT_EQ(pane->downResourcesButton()->image().toImage(), ViewStyle::namedImage("schedule_download").toImage());
        if (c.running) {
            MaterialDownloadHelper::shared().cancel();
            // The helper is shared between the rows; the next one may start when this one's
            // download has fully ended.
            ASSERT_TRUE(testsupport::waitUntil([] { return !MaterialDownloadHelper::shared().lessonId(); }));
        }
    }
    service->releaseAnswers("/dl/slow.bin");
}

// Calls the enter and leave handlers directly, so no real pointer is needed. The colours on
// leaving must fit the lesson shown and not a fixed resting look.
TEST_F(LessonPaneTest, HoverLooksFollowTheLesson)
{
    openPane();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    pane->setClock([now] { return now; });
    NSHoverButton *start = pane->startClassButton();
    // Returns the colour while hovered and the colour after leaving, in that order.
    auto hover = [](NSHoverButton *button) {
        button->mouseEnterHandle()(button);
        const QRgb in = button->backgroundColor().rgb();
        button->mouseExitedHandle()(button);
        return qMakePair(in, button->backgroundColor().rgb());
    };
    const QRgb coral = QColor(0xf0, 0x64, 0x50).rgb(), light = QColor(0xff, 0x82, 0x78).rgb(),
               grey = QColor(0xdc, 0xd2, 0xd2).rgb();
    EXPECT_EQ(hover(start), qMakePair(coral, coral)); // no lesson
    pane->setLesson(ScheduleLesson(QJsonObject{{"id", "1"}, {"begin_time", "1700000600"}}));
    // The start 1700000600 is 600 seconds after the pinned clock, so the lesson can begin and the
    // button lightens. In the lessons below, which cannot begin, it stays grey in both states.
    EXPECT_EQ(hover(start), qMakePair(light, coral));
    pane->setLesson(ScheduleLesson(QJsonObject{{"id", "1"}, {"status", 3}}));
    EXPECT_EQ(hover(start), qMakePair(grey, grey));
    pane->setLesson(ScheduleLesson(QJsonObject{{"id", "1"}})); // no status, no start: finished
    EXPECT_EQ(hover(start), qMakePair(grey, grey));
    EXPECT_EQ(hover(pane->memoButton()), qMakePair(QColor(0x28, 0xdc, 0xcc).rgb(), QColor(0x2e, 0xc4, 0xb6).rgb()));

    NSHoverImageView *picture = pane->lessonImageView();
    picture->mouseEnterHandle()(picture);
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(picture->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->blurRadius(), 4);
    EXPECT_EQ(shadow->offset(), QPointF(0, 0));
    // The alpha is stored rounded, so 0.3 is compared with a tolerance.
    EXPECT_NEAR(shadow->color().alphaF(), 0.3, 0.01);
    picture->mouseExitedHandle()(picture);
    // A widget owns its graphics effect and deletes it on replacement, so `shadow` must not be
    // used from here on.
    EXPECT_EQ(picture->graphicsEffect(), nullptr);

    NSHoverButton *download = pane->downResourcesButton();
    const QImage hoverImage = ViewStyle::namedImage("schedule_download_hover").toImage();
    const QImage restImage = ViewStyle::namedImage("schedule_download").toImage();
    // The listed file is not on disk, so the button offers a download and has a hover picture.
    // Without files, further down, entering it keeps the loaded picture.
    pane->setLesson(ScheduleLesson(QJsonObject{
        {"id", "1"},
        {"resource", QJsonArray{QJsonObject{{"type", 1}, {"mid", "m1"}, {"path", "http://h.test/a.pdf"}}}}}));
    download->mouseEnterHandle()(download);
    EXPECT_EQ(download->image().toImage(), hoverImage);
    download->mouseExitedHandle()(download);
    EXPECT_EQ(download->image().toImage(), restImage);
    pane->setLesson(ScheduleLesson(QJsonObject{{"id", "1"}}));
    download->mouseEnterHandle()(download);
    EXPECT_EQ(download->image().toImage(), ViewStyle::namedImage("lesson_loaded").toImage());
}

// End to end: the check, "class/join" for the lesson checked, the classroom window; one classroom
// at a time; the main window stays while it is open.
TEST_F(LessonPaneTest, StartClassOpensOneClassroomAndGuardsTheMainWindow)
{
    openPane();
    {
        LogCapture log;
        pane->startClassHandle(); // no lesson chosen
        // Compares the whole log, so a press without a lesson writes this one line and nothing
        // else.
        EXPECT_EQ(log.lines(), QStringList{"E 进入课程验证失败，lessonId = nil"});
        EXPECT_TRUE(requestsTo("/PcClass/classInfo").isEmpty());
    }
    // Sets the service's time ten minutes before the lesson begins; the service decides by its own
    // clock whether a lesson may be entered.
    service->setFixedClock(QTime(10, 10));
    choose("50004"); // the 10:20 lesson
    // Keeps the check pending long enough for the second press to fall inside it. With an instant
    // answer that press could meet an open classroom instead.
    service->setDelay("/PcClass/classInfo", 300);
    LogCapture log;
    pane->startClassHandle();
    pane->startClassHandle(); // a second press while the check is pending does nothing more
    EXPECT_EQ(overlay(), QString("spinner"));
    ASSERT_TRUE(answered(pane->validateLessonHttpService()));
    service->setDelay("/PcClass/classInfo", 0);
    EXPECT_EQ(requestsTo("/PcClass/classInfo").size(), 1);
    EXPECT_EQ(requestsTo("/PcClass/classInfo").first().queryValue("cid"), QString("50004"));
    EXPECT_EQ(overlay(), QString());
    ASSERT_NE(pane->learnWindowController(), nullptr);
    // A guarded pointer, since the classroom window goes away later in the test.
    QPointer<QWidget> classroom = pane->learnWindowController()->window();
    ASSERT_TRUE(classroom && classroom->isVisible());
    EXPECT_EQ(pane->learnWindowController()->learnController()->lesson()->id, std::optional<QString>("50004"));
    // The "class/join" report is a request of its own, sent by another service than the check, so
    // it needs its own wait before the list of events is read.
    ASSERT_TRUE(answered(pane->featureHttpService()));
    const QList<RecordedRequest> events = requestsTo("/Public/kv");
    ASSERT_FALSE(events.isEmpty());
    EXPECT_TRUE(events.last().formValue("json_str").contains("class/join"));
    EXPECT_TRUE(events.last().formValue("json_str").contains("50004"));
    EXPECT_TRUE(log.level('I').contains("进入课堂，lessonid = 50004"));
    EXPECT_TRUE(log.level('I').contains("进入课堂验证成功!"));
    EXPECT_TRUE(log.level('I').contains("老师进入课堂记录日志成功"));

    // The same lesson again: to the front, nothing sent. Another lesson: the warning.
    pane->startClassHandle();
    EXPECT_TRUE(openAlerts().isEmpty());
    // Changes the pane's lesson while the classroom still holds 50004, so the next press asks for
    // a second classroom.
    choose("50006");
    pane->startClassHandle();
    ASSERT_EQ(openAlerts().size(), 1);
    EXPECT_EQ(alertMessage(openAlerts().first()), Localized("Lesson.InClass.Warning"));
    press(openAlerts().first(), "okButton");
    // Still the one check from the beginning: neither the repeated press nor the one for the other
    // lesson has reached the service.
    EXPECT_EQ(requestsTo("/PcClass/classInfo").size(), 1);

    // Closing the main window: refused at once with the warning, while the classroom is open.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(openAlerts().size(), 1);
    press(openAlerts().first(), "closeButton");
    classroom->close();
    // The controller is released some time after its window closes, and the main window may close
    // from then on.
    ASSERT_TRUE(testsupport::waitUntil([this] { return !pane->learnWindowController(); }));
    // The close below is meant to succeed. Without this the window could delete itself and leave
    // `window` dangling for the rest of the test.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(openAlerts().isEmpty());
}

// The first half feeds in prepared replies, the second lets the service judge by its own rules.
// Each time the pane must stay without a classroom, take its overlay down and leave the reason in
// the log.
TEST_F(LessonPaneTest, AClassroomOpensOnlyForALessonTheServiceAccepts)
{
    openPane();
    struct Case
    {
        const char *name;
        int code;
        QByteArray body;
        QString logged;
    };
    // The HTTP status is 200 in every row; the refusal sits in the envelope's own code. The last
    // row is accepted by its code but carries an array, which must not pass for a lesson.
    const QList<Case> cases = {
        {"nobody booked", 403, envelope(QJsonValue::Null, 403, "Nobody booked"),
         "E 进入课堂验证失败, error = Optional(\"{code = 403, message = Nobody booked}\")"},
        {"over", 410, envelope(QJsonValue::Null, 410, "Over"),
         "E 进入课堂验证失败, error = Optional(\"{code = 410, message = Over}\")"},
        {"not a lesson", 200, envelope(QJsonArray{1}),
         "E 进入课堂验证失败, error = Optional(\"the answer is no lesson: [1 items]\")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pane->setLessonId(QStringLiteral("50002"));
        ASSERT_TRUE(answered(pane->lessonHttpService()));
        service->setOverride("/PcClass/classInfo", 200, c.body);
        LogCapture log;
        pane->startClassHandle();
        ASSERT_TRUE(answered(pane->validateLessonHttpService()));
        EXPECT_EQ(pane->learnWindowController(), nullptr);
        EXPECT_EQ(overlay(), QString());
        EXPECT_TRUE(log.lines().contains(c.logged)) << log.lines().join(" | ").toStdString();
        // A refused entry is logged without troubling the teacher with an alert.
        EXPECT_TRUE(openAlerts().isEmpty());
    }
    // Removes the prepared replies, so the lessons below are judged by the service itself.
    service->clearOverrides();
    // The real service refuses a finished lesson (410) and one nobody booked (403).
    service->setFixedClock(QTime(10, 10));
    for (const char *id : {"50001", "50003"}) {
        pane->setLessonId(QString::fromLatin1(id));
        ASSERT_TRUE(answered(pane->lessonHttpService()));
        pane->startClassHandle();
        ASSERT_TRUE(answered(pane->validateLessonHttpService()));
        EXPECT_EQ(pane->learnWindowController(), nullptr) << id;
    }
}

// Both links come from the service's data, so the pane hands an address to the desktop only if it
// is plainly http or https. The memo address is asked for on each press; the teaching plan's is
// part of the lesson.
TEST_F(LessonPaneTest, MemoAndTeachingPlanOpenOnlyWebPages)
{
    openPane();
    UrlCatcher catcher;
    // The file and javascript schemes are caught too, so an address opened by mistake is recorded
    // here and fails the test instead of reaching the desktop.
    catcher.catchSchemes({"http", "https", "file", "javascript"});
    {
        LogCapture log;
        pane->showMemoHandle();
        EXPECT_EQ(log.lines(), QStringList{"E 获取 memo url 失败，lessonId = nil"});
    }
    pane->setLessonId(QStringLiteral("50001"));
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    // The real memo page first.
    pane->showMemoHandle();
    EXPECT_EQ(overlay(), QString("spinner"));
    ASSERT_TRUE(answered(pane->webURLHttpService()));
    EXPECT_EQ(overlay(), QString());
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(catcher.urls.first().toString().startsWith(service->baseUrl().toString()));
    const RecordedRequest memo = requestsTo("/Public/webUrl").last();
    EXPECT_EQ(memo.queryValue("type"), QString("2"));
    EXPECT_EQ(memo.queryValue("class_id"), QString("50001"));

    struct Case
    {
        const char *name;
        QJsonValue data;
        bool opens;
        QString logged;
    };
    // A blank before the scheme is enough to refuse an address. The log gives the shape of the
    // data, such as "string" or "empty string", and not the refused address itself.
    const QList<Case> cases = {
        {"https", QJsonObject{{"url", "https://memo.example/1"}}, true, "I 跳转到memo"},
        {"http", QJsonObject{{"url", "http://memo.example/1"}}, true, "I 跳转到memo"},
        {"empty", QJsonObject{{"url", ""}}, false, "E 无法解析数据 data = {\"url\": empty string}"},
        {"no url", QJsonObject{{"page", "x"}}, false, "E 无法解析数据 data = {\"page\": string}"},
        {"file", QJsonObject{{"url", "file:///etc/passwd"}}, false, "E 无法解析数据 data = {\"url\": string}"},
        {"leading blank", QJsonObject{{"url", " https://memo.example/1"}}, false,
         "E 无法解析数据 data = {\"url\": string}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        catcher.urls.clear();
        service->setOverride("/Public/webUrl", 200, envelope(c.data));
        LogCapture log;
        pane->showMemoHandle();
        ASSERT_TRUE(answered(pane->webURLHttpService()));
        EXPECT_EQ(!catcher.urls.isEmpty(), c.opens);
        // Other parts, the HTTP layer among them, may log as well, so the lines about the memo are
        // picked out before comparing.
        QStringList lines;
        for (const QString &line : log.lines())
            if (line.contains("memo") || line.contains("无法解析数据"))
                lines.append(line);
        // The order matters: the press, the answered request, then the outcome. The second line
        // appears even for a refused address, because the request itself did succeed.
        EXPECT_EQ(lines, (QStringList{"I 前往memo，id = 50001", "I 获取 memo 地址成功!", c.logged}));
    }

    // The teaching plan: the material's teacher PDF, web addresses only.
    struct Plan
    {
        const char *name;
        QJsonObject lesson;
        QString opened;
    };
    // The address is taken exactly as it stands, with no trimming, so a leading blank or a
    // trailing newline makes it unusable just as a foreign scheme does.
    const QList<Plan> plans = {
        {"https",
         {{"material", QJsonObject{{"pdf_tch", "https://cdn.example/plan.pdf"}}}},
         "https://cdn.example/plan.pdf"},
        {"no material", {{"id", "1"}}, ""},
        {"empty", {{"material", QJsonObject{{"pdf_tch", ""}}}}, ""},
        {"file", {{"material", QJsonObject{{"pdf_tch", "file:///etc/passwd"}}}}, ""},
        {"javascript", {{"material", QJsonObject{{"pdf_tch", "javascript:alert(1)"}}}}, ""},
        {"leading blank", {{"material", QJsonObject{{"pdf_tch", " https://cdn.example/plan.pdf"}}}}, ""},
        {"trailing newline", {{"material", QJsonObject{{"pdf_tch", "https://cdn.example/plan.pdf\n"}}}}, ""},
    };
    for (const Plan &p : plans) {
        SCOPED_TRACE(p.name);
        catcher.urls.clear();
        pane->setLesson(ScheduleLesson(p.lesson));
        // The lesson picture is what opens the plan, so the click goes through the widget and not
        // straight to a handler.
        QTest::mouseClick(pane->lessonImageView(), Qt::LeftButton);
        EXPECT_EQ(catcher.urls.isEmpty() ? QString() : catcher.urls.first().toString(), p.opened);
    }
}

// One object is the delegate of four services, so each callback must first find out who is
// calling. The callbacks are called directly here with made-up errors, which gives full control
// over the caller and the code.
TEST_F(LessonPaneTest, EachServiceAnswersItsOwnActionAndStrangersOnlyWarn)
{
    openPane();
    pane->setLessonId(QStringLiteral("50001"));
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    // Of the same class as the pane's lesson service but another object: the pane has to compare
    // the instance, not the type.
    LessonHttpService stranger;
    {
        LogCapture log;
        ViewController::showHUD(root, &stranger);
        pane->httpServiceSuccessedWithResponseData(&stranger, std::nullopt, QJsonValue(QJsonObject{}));
        pane->httpServiceFailedWithError(&stranger, std::nullopt, HttpError::transport(-1009, "offline"));
        EXPECT_EQ(log.lines(), (QStringList{"W 未处理 Http Service successed 回调...",
                                            "W 未处理 Http Service failedWithError 回调..."}));
        // An overlay belongs to the service it was shown for, so the pane must leave the
        // stranger's alone.
        EXPECT_EQ(overlay(), QString("spinner"));
        pane->httpServiceFailedWithError(pane->featureHttpService(), std::nullopt,
                                         HttpError::transport(-1001, "timed out"));
        EXPECT_EQ(overlay(), QString("spinner")); // the report leaves overlays alone
        ViewController::dismissHUDWithAnimated(root, false);
    }
    // The other three services: one line each; the report leaves the overlay, the others hide their own.
    struct Other
    {
        HttpService *service;
        QString line;
        bool hidesItsOverlay;
    };
    // The "class/join" report runs unseen in the background and has no overlay of its own, so its
    // failure must not take one down. The other two show a spinner while they work and have to
    // remove it.
    const QList<Other> others = {
        {pane->featureHttpService(), "E 老师进入课堂记录日志失败, error = timed out (-1001)", false},
        {pane->webURLHttpService(), "E 获取 memo 地址失败!, error = Optional(\"timed out (-1001)\")", true},
        {pane->validateLessonHttpService(), "E 进入课堂验证失败, error = Optional(\"timed out (-1001)\")", true},
    };
    for (const Other &o : others) {
        SCOPED_TRACE(o.line.toStdString());
        ViewController::showHUD(root, o.service);
        LogCapture log;
        pane->httpServiceFailedWithError(o.service, std::nullopt, HttpError::transport(-1001, "timed out"));
        EXPECT_EQ(log.lines(), QStringList{o.line});
        EXPECT_EQ(overlay(), o.hidesItsOverlay ? QString() : QString("spinner"));
        EXPECT_EQ(pane->learnWindowController(), nullptr);
        // Clears the overlay the report leaves standing, so the next row starts without one.
        ViewController::dismissHUDWithAnimated(root, false);
    }
    struct Case
    {
        const char *name;
        HttpError error;
        QString line;
        QString placeholder;
    };
    // Only -1009, offline, brings the no-network placeholder; a timeout and a refusal by the
    // service both end in "no data". The log words a transport error as "NSError" and a refusal as
    // "error".
    const QList<Case> cases = {
        {"offline", HttpError::transport(-1009, "offline"), "E 刷新课程详情失败, NSError = offline (-1009)",
         "no network"},
        {"timed out", HttpError::transport(-1001, "timed out"), "E 刷新课程详情失败, NSError = timed out (-1001)",
         "no data"},
        {"refused", HttpError::data(HttpDataError(404, "No such lesson")),
         "E 刷新课程详情失败, error = {code = 404, message = No such lesson}", "no data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy taken before the failure, to show that the lesson survives beneath the
        // placeholder.
        const std::optional<ScheduleLesson> shown = pane->lesson();
        LogCapture log;
        pane->httpServiceFailedWithError(pane->lessonHttpService(), std::nullopt, c.error);
        EXPECT_EQ(log.lines(), QStringList{c.line});
        EXPECT_EQ(placeholder(), c.placeholder);
        EXPECT_EQ(pane->lesson()->id, shown->id); // kept beneath
    }
    // -999 of a replaced request: nothing at all.
    {
        LogCapture log;
        // Stands for the overlay of the request that replaced the cancelled one. If the late -999
        // took it down, the newer load would go on without a spinner.
        ViewController::showHUD(root, pane->lessonHttpService());
        pane->httpServiceFailedWithError(pane->lessonHttpService(), std::nullopt,
                                         HttpError::transport(-999, "cancelled"));
        EXPECT_TRUE(log.level('E').isEmpty());
        EXPECT_EQ(overlay(), QString("spinner"));
    }
    // Retry from the no-network placeholder: the overlay and the request again.
    pane->httpServiceFailedWithError(pane->lessonHttpService(), std::nullopt, HttpError::transport(-1009, "offline"));
    // Counted before the click, so the retry can be shown to send exactly one more request.
    const int sent = requestsTo("/PcTeacher/getClassInfo").size();
    ViewController::noDataView(pane)->button()->click();
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    EXPECT_EQ(requestsTo("/PcTeacher/getClassInfo").size(), sent + 1);
    EXPECT_EQ(placeholder(), QString());
    EXPECT_EQ(overlay(), QString());
    // An answer that is no lesson is a failed refresh: the placeholder, the lesson kept.
    service->setOverride("/PcTeacher/getClassInfo", 200, envelope(QJsonArray{}));
    pane->loadLesson(false);
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    EXPECT_EQ(placeholder(), QString("no data"));
    EXPECT_EQ(pane->lesson()->id, std::optional<QString>("50001"));
}

// --- the lesson's courseware ------------------------------------------------------------------

namespace {

// Adds lessons whose files come from the test itself, with ways to make one of them fail. A file's
// "mid" becomes its folder below the resource root, which local() relies on when it looks for the
// result.
class LessonDownloadTest : public LessonPaneTest
{
protected:
    // Lesson `id` with three files of material "m5"; `serveSecond` false makes the second fail.
    QJsonObject lessonWithFiles(const QString &id, bool serveSecond = true, const QString &secondMid = "m5")
    {
        QJsonArray resources;
        // File i holds the lesson id followed by 2000 * i copies of the digit i, so no two files
        // are alike: the second file of "L1" has 2 + 4000 = 4002 bytes.
        for (int i = 1; i <= 3; ++i) {
            const QString path = QStringLiteral("/dl/%1-%2.bin").arg(id).arg(i);
            const QByteArray bytes = id.toUtf8() + QByteArray(2000 * i, char('0' + i));
            // A second file that is not served stays in the lesson's list, so its download is
            // tried and fails.
            if (i != 2 || serveSecond)
                service->addFile(path, bytes);
            contents[i] = bytes;
            resources.append(QJsonObject{{"type", 1},
                                         {"id", QString::number(i)},
                                         {"mid", i == 2 ? secondMid : "m5"},
                                         {"name", QStringLiteral("f%1").arg(i)},
                                         {"path", service->baseUrl().toString() + path}});
        }
        return QJsonObject{{"id", id}, {"resource", resources}};
    }

    // The place where file i should end up: the folder "m5" and the last part of its address, for
    // example "/m5/L1-2.bin" below the resource root.
    QString local(const QString &id, int i) const
    {
        return resources.path() + QStringLiteral("/m5/%1-%2.bin").arg(id).arg(i);
    }

    // Loads the lesson through the service instead of setting it directly, so the pane's lesson id
    // and its lesson belong together, as the download needs.
    void show(const QJsonObject &lesson)
    {
        serveLesson(lesson);
        pane->setLessonId(lesson.value("id").toString());
        ASSERT_TRUE(answered(pane->lessonHttpService()));
    }

    // The helper drops its lesson id at the end of a download, be it success, failure or
    // cancelling, so this says that it ended and not how. It is true at once when nothing is
    // running.
    bool finished() const
    {
        return testsupport::waitUntil([] { return !MaterialDownloadHelper::shared().lessonId(); }, 15000);
    }

    QMap<int, QByteArray> contents;
};

} // namespace

// End to end: the files arrive byte for byte under the resource root; the next click opens the
// folder through a file URL.
TEST_F(LessonDownloadTest, TheLessonsFilesArriveAndTheNextClickOpensTheirFolder)
{
    openPane();
    UrlCatcher catcher;
    catcher.catchSchemes({"file"});
    service->setFixedClock(QTime(10, 10));
    choose("50001");
    const std::optional<QList<ResourcePair>> pairs = pane->lessonResourcePaths();
    // An empty list would let the loop below pass without comparing a single file.
    ASSERT_TRUE(pairs && !pairs->isEmpty());
    LogCapture log;
    pane->downResourcesButton()->click();
    // The helper has taken the lesson before the click returns, so no wait is needed here.
    EXPECT_EQ(MaterialDownloadHelper::shared().lessonId(), std::optional<QString>("50001"));
    EXPECT_TRUE(pane->downloadProgressView()->isVisible());
    ASSERT_TRUE(finished());
    for (const ResourcePair &pair : *pairs) {
        // Takes everything after the first "/files/" in the address: "/files/m/a.pdf" gives
        // "m/a.pdf", which is looked up in the service's own data directory.
        const QString relative = QUrl(pair.path).path().section("/files/", 1);
        QFile served(service->dataDir() + "/files/" + relative), fetched(pair.local);
        ASSERT_TRUE(served.open(QIODevice::ReadOnly));
        ASSERT_TRUE(fetched.open(QIODevice::ReadOnly)) << pair.local.toStdString();
        EXPECT_EQ(fetched.readAll(), served.readAll());
        EXPECT_TRUE(pair.local.startsWith(resources.path() + "/"));
    }
    EXPECT_FALSE(pane->downloadProgressView()->isVisible());
    EXPECT_EQ(lastTextOverlay(root), QString("Class resources download successful!"));
    EXPECT_EQ(pane->downResourcesButton()->image().toImage(), ViewStyle::namedImage("lesson_loaded").toImage());
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains("I 下载资源"));
    EXPECT_TRUE(lines.contains("I 開始下載 lessonid = Optional(\"50001\") 所有資源"));
    EXPECT_TRUE(lines.contains("I 下載 lessonid = Optional(\"50001\") 所有資源成功"));
    EXPECT_TRUE(lines.contains("D 下載 lessonid = Optional(\"50001\") 所有資源進度: 1.0"));

    // The same button as before; with the files on disk it opens their folder instead of
    // downloading again.
    pane->downResourcesButton()->click();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(catcher.urls.first().isLocalFile());
    const QString folder = pane->lesson()->resources->first()->localFolder();
    EXPECT_EQ(QFileInfo(catcher.urls.first().toLocalFile()).absoluteFilePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(log.lines().contains("I 已下载资源就打开课程资源路径"));
}

// Three ends of a download, each checked by its text, by the files left on disk, by the log and by
// the button's picture.
TEST_F(LessonDownloadTest, EachEndOfADownloadShowsItsOwnText)
{
    openPane();
    struct Case
    {
        const char *name;
        bool serveSecond;
        QString secondMid;
        QString overlay;
        QList<int> after;
        QString logged;
    };
    // A failed transfer stops the row of files: the second fails, so the third is not fetched and
    // the first stays. A file without a usable folder is different: "../up" would lead out of the
    // resource root, so that file is left out while the first and third still arrive, and the
    // download as a whole counts as failed.
    const QList<Case> cases = {
        {"success",
         true,
         "m5",
         "Class resources download successful!",
         {1, 2, 3},
         "I 下載 lessonid = Optional(\"L1\") 所有資源成功"},
        {"the second file fails", false, "m5", "下载失败", {1}, "E 下載 lessonid = Optional(\"L2\") 所有資源失敗: "},
        {"the second has no safe place",
         true,
         "../up",
         "下载失败",
         {1, 3},
         "E 下載 lessonid = Optional(\"L3\") 所有資源失敗: no safe local path for f2"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for every row gives new file names, so files left by one row cannot pass for
        // those of the next. The ids L1 to L3 also appear in the expected log lines.
        const QString id = QStringLiteral("L%1").arg(++n);
        show(lessonWithFiles(id, c.serveSecond, c.secondMid));
        LogCapture log;
        pane->downResourcesHandle();
        ASSERT_TRUE(finished());
        EXPECT_EQ(lastTextOverlay(root), c.overlay);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(QFileInfo::exists(local(id, i)), c.after.contains(i)) << i;
        }
        const QStringList lines = log.lines();
        // Compares beginnings, because the reason that follows a failed transfer is not spelled
        // out in the table.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(c.logged); }))
            << lines.join(" | ").toStdString();
        // The loaded picture may appear after a full success alone; files that did arrive are not
        // enough.
        const bool loaded =
            pane->downResourcesButton()->image().toImage() == ViewStyle::namedImage("lesson_loaded").toImage();
        EXPECT_EQ(loaded, c.overlay == "Class resources download successful!");
    }
}

// One handler both starts and cancels; which one it does depends on whose download is running. It
// may cancel the shown lesson's own, while a foreign one must be left to finish.
TEST_F(LessonDownloadTest, TheButtonCancelsItsOwnAndWaitsForOthers)
{
    openPane();
    show(lessonWithFiles("C1"));
    // Files are fetched one after another, so once the second one's request has arrived the first
    // is already stored, and the held answer keeps the download open.
    service->holdAnswers("/dl/C1-2.bin");
    pane->downResourcesHandle();
    ASSERT_TRUE(testsupport::waitUntil([this] { return !requestsTo("/dl/C1-2.bin").isEmpty(); }));
    {
        LogCapture log;
        pane->downResourcesHandle(); // this lesson's: cancelled
        ASSERT_TRUE(finished());
        EXPECT_EQ(log.level('I'), (QStringList{"下载资源", "取消下载"}));
        // Cancelling is wanted by the teacher, so it must not be logged as an error.
        EXPECT_TRUE(log.level('E').isEmpty());
    }
    EXPECT_EQ(lastTextOverlay(root), QString("取消下载"));
    // Cancelling keeps the finished file and leaves nothing under the name of the one that was
    // broken off.
    EXPECT_TRUE(QFileInfo::exists(local("C1", 1)));
    EXPECT_FALSE(QFileInfo::exists(local("C1", 2)));
    EXPECT_EQ(pane->downResourcesButton()->image().toImage(), ViewStyle::namedImage("schedule_download").toImage());

    // Another download running (a lesson's, or all lessons'): only the busy line.
    for (const char *other : {"C9", "00000"}) {
        SCOPED_TRACE(other);
        // Uses the address whose answer is still held, so this download cannot end before the
        // button is pressed.
        MaterialDownloadHelper::shared().download(other, {service->baseUrl().toString() + "/dl/C1-2.bin"},
                                                  {resources.path() + "/other/C1-2.bin"});
        LogCapture log;
        pane->downResourcesHandle();
        EXPECT_EQ(overlay(), QString("Downloading, please try again later."));
        EXPECT_EQ(log.level('I'), QStringList{"下载资源"});
        // The press leaves the foreign download as it was; the test itself has to cancel it
        // afterwards.
        EXPECT_EQ(MaterialDownloadHelper::shared().lessonId(), std::optional<QString>(other));
        MaterialDownloadHelper::shared().cancel();
        ASSERT_TRUE(finished());
    }
    service->releaseAnswers("/dl/C1-2.bin");

    // No lesson: only the first line.
    pane->setLessonId(std::nullopt);
    // Begins after the lesson id was cleared, so what that clearing writes is not counted.
    LogCapture log;
    pane->setLesson(std::nullopt);
    pane->downResourcesHandle();
    EXPECT_EQ(log.level('I'), QStringList{"下载资源"});
}

// A download belongs to the lesson it started for: switching lessons leaves the new lesson's ring
// and button alone, and the lines keep naming the first lesson.
TEST_F(LessonDownloadTest, SwitchingLessonsMidDownloadKeepsTheNewLessonsLook)
{
    openPane();
    const QJsonObject first = lessonWithFiles("S1");
    const QJsonObject second = lessonWithFiles("S2");
    show(first);
    // The first two files come through and the third is held, so the lesson is switched close to
    // the end of the download.
    service->holdAnswers("/dl/S1-3.bin");
    pane->downResourcesHandle();
    ASSERT_TRUE(testsupport::waitUntil([this] { return !requestsTo("/dl/S1-3.bin").isEmpty(); }));
    // Started before the switch, so it also catches the closing line, which must still name S1.
    LogCapture log;
    show(second);
    EXPECT_FALSE(pane->downloadProgressView()->isVisible());
    EXPECT_TRUE(MaterialDownloadHelper::shared().lessonId()); // still the first lesson's
    service->releaseAnswers("/dl/S1-3.bin");
    ASSERT_TRUE(finished());
    EXPECT_FALSE(pane->downloadProgressView()->isVisible());
    // The download that just ended was S1's. The pane now shows S2, whose files are not there, so
    // its button must still offer the download.
    EXPECT_EQ(pane->downResourcesButton()->image().toImage(), ViewStyle::namedImage("schedule_download").toImage());
    EXPECT_TRUE(log.lines().contains("I 下載 lessonid = Optional(\"S1\") 所有資源成功"));
    EXPECT_TRUE(QFileInfo::exists(local("S1", 3)));
    EXPECT_FALSE(QFileInfo::exists(local("S2", 1)));
}

// Opening a classroom cancels whatever download runs.
TEST_F(LessonDownloadTest, OpeningAClassroomCancelsTheDownload)
{
    openPane();
    service->setFixedClock(QTime(10, 10));
    // Chosen first as the service's own lesson 50004, which may be entered at 10:10. The lesson
    // served next has the same id but the test's files, so the check still accepts it.
    choose("50004");
    const QJsonObject lesson = lessonWithFiles("50004");
    serveLesson(lesson);
    pane->loadLesson(false);
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    // With the second file held, the download cannot end by itself before the classroom opens.
    service->holdAnswers("/dl/50004-2.bin");
    pane->downResourcesHandle();
    ASSERT_TRUE(testsupport::waitUntil([this] { return !requestsTo("/dl/50004-2.bin").isEmpty(); }));
    pane->startClassHandle();
    ASSERT_TRUE(answered(pane->validateLessonHttpService()));
    ASSERT_NE(pane->learnWindowController(), nullptr);
    // The test does not cancel, and the held answer is released after this point, so the end of
    // the download can come only from opening the classroom.
    ASSERT_TRUE(finished());
    service->releaseAnswers("/dl/50004-2.bin");
    EXPECT_EQ(lastTextOverlay(root), QString("取消下载"));
    EXPECT_FALSE(QFileInfo::exists(local("50004", 2)));
}
