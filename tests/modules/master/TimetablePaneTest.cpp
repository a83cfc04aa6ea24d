// The timetable pane against the in-process sample service: its loads and answers with their log
// lines and overlays, the selection that follows the lesson, the personal centre, the settings
// sheet and the download of all courseware.
#include "MasterTestSupport.h"

#include "app/shell/AppDelegate.h"
#include "general/http/DownloadService.h"
#include "general/http/HttpErrorCode.h"
#include "general/http/MaterialDownloadHelper.h"
#include "general/http/ScheduleHttpServices.h"
#include "general/http/WebURLHttpService.h"
#include "general/utils/DispatchTimer.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/views/ImageDetailView.h"
#include "general/views/NSImageView.h"
#include "general/views/PieChartView.h"
#include "general/views/ProgressHUD.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewController.h"
#include "general/views/ViewSlots.h"
#include "general/views/ViewStyle.h"
#include "modules/master/ScheduleTableView.h"
#include "modules/master/ScheduleTableViewDataSource.h"
#include "modules/master/ScheduleTableViewDelegate.h"
#include "modules/master/ScheduleViewController.h"
#include "modules/setting/AboutViewController.h"
#include "modules/setting/SettingModule.h"
#include "modules/setting/SettingViewController.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QTest>
#include <QTimer>

using namespace mastertest;

namespace {

// Opens the timetable pane in a window, feeds it answers from the in-process service and reads the
// outcome from the pane, the overlay on the root, the log and the recorded requests. openPane()
// comes first, since `pane` is null until then and the timetable helpers go through it; after that
// an action is started and answered() waits until its request is gone. DownloadAllTest adds five
// served files and runs them through the shared MaterialDownloadHelper, whose lesson id is set as
// long as a run lasts. That helper outlives a test, so TearDown() stops what is still running.
const qint64 kFuture = QDateTime::currentSecsSinceEpoch() + 86400;

// A slot with students gets status 1 and counts as booked; slot("o", 0) has an id but status 0 and
// no students, so the choice of the first booked slot passes over it.
QJsonObject slot(const QString &id, int students = 1, const QJsonArray &resources = {})
{
    QJsonArray list;
    for (int i = 0; i < students; ++i)
        list.append(QJsonObject{{"id", QString::number(3100 + i)}});
    QJsonObject object{{"class_id", id},
                       {"begin_time", QString::number(kFuture)},
                       {"class_time", "25"},
                       {"status", students ? 1 : 0},
                       {"students", list}};
    if (!resources.isEmpty())
        object.insert("resource", resources);
    return object;
}

QJsonArray days(const QList<QJsonArray> &slotsByDay)
{
    QJsonArray list;
    // Days follow each other by 86400 s from a fixed start: the second list gets 1700086400. The
    // order of the lists is the order of the sections.
    qint64 stamp = 1700000000;
    for (const QJsonArray &daySlots : slotsByDay) {
        list.append(QJsonObject{{"timestamp", QString::number(stamp)}, {"data", daySlots}});
        stamp += 86400;
    }
    return list;
}

struct Announcements
{
    Announcements()
    {
        // The callback writes into this object, so the object must not move; the destructor takes
        // the observer away before the list goes.
        token = NotificationCenter::instance().addObserver(
            NotificationName::SelectedScheduleTimeChanged, [this](const Notification &n) {
                ids.append(n.object.toMap().value(QString(kSelectedScheduleLessonID)).toString());
            });
    }
    ~Announcements() { NotificationCenter::instance().removeObserver(token); }
    QStringList ids;
    NotificationCenter::Token token;
};

class TimetablePaneTest : public MasterFixture
{
protected:
    void TearDown() override
    {
        // A run left over by a failed test would go on reading from the fixture's service and
        // writing into its folder, so it is cancelled, and its end awaited, before the base class
        // clears up.
        if (MaterialDownloadHelper::shared().lessonId()) {
            MaterialDownloadHelper::shared().cancel();
            testsupport::waitUntil([] { return !MaterialDownloadHelper::shared().lessonId(); });
        }
        MasterFixture::TearDown();
    }

    // The pane in the window, loaded, its first answer handled.
    ScheduleViewController *openPane()
    {
        pane = new ScheduleViewController;
        pane->setRootController(root);
        // Adding the pane to the root's layout makes it a child of the root, which then owns it.
        // The checks below are EXPECT and not ASSERT, because ASSERT cannot be used in a function
        // that returns a value.
        root->layout()->addWidget(pane);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(pane->isViewLoaded());
        EXPECT_TRUE(answered());
        return pane;
    }

    bool answered(HttpService *service = nullptr)
    {
        // Without an argument the timetable's own service is watched. The wait ends at once when
        // no request was started, so a true result does not prove that a query went out; tests
        // that need this count the recorded requests.
        HttpService *waited = service ? service : pane->scheduleHttpService();
        return testsupport::waitUntil([waited] { return !waited->request(); }, 10000);
    }

    void answerTimetable(const QByteArray &body, bool background = false)
    {
        // The override has to be in place before reload() sends the query. A failed ASSERT ends
        // this helper only, not the test that called it.
        service->setOverride("/PcTeacher/getScheduleByDay", 200, body);
        pane->reload(background);
        ASSERT_TRUE(answered());
    }

    // What covers the window: "" nothing, "spinner", or the text of a text overlay.
    QString overlay() const
    {
        auto *hud = qobject_cast<ProgressHUD *>(ViewSlots::view(root, ViewController::progressHUDKey));
        // A progress view may still be held in its slot after it has left the window, so being
        // found is not enough: it must also be in a superview and showing.
        if (!hud || !ViewSlots::isInSuperview(hud) || !hud->isShowing())
            return QString();
        return hud->mode() == ProgressHUD::Mode::Text ? hud->labelText() : QStringLiteral("spinner");
    }
    bool placeholderShown() const
    {
        ImageDetailView *view = ViewController::noDataView(root);
        // As with the progress view, a placeholder that is held but no longer in a superview
        // counts as not shown.
        return view && ViewSlots::isInSuperview(view);
    }

    QStringList lessonIds() const
    {
        // An absent timetable and an empty one both give an empty list here, so tests that tell
        // them apart look at dates() as well. A slot without an id adds an empty string.
        QStringList ids;
        for (const ScheduleDate &day : pane->dates().value_or(QList<ScheduleDate>()))
            for (const ScheduleTime &time : day.times.value_or(QList<ScheduleTime>()))
                ids.append(time.id.value_or(QString()));
        return ids;
    }

    // Becomes null when the pane is deleted, whether by a test or by its parent.
    QPointer<ScheduleViewController> pane;
};

} // namespace

// End to end: the query names local midnight and two days, the first booked slot is chosen and
// announced, and a click on another slot announces that one.
TEST_F(TimetablePaneTest, FirstLoadAsksForTodayAndTomorrowAndChoosesTheFirstBookedSlot)
{
    service->setFixedClock(QTime(10, 10));
    // Listener and log must exist before the pane opens, because the first answer already
    // announces a lesson and logs its success.
    Announcements heard;
    LogCapture log;
    openPane();
    const QList<RecordedRequest> queries = requestsTo("/PcTeacher/getScheduleByDay");
    ASSERT_EQ(queries.size(), 1);
    // Computed on the local clock, as the query's date is expected to be the local start of the
    // day and not the UTC one.
    const qint64 midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    EXPECT_EQ(queries.first().queryValue("date"), QString::number(midnight));
    EXPECT_EQ(queries.first().queryValue("days"), QString("2"));
    EXPECT_EQ(heard.ids, QStringList{"50001"});
    EXPECT_EQ(pane->delegate()->selectedIndexPath(), (NSIndexPath{0, 1}));
    // The quiet reload: every 120 s, the first one 120 s after the view loaded.
    ASSERT_NE(pane->timer(), nullptr);
    EXPECT_EQ(pane->timer()->interval(), 120);
    EXPECT_TRUE(pane->timer()->repeats());
    EXPECT_TRUE(pane->timer()->hasSource());
    EXPECT_EQ(overlay(), QString());
    EXPECT_TRUE(log.level('I').contains("刷新课表成功!"));
    EXPECT_EQ(pane->nameLabel()->text(), QString("Pemvo"));
    EXPECT_FALSE(pane->avatarImageView()->image().isNull());

    // The open 13:30 slot is the fourth slot (after 08:30, 10:00 and the 10:20 lesson).
    const QRect rect = pane->tableView()->visualRect(pane->dataSource()->index(4));
    QTest::mouseClick(pane->tableView()->viewport(), Qt::LeftButton, {}, rect.center());
    // The list has grown by one entry, so the click announced its slot once.
    EXPECT_EQ(heard.ids, (QStringList{"50001", "50003"}));
}

TEST_F(TimetablePaneTest, EachTimetableAnswerFillsTheTableOrLeavesItAsTheRulesSay)
{
    openPane();
    const QByteArray twoDays = envelope(days({QJsonArray{slot("a")}, QJsonArray{slot("b")}}));
    struct Case
    {
        const char *name;
        QByteArray body;
        std::optional<QStringList> ids; // none: the timetable is absent
        QString overlay;
        QStringList errors;
    };
    // Three outcomes. A list replaces the timetable, even an empty one. Data that is no list, and
    // code 404, make it absent. Another error code, or a reply that is no object, keeps "a" and
    // "b". For a 404 the service's message is shown as it came, tags included; without a message
    // the pane shows a text of its own, while the log line keeps the empty message.
    const QList<Case> cases = {
        {"an empty list", envelope(QJsonArray{}), QStringList{}, "", {}},
        {"an object", envelope(QJsonObject{{"a", 1}}), std::nullopt, "", {"无法解析课表数据"}},
        {"no data", envelope(QJsonValue::Null), std::nullopt, "", {"无法解析课表数据"}},
        {"a day that is no object", envelope(QJsonArray{7}), QStringList{}, "", {}},
        {"404 with a message",
         envelope(QJsonValue::Null, 404, "No timetable <b>yet</b>"),
         std::nullopt,
         "No timetable <b>yet</b>",
         {"刷新课表失败, error = {code = 404, message = No timetable <b>yet</b>}"}},
        {"404 without a message",
         envelope(QJsonValue::Null, 404, QJsonValue::Undefined),
         std::nullopt,
         "暂无预约数据",
         {"刷新课表失败, error = {code = 404, message = }"}},
        {"another code",
         envelope(QJsonValue::Null, 500, "down"),
         QStringList{"a", "b"},
         "",
         {"刷新课表失败, error = {code = 500, message = down}"}},
        {"a reply that is no object", QByteArray("[1,2]"), QStringList{"a", "b"}, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from two filled days, so that a timetable that was kept can be
        // told from one that was emptied.
        answerTimetable(twoDays);
        ASSERT_EQ(lessonIds(), (QStringList{"a", "b"}));
        // Started after the two-day answer, so that only lines of the case itself are looked at.
        LogCapture log;
        answerTimetable(c.body);
        EXPECT_EQ(pane->dates().has_value(), c.ids.has_value());
        if (c.ids) {
            EXPECT_EQ(lessonIds(), *c.ids);
        }
        EXPECT_EQ(lastTextOverlay(root), c.overlay);
        // When no text is expected, the spinner must be gone too. In the 404 cases the text itself
        // may still be up, so the overlay is not checked for them.
        if (c.overlay.isEmpty()) {
            EXPECT_EQ(overlay(), QString());
        }
        EXPECT_FALSE(placeholderShown());
        const QStringList errors = log.level('E');
        // Only asks that the expected lines are there; other error lines may stand beside them,
        // and a case with an empty list checks nothing here.
        for (const QString &error : c.errors) {
            EXPECT_TRUE(errors.contains(error)) << errors.join(" | ").toStdString();
        }
        // Absent and empty alike leave nothing to download, so the button must be off in both
        // cases.
        if (!pane->dates() || pane->dates()->isEmpty()) {
            EXPECT_FALSE(pane->downResourcesButton()->isEnabled());
        }
        if (!pane->dates()) {
            EXPECT_EQ(pane->dataSource()->rowCount(), 0);
        }
    }
    // The non-object day keeps its place with nothing in it.
    answerTimetable(envelope(QJsonArray{7, days({QJsonArray{slot("z")}}).first()}));
    // The list holds the number 7 and one real day. Dropping the 7 would shift the real day to
    // section 0, so it stays as a day without a date or slots.
    ASSERT_EQ(pane->dates()->size(), 2);
    EXPECT_FALSE(pane->dates()->first().date.has_value());
    EXPECT_EQ(lessonIds(), QStringList{"z"});
}

// Transport failures reach the pane as they would from the network.
TEST_F(TimetablePaneTest, OfflineShowsTheRetryPlaceholderAndOtherFailuresOnlyClearIt)
{
    openPane();
    const QStringList before = lessonIds();
    LogCapture log;
    // Calls the pane's failure handler directly with its own service, so no connection has to be
    // cut to see what being offline does.
    pane->httpServiceFailedWithError(pane->scheduleHttpService(), std::nullopt,
                                     HttpError::transport(HttpErrorCode::Login::notConnected, "offline"));
    EXPECT_TRUE(placeholderShown());
    // take() also empties the log, so the next comparison sees only later lines. Being offline
    // adds an info line after the error; the time-out further down logs the error alone.
    EXPECT_EQ(log.take(), (QStringList{"E 刷新课表失败, error = offline (-1009)", "I 无网络导致获取预约课程失败"}));
    EXPECT_EQ(lessonIds(), before);

    // Retry: the spinner again and a new query.
    const int sent = requestsTo("/PcTeacher/getScheduleByDay").size();
    // The late answer keeps the query pending while the spinner is looked at.
    service->setDelay("/PcTeacher/getScheduleByDay", 300);
    ViewController::noDataView(root)->button()->click();
    EXPECT_EQ(overlay(), QString("spinner"));
    ASSERT_TRUE(answered());
    service->setDelay("/PcTeacher/getScheduleByDay", 0);
    // Exactly one more request than before: the click on the button sends a single query.
    EXPECT_EQ(requestsTo("/PcTeacher/getScheduleByDay").size(), sent + 1);
    EXPECT_FALSE(placeholderShown());

    // Puts the placeholder up again so that the time-out has something to take away; the lines
    // this logs are dropped before the time-out is reported.
    pane->httpServiceFailedWithError(pane->scheduleHttpService(), std::nullopt,
                                     HttpError::transport(HttpErrorCode::Login::notConnected, "offline"));
    log.take();
    pane->httpServiceFailedWithError(pane->scheduleHttpService(), std::nullopt,
                                     HttpError::transport(HttpErrorCode::Transport::timedOut, "timed out"));
    EXPECT_FALSE(placeholderShown());
    EXPECT_EQ(log.take(), QStringList{"E 刷新课表失败, error = timed out (-1001)"});
    EXPECT_EQ(lessonIds(), before);
}

// A newer query cancels the pending one, whose -999 changes nothing; a tick while a query is
// pending sends nothing; a quiet answer leaves another action's overlay up.
TEST_F(TimetablePaneTest, OverlappingLoadsKeepTheScreenOfTheLatest)
{
    // The same first booked lesson at any hour (just after midnight the day's "soon" lesson comes first).
    service->setFixedClock(QTime(10, 10));
    openPane();
    // Created after the pane has opened, so the announcement of the first load is not in the list.
    Announcements heard;
    // Held answers: both queries stay pending for as long as the test needs.
    service->holdAnswers("/PcTeacher/getScheduleByDay");
    pane->reload(false);
    // Two requests: the one sent on opening and the one just held. Waiting for the count makes
    // sure that the second has reached the service before it is cancelled.
    ASSERT_TRUE(testsupport::waitUntil([this] { return requestsTo("/PcTeacher/getScheduleByDay").size() == 2; }));
    // Kept only to compare addresses: if the tick had started a query of its own, request() would
    // give another reply.
    const QNetworkReply *pending = pane->scheduleHttpService()->request();
    ASSERT_TRUE(pending);
    pane->timer()->fire(); // pending: nothing sent
    EXPECT_EQ(pane->scheduleHttpService()->request(), pending);
    LogCapture log;
    pane->reload(false); // cancels the first
    // Checked twice: here right after the cancelling reload, and again once the cancelled query
    // has reported its failure. A handler that hid the overlay for any failure would pass here and
    // fail there.
    EXPECT_EQ(overlay(), QString("spinner"));
    // The cancelled query reports on a later turn; the newer one is still held then.
    ASSERT_TRUE(testsupport::waitUntil(
        [&log] { return log.level('E').contains(QString::fromUtf8("刷新课表失败, error = cancelled (-999)")); }));
    EXPECT_EQ(overlay(), QString("spinner")); // the cancelled one hid nothing
    ASSERT_TRUE(testsupport::waitUntil([this] { return requestsTo("/PcTeacher/getScheduleByDay").size() == 3; }));
    service->releaseAnswers("/PcTeacher/getScheduleByDay");
    ASSERT_TRUE(answered());
    // A query of the tick would have gone out before the last one, which is answered now.
    EXPECT_EQ(requestsTo("/PcTeacher/getScheduleByDay").size(), 3);
    EXPECT_EQ(overlay(), QString());
    // The lesson was chosen already, yet a foreground load announces it again; this one entry
    // comes from the newest query, as the cancelled one announced nothing.
    EXPECT_EQ(heard.ids, QStringList{"50001"}); // the foreground answer kept choosing

    service->holdAnswers("/Public/webUrl");
    // The held answer keeps the personal centre's spinner up. No timetable query is pending now,
    // so this tick, unlike the one above, may send one.
    pane->avatarButtonHandle();
    pane->timer()->fire();
    ASSERT_TRUE(answered());
    EXPECT_EQ(overlay(), QString("spinner")); // still the personal centre's
    service->releaseAnswers("/Public/webUrl");
    ASSERT_TRUE(answered(pane->webURLHttpService()));
    EXPECT_EQ(overlay(), QString());
    // Still a single entry: the quiet load that the tick started announced nothing.
    EXPECT_EQ(heard.ids, QStringList{"50001"});
}

TEST_F(TimetablePaneTest, SelectionFollowsTheLessonThroughEveryLoad)
{
    openPane();
    Announcements heard;
    // The lesson chosen on opening is not in this answer, so the foreground load falls back to the
    // first booked slot. "o" on row 1 has no students, which makes it "a" on row 2.
    answerTimetable(envelope(days({QJsonArray{slot("o", 0), slot("a"), slot("b")}, QJsonArray{slot("c")}})));
    EXPECT_EQ(heard.ids, QStringList{"a"}); // the old selection is gone: first booked slot
    heard.ids.clear();
    EXPECT_EQ(pane->delegate()->selectedIndexPath(), (NSIndexPath{0, 2}));
    // Chooses "b" as the lesson to follow. Storing a path announces it, so the list is cleared
    // again before the cases start.
    pane->delegate()->setSelectedIndexPath(NSIndexPath{0, 3});
    heard.ids.clear();

    struct Case
    {
        const char *name;
        QList<QJsonArray> daySlots;
        bool background;
        std::optional<NSIndexPath> selected;
        QStringList announced;
    };
    // The cases build on each other, so their order matters. "b" moves from {0, 3} to {0, 4}, {0,
    // 1} and {1, 2}, then disappears in a quiet load, which leaves nothing chosen and picks no
    // other. The next foreground load picks "a" at {0, 2}. In the last case "a" is gone and
    // neither slot has a student, so the first slot, "o", is taken. Foreground loads announce the
    // choice even when the lesson is the same; quiet ones stay silent.
    const QList<Case> cases = {
        {"a slot inserted before it, quietly",
         {QJsonArray{slot("n"), slot("o", 0), slot("a"), slot("b")}},
         true,
         NSIndexPath{0, 4},
         {}},
        {"reordered, in the foreground", {QJsonArray{slot("b"), slot("a")}}, false, NSIndexPath{0, 1}, {"b"}},
        {"moved to the next day",
         {QJsonArray{slot("a")}, QJsonArray{slot("x"), slot("b")}},
         false,
         NSIndexPath{1, 2},
         {"b"}},
        {"gone, quietly", {QJsonArray{slot("o", 0), slot("a")}}, true, std::nullopt, {}},
        {"nothing chosen, foreground: first booked",
         {QJsonArray{slot("o", 0), slot("a")}},
         false,
         NSIndexPath{0, 2},
         {"a"}},
        {"gone in the foreground: first booked",
         {QJsonArray{slot("o", 0), slot("p", 0)}},
         false,
         NSIndexPath{0, 1},
         {"o"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerTimetable(envelope(days(c.daySlots)), c.background);
        EXPECT_EQ(pane->delegate()->selectedIndexPath(), c.selected);
        EXPECT_EQ(heard.ids, c.announced);
        heard.ids.clear();
        // The table's chosen row is the same place.
        const int row = pane->tableView()->selectedRow();
        // A negative row means that the table has no choice, which must match an absent path in
        // the delegate.
        EXPECT_EQ(row < 0 ? std::nullopt : pane->dataSource()->indexPathForRow(row), c.selected);
    }
}

TEST_F(TimetablePaneTest, PersonalCentreOpensOnlyWebAddresses)
{
    openPane();
    UrlCatcher catcher;
    // The schemes that must be refused are caught as well, so that opening one of them would show
    // up in `urls`.
    catcher.catchSchemes({"http", "https", "file", "javascript", "ftp"});
    struct Case
    {
        const char *name;
        QJsonValue data;
        QString opened;
        QString logged;
    };
    // An address opens when it is http or https and the other values beside it are strings too: a
    // title does no harm, a number makes the whole answer unusable. A leading blank is not trimmed
    // but refused. The error line describes the data by keys and kinds of value, so it can be
    // logged without giving the address away.
    const QList<Case> cases = {
        {"https", QJsonObject{{"url", "https://centre.example/t?token=s3cret"}},
         "https://centre.example/t?token=s3cret", "I 跳转到个人中心"},
        {"http", QJsonObject{{"url", "http://centre.example/t"}, {"title", "x"}}, "http://centre.example/t",
         "I 跳转到个人中心"},
        {"empty", QJsonObject{{"url", ""}}, "", "E 无法解析数据 data = {\"url\": empty string}"},
        {"no url", QJsonObject{{"link", "https://a.example"}}, "", "E 无法解析数据 data = {\"link\": string}"},
        {"a number beside it", QJsonObject{{"url", "https://a.example/s3cret"}, {"n", 1}}, "",
         "E 无法解析数据 data = {\"n\": number, \"url\": string}"},
        {"file", QJsonObject{{"url", "file:///etc/passwd"}}, "", "E 无法解析数据 data = {\"url\": string}"},
        {"javascript", QJsonObject{{"url", "javascript:alert(1)"}}, "", "E 无法解析数据 data = {\"url\": string}"},
        {"leading blank", QJsonObject{{"url", " https://centre.example/t"}}, "",
         "E 无法解析数据 data = {\"url\": string}"},
        {"a list", QJsonArray{1}, "", "E 无法解析数据 data = [1 items]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        catcher.urls.clear();
        service->setOverride("/Public/webUrl", 200, envelope(c.data));
        LogCapture log;
        pane->avatarButtonHandle();
        EXPECT_EQ(overlay(), QString("spinner"));
        ASSERT_TRUE(answered(pane->webURLHttpService()));
        EXPECT_EQ(overlay(), QString());
        EXPECT_EQ(catcher.urls.isEmpty() ? QString() : catcher.urls.first().toString(), c.opened);
        // Other layers log during the request too, so only the lines on the personal centre and on
        // unreadable data are compared.
        QStringList paneLines;
        for (const QString &line : log.lines()) {
            if (line.contains("个人中心") || line.contains("无法解析数据"))
                paneLines.append(line);
        }
        // The success line comes even when the address is refused, because it speaks of the
        // request, and the data is judged after it.
        EXPECT_EQ(paneLines, (QStringList{"I 前往个人中心", "I 获取个人中心地址成功!", c.logged}));
        // The addresses of two cases contain this text; neither the success line nor the error
        // line may repeat it.
        EXPECT_FALSE(paneLines.join(' ').contains("s3cret"));
    }
    const QList<RecordedRequest> queries = requestsTo("/Public/webUrl");
    EXPECT_EQ(queries.last().queryValue("source"), QString("10"));
    EXPECT_EQ(queries.last().queryValue("type"), QString("1"));
}

TEST_F(TimetablePaneTest, SettingsOpenOnTheirFirstPageAndAboutOnItsOwn)
{
    openPane();
    {
        // Before the storyboards are registered there is no sheet to build: the button and the
        // notice each log one error, and only the button logs its own line first.
        LogCapture log;
        pane->settingHandle();
        NotificationCenter::instance().post(NotificationName::ShowSettingViewControllerWithAboutTag);
        EXPECT_EQ(log.lines(), (QStringList{"I 前往设置页面", "E Load SettingViewController error!",
                                            "E Load SettingViewController error!"}));
    }
    SettingModule::registerStoryboards();
    AppDelegate::shared().setWindow(window); // the sheet's host
    struct Case
    {
        const char *name;
        std::function<void()> open;
        int row;
    };
    const QList<Case> cases = {
        {"the settings button: the first page", [this] { pane->settingHandle(); }, 0},
        // About opens its own page, not the device test, which would turn camera and microphone on.
        {"About", [] { NotificationCenter::instance().post(NotificationName::ShowSettingViewControllerWithAboutTag); },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        // The sheet is watched through a QPointer, which becomes null once the closed sheet has
        // been deleted.
        QPointer<SettingViewController> sheet = window->findChild<SettingViewController *>();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->selectedRow(), c.row);
        // The About page must be showing exactly when row 2 is expected; for the settings button
        // the cast has to give null.
        EXPECT_EQ(qobject_cast<AboutViewController *>(sheet->currentSubControlelr()) != nullptr, c.row == 2);
        sheet->close();
        // The sheet is deleted some time after close(). Without this wait, findChild() in the next
        // case could still find the old one.
        ASSERT_TRUE(testsupport::waitUntil([&sheet] { return !sheet; }));
    }
    // Gone with its pane: the notice opens nothing.
    delete pane.data();
    NotificationCenter::instance().post(NotificationName::ShowSettingViewControllerWithAboutTag);
    EXPECT_EQ(window->findChild<SettingViewController *>(), nullptr);
    // The factory and the shared delegate's window outlive this test, so both are taken back; the
    // first half of this test itself relies on finding no factory.
    Storyboard::unregisterFactory("Setting", "setting_controller");
    AppDelegate::shared().setWindow(nullptr);
}

TEST_F(TimetablePaneTest, HoverLooksAndTheEndOfThePane)
{
    openPane();
    NSHoverButton *reload = pane->reloadButton();
    // Asks the button for its effect on every call, so a replaced effect would be read as well.
    // The button must carry a drop shadow, or the cast gives null.
    auto blur = [reload] { return qobject_cast<QGraphicsDropShadowEffect *>(reload->graphicsEffect())->blurRadius(); };
    EXPECT_EQ(blur(), 12);
    // The handlers are called directly, so the test does not depend on where the real mouse
    // pointer is. Entering halves the blur from 12 to 6, leaving restores it.
    reload->mouseEnterHandle()(reload);
    EXPECT_EQ(reload->backgroundColor().rgb(), QColor(0xf7, 0xf7, 0xf7).rgb());
    EXPECT_EQ(blur(), 6);
    reload->mouseExitedHandle()(reload);
    EXPECT_EQ(reload->backgroundColor().rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(blur(), 12);

    // Everything present (the sample lessons' files are not): hovering the download button does nothing.
    answerTimetable(envelope(QJsonArray{}));
    NSHoverButton *download = pane->downResourcesButton();
    // With an empty timetable there is nothing to fetch, and the button shows the "loaded" image;
    // the hover handler must not swap it for another one.
    const QImage loaded = ViewStyle::namedImage("lesson_loaded").toImage();
    EXPECT_EQ(download->image().toImage(), loaded);
    download->mouseEnterHandle()(download);
    EXPECT_EQ(download->image().toImage(), loaded);

    LogCapture log;
    // Taken before the deletion and compared as a difference, since other objects may observe the
    // same notice.
    const int observers =
        NotificationCenter::instance().observerCount(NotificationName::ShowSettingViewControllerWithAboutTag);
    delete pane.data();
    EXPECT_TRUE(log.level('D').contains("ScheduleViewController deinit"));
    EXPECT_EQ(NotificationCenter::instance().observerCount(NotificationName::ShowSettingViewControllerWithAboutTag),
              observers - 1);
}

// --- download of all courseware ---------------------------------------------------------------

namespace {

// The two blanks after "One-Click," and the blank after the line break belong to the text.
// startDownload() compares the whole string and also its length, 251.
const QString kQuestion = QStringLiteral(
    "Clicking the \"Ok\" button to download all the resources of classes for both today and tomorrow by "
    "One-Click,  including materials, audios, and videos.\n Please download it at non-classing time for it "
    "may take longer time to download all these resources.");

class DownloadAllTest : public TimetablePaneTest
{
protected:
    // Five files of material "m9", three for lesson "a" and two for lesson "b"; `mid` names the
    // material of the third one.
    void serveFiles(const QString &thirdMid = "m9", bool serveThird = true)
    {
        // Each run has paths of its own, so a file served for an earlier run is not there now.
        const QString folder = QStringLiteral("/dl/run%1").arg(++runs);
        QJsonArray first, second;
        for (int i = 1; i <= 5; ++i) {
            // Each file has its own length and letter: file 1 is "file 1" and 1000 times "b", 1006
            // bytes, and file 5 has 5006. A swapped or cut file is noticed. File i is found at
            // contents.at(i - 1), so the list has to be cleared before files are served again.
            const QByteArray bytes = QByteArray("file ") + QByteArray::number(i) + QByteArray(1000 * i, char('a' + i));
            const QString path = folder + QStringLiteral("/f%1.bin").arg(i);
            // Without serveThird the lesson still lists file 3, but the service has nothing to
            // give for it, so the run meets a real failure.
            if (i != 3 || serveThird)
                service->addFile(path, bytes);
            contents.append(bytes);
            const QJsonObject resource{{"type", 1},
                                       {"id", QStringLiteral("r%1").arg(i)},
                                       {"mid", i == 3 ? thirdMid : QStringLiteral("m9")},
                                       {"name", QStringLiteral("f%1").arg(i)},
                                       {"path", service->baseUrl().toString() + path}};
            (i <= 3 ? first : second).append(resource);
        }
        answerTimetable(envelope(days({QJsonArray{slot("a", 1, first), slot("b", 1, second)}})));
    }

    // Where the pane is expected to put a file: in a folder named after the material id, under the
    // test's resources folder.
    QString local(int i) const { return resources.path() + QStringLiteral("/m9/f%1.bin").arg(i); }

    QByteArray read(int i) const
    {
        // A file that cannot be opened reads as empty, so whether it is there is checked apart
        // from its content.
        QFile file(local(i));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Clicks the button and answers the question with OK.
    void startDownload()
    {
        // The handler is called directly, so it runs even when the button is disabled. The run
        // starts only after OK is pressed in the single question.
        pane->downloadHandle();
        const QList<QDialog *> alerts = openAlerts();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alertMessage(alerts.first()), kQuestion);
        EXPECT_EQ(kQuestion.size(), 251);
        press(alerts.first(), "okButton");
    }

    bool finished() const
    {
        // The id goes away at the end of a run whether it succeeded, failed or was cancelled, so
        // how the run ended has to be checked separately. With no run going on, this is true at
        // once.
        return testsupport::waitUntil([] { return !MaterialDownloadHelper::shared().lessonId(); }, 15000);
    }

    QList<QByteArray> contents;
    int runs = 0;
};

} // namespace

TEST_F(DownloadAllTest, ARunEndsInSuccessOnlyWhenEveryFileIsThere)
{
    openPane();
    struct Case
    {
        const char *name;
        QList<int> present; // files on disk before the run
        bool serveThird;    // the service has file 3
        QString thirdMid;   // its material id
        QList<int> after;   // files on disk after the run
        QString ending;     // "alert", or the text overlay
        QString logged;
    };
    // The two failures differ. When the service does not have file 3, the run stops there and
    // files 4 and 5 are never written. When the material id is "..", file 3 alone is left out, as
    // its folder would lie outside the resources folder; files 4 and 5 still arrive, but the run
    // ends as a failure.
    const QList<Case> cases = {
        {"nothing present", {}, true, "m9", {1, 2, 3, 4, 5}, "alert", "I 下載所有資源成功"},
        {"two present, skipped", {1, 2}, true, "m9", {1, 2, 3, 4, 5}, "alert", "I 下載所有資源成功"},
        {"file 3 fails", {}, false, "m9", {1, 2}, "下载失败", "E 下載所有資源失敗: "},
        {"file 3 has no safe place",
         {},
         true,
         "..",
         {1, 2, 4, 5},
         "下载失败",
         "E 下載所有資源失敗: no safe local path for f3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the files of the case before; the pane would otherwise take them as present and
        // skip them.
        QDir(resources.path()).removeRecursively();
        contents.clear();
        serveFiles(c.thirdMid, c.serveThird);
        for (int i : c.present) {
            QDir().mkpath(QFileInfo(local(i)).path());
            QFile file(local(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Content that the service never sends: if a present file were fetched again, "kept"
            // would be overwritten and the comparison below would fail.
            file.write("kept");
        }
        EXPECT_TRUE(pane->downResourcesButton()->isEnabled());
        LogCapture log;
        service->setDelay("/f4.bin", 200);
        startDownload();
        // The download of everything runs under this fixed id rather than a lesson's own.
        EXPECT_EQ(MaterialDownloadHelper::shared().lessonId(), std::optional<QString>("00000"));
        EXPECT_TRUE(pane->downloadProgressView()->isVisible());
        ASSERT_TRUE(finished());
        service->setDelay("/f4.bin", 0);
        EXPECT_FALSE(pane->downloadProgressView()->isVisible());
        for (int i = 1; i <= 5; ++i) {
            EXPECT_EQ(QFileInfo::exists(local(i)), c.after.contains(i)) << i;
            if (c.after.contains(i)) {
                // A file that was present must still read "kept"; the others must equal what was
                // served, byte for byte.
                EXPECT_EQ(read(i), c.present.contains(i) ? QByteArray("kept") : contents.at(i - 1)) << i;
            }
        }
        // No partial file of the failed one under its name or beside it.
        QStringList onDisk = QDir(resources.path() + "/m9").entryList(QDir::Files | QDir::Hidden);
        // The marker in the folder is no courseware file. Hidden files are listed on purpose, so
        // that a partial file with a hidden name is counted too.
        onDisk.removeAll(QString::fromLatin1(DownloadService::downloadedFolderMarker));
        EXPECT_EQ(onDisk.size(), c.after.size()) << onDisk.join(' ').toStdString();
        const QStringList lines = log.lines();
        EXPECT_TRUE(lines.contains("I 确认下载"));
        EXPECT_TRUE(lines.contains("I 開始下載所有資源"));
        // Only the beginning is compared, because the text after the colon in the failure of file
        // 3 is left open; the case with ".." spells out its whole line.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(c.logged); }))
            << lines.join(" | ").toStdString();
        if (c.ending == "alert") {
            const QList<QDialog *> alerts = openAlerts();
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_EQ(alertMessage(alerts.first()), QString("All class resources download successful!"));
            // Closes the alert, as the next case expects to find exactly one open alert when it
            // starts its run.
            press(alerts.first(), "okButton");
            EXPECT_FALSE(pane->downResourcesButton()->isEnabled());
            EXPECT_EQ(pane->downResourcesButton()->image().toImage(), ViewStyle::namedImage("lesson_loaded").toImage());
        } else {
            EXPECT_TRUE(openAlerts().isEmpty());
            EXPECT_EQ(lastTextOverlay(root), c.ending);
            // After a failure the button stays on, so that the download can be tried again.
            EXPECT_TRUE(pane->downResourcesButton()->isEnabled());
        }
    }
}

TEST_F(DownloadAllTest, TheButtonCancelsItsOwnRunAndWaitsForAnotherOne)
{
    openPane();
    serveFiles();
    service->holdAnswers("/f2.bin"); // pending until the end: both runs are cancelled
    startDownload();
    // Files are fetched one after another, so once file 2 has been asked for, file 1 is complete.
    // This is why the cancelled run leaves file 1 and no file 2.
    ASSERT_TRUE(testsupport::waitUntil([this] { return !requestsTo("/f2.bin").isEmpty(); }));
    LogCapture log;
    pane->downloadHandle(); // its own run: cancelled at once, no question
    EXPECT_TRUE(openAlerts().isEmpty());
    ASSERT_TRUE(finished());
    EXPECT_EQ(lastTextOverlay(root), QString("取消下载"));
    EXPECT_FALSE(pane->downloadProgressView()->isVisible());
    EXPECT_TRUE(QFileInfo::exists(local(1)));
    EXPECT_FALSE(QFileInfo::exists(local(2)));
    // Cancelling is no failure: the overlay says so, and the failure line must not be logged.
    EXPECT_EQ(log.level('E').filter("下載所有資源失敗").size(), 0);

    // Another lesson's download: only the busy line.
    const QString other = resources.path() + "/other/f2.bin";
    // The first list holds the addresses, the second the local path for each of them. serveFiles()
    // ran once in this test, so its folder is run1, and file 2 is still held, which keeps this run
    // pending.
    MaterialDownloadHelper::shared().download("777", {service->baseUrl().toString() + "/dl/run1/f2.bin"}, {other});
    pane->downloadHandle();
    EXPECT_TRUE(openAlerts().isEmpty());
    EXPECT_EQ(overlay(), QString("Downloading, please try again later."));
    // The button stops only the run it started; the other lesson's run goes on until the test
    // cancels it.
    EXPECT_EQ(MaterialDownloadHelper::shared().lessonId(), std::optional<QString>("777"));
    MaterialDownloadHelper::shared().cancel();
    ASSERT_TRUE(finished());
    service->releaseAnswers("/f2.bin");

    // Cancel or the close box of the question: nothing after the first line.
    for (const char *button : {"cancelButton", "closeButton"}) {
        LogCapture quiet;
        // No run is going on any more, so the button asks its question again instead of
        // cancelling.
        pane->downloadHandle();
        ASSERT_EQ(openAlerts().size(), 1);
        press(openAlerts().first(), button);
        EXPECT_TRUE(openAlerts().isEmpty());
        // One turn of the event loop: whatever the button queued has run by then.
        bool turned = false;
        QTimer::singleShot(0, [&turned] { turned = true; });
        ASSERT_TRUE(testsupport::waitUntil([&turned] { return turned; }));
        // Lines of other layers (a late answer of the cancelled run) may come too; none of the
        // download of all may follow the question.
        const QStringList lines = quiet.level('I');
        EXPECT_EQ(lines.count("弹框提示是否下载所有教材？"), 1) << lines.join('\n').toStdString();
        for (const char *line : {"确认下载", "開始下載所有資源", "下載所有資源成功"})
            EXPECT_FALSE(lines.contains(QString::fromUtf8(line))) << lines.join('\n').toStdString();
        // No lesson id means that turning the question down started no run.
        EXPECT_FALSE(MaterialDownloadHelper::shared().lessonId());
    }
}

TEST_F(DownloadAllTest, OkWithNothingToFetchStartsNothing)
{
    openPane();
    // Neither slot lists a resource, so there is nothing to fetch and the button is off. Calling
    // the handler directly still brings up the question, and OK must cope with an empty list.
    answerTimetable(envelope(days({QJsonArray{slot("a"), slot("b", 0)}})));
    EXPECT_FALSE(pane->downResourcesButton()->isEnabled());
    LogCapture log;
    pane->downloadHandle();
    ASSERT_EQ(openAlerts().size(), 1);
    press(openAlerts().first(), "okButton");
    // The log stops at the confirmation: the line that announces the start of a run does not
    // follow.
    EXPECT_EQ(log.level('I'), (QStringList{"弹框提示是否下载所有教材？", "确认下载"}));
    EXPECT_FALSE(MaterialDownloadHelper::shared().lessonId());
    EXPECT_FALSE(pane->downloadProgressView()->isVisible());
}

// End to end with the sample lessons: every listed file arrives byte for byte.
TEST_F(DownloadAllTest, SampleLessonsDownloadCompletely)
{
    openPane();
    const std::optional<QList<ResourcePair>> pairs = pane->resourcePaths();
    ASSERT_TRUE(pairs && !pairs->isEmpty());
    EXPECT_TRUE(pane->downResourcesButton()->isEnabled());
    startDownload();
    ASSERT_TRUE(finished());
    for (const ResourcePair &pair : *pairs) {
        SCOPED_TRACE(pair.path.toStdString());
        // Takes what follows the first "/files/" in the address: a path such as /files/a/b.pdf
        // gives a/b.pdf, which is looked up under the service's own "files" folder for comparison.
        const QString relative = QUrl(pair.path).path().section("/files/", 1);
        QFile served(service->dataDir() + "/files/" + relative), fetched(pair.local);
        ASSERT_TRUE(served.open(QIODevice::ReadOnly));
        ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
        EXPECT_EQ(fetched.readAll(), served.readAll());
        // Each target must lie inside the test's resources folder; the slash keeps a neighbouring
        // folder whose name merely starts the same from passing.
        EXPECT_TRUE(pair.local.startsWith(resources.path() + "/"));
    }
    ASSERT_EQ(openAlerts().size(), 1);
    press(openAlerts().first(), "okButton");
    EXPECT_FALSE(pane->downResourcesButton()->isEnabled());
    EXPECT_EQ(pane->downResourcesButton()->image().toImage(), ViewStyle::namedImage("lesson_loaded").toImage());
}
