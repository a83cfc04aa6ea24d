// The timetable and lesson panes against a service that takes their query and never answers: the
// request times out, and each pane takes its cover away as for any other failure.
#include "MasterTestSupport.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/HttpService.h"
#include "general/http/LessonHttpService.h"
#include "general/http/ScheduleHttpServices.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/views/ImageDetailView.h"
#include "general/views/ProgressHUD.h"
#include "general/views/ViewController.h"
#include "general/views/ViewSlots.h"
#include "modules/master/LessonViewController.h"
#include "modules/master/ScheduleViewController.h"

#include <QTest>

using namespace mastertest;

namespace {

class StalledRequestsTest : public MasterFixture
{
protected:
    void TearDown() override
    {
        HttpService::setTransferTimeoutForTesting(HttpService::kDefaultTransferTimeout);
        MasterFixture::TearDown();
    }

    // From now on the service takes requests to `endpoint` and never answers them, and a request
    // that hears nothing for a moment times out.
    void stall(const QString &endpoint)
    {
        service->holdAnswers(endpoint);
        HttpService::setTransferTimeoutForTesting(std::chrono::milliseconds(300));
    }

    void show(QWidget *pane)
    {
        root->layout()->addWidget(pane);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    static bool answered(HttpService *service)
    {
        return testsupport::waitUntil([service] { return !service->request(); }, 10000);
    }

    // "spinner" while the progress overlay covers the window, else "".
    QString cover() const
    {
        auto *hud = qobject_cast<ProgressHUD *>(ViewSlots::view(root, ViewController::progressHUDKey));
        return hud && ViewSlots::isInSuperview(hud) && hud->isShowing() ? QStringLiteral("spinner") : QString();
    }

    // "" none, "no data" or "no network" (with its retry button) over `view`.
    static QString placeholder(QWidget *view)
    {
        ImageDetailView *placeholder = ViewController::noDataView(view);
        if (!placeholder || !ViewSlots::isInSuperview(placeholder))
            return QString();
        return placeholder->button() && placeholder->button()->isVisible() ? QStringLiteral("no network")
                                                                           : QStringLiteral("no data");
    }
};

} // namespace

TEST_F(StalledRequestsTest, TheTimetableLogsTheTimeOutAndUncoversTheWindow)
{
    auto *pane = new ScheduleViewController;
    pane->setRootController(root);
    show(pane);
    ASSERT_TRUE(answered(pane->scheduleHttpService()));
    const std::optional<QList<ScheduleDate>> before = pane->dates();
    ASSERT_TRUE(before && !before->isEmpty());
    // A placeholder from an earlier failure, for the stalled query to take away.
    pane->httpServiceFailedWithError(pane->scheduleHttpService(), std::nullopt,
                                     HttpError::transport(HttpErrorCode::Login::notConnected, "offline"));
    ASSERT_EQ(placeholder(root), QString("no network"));

    stall("/PcTeacher/getScheduleByDay");
    LogCapture log;
    const int sent = requestsTo("/PcTeacher/getScheduleByDay").size();
    pane->reloadButton()->click();
    EXPECT_EQ(cover(), QString("spinner"));
    ASSERT_TRUE(answered(pane->scheduleHttpService()));
    EXPECT_EQ(requestsTo("/PcTeacher/getScheduleByDay").size(), sent + 1);
    EXPECT_TRUE(log.level('E').contains("刷新课表失败, error = the request timed out (-1001)"))
        << log.level('E').join(" | ").toStdString();
    EXPECT_EQ(cover(), QString());
    EXPECT_EQ(placeholder(root), QString());
    EXPECT_EQ(lastTextOverlay(root), QString());
    EXPECT_EQ(pane->dates().has_value(), before.has_value());
    EXPECT_EQ(pane->dates()->size(), before->size());
    // Nothing lies over the Refresh button any more: a click there reaches it.
    QWidget *refresh = pane->reloadButton();
    const QPoint centre = refresh->mapTo(window, refresh->rect().center());
    EXPECT_EQ(window->childAt(centre), refresh);
}

TEST_F(StalledRequestsTest, TheLessonPaneShowsTheNoDataPlaceholderWithoutRetry)
{
    auto *pane = new LessonViewController;
    pane->setRootController(root);
    show(pane);
    ASSERT_TRUE(pane->isViewLoaded());
    pane->setLessonId(QStringLiteral("50001"));
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    ASSERT_TRUE(pane->lesson().has_value());
    ASSERT_EQ(placeholder(pane), QString());

    stall("/PcTeacher/getClassInfo");
    LogCapture log;
    NotificationCenter::instance().post(NotificationName::SelectedScheduleTimeChanged,
                                        QVariantMap{{QString(kSelectedScheduleLessonID), QStringLiteral("50002")}});
    EXPECT_EQ(cover(), QString("spinner"));
    ASSERT_TRUE(answered(pane->lessonHttpService()));
    EXPECT_EQ(requestsTo("/PcTeacher/getClassInfo").last().queryValue("cid"), QString("50002"));
    EXPECT_TRUE(log.level('E').contains("刷新课程详情失败, NSError = the request timed out (-1001)"))
        << log.level('E').join(" | ").toStdString();
    EXPECT_EQ(cover(), QString());
    EXPECT_EQ(placeholder(pane), QString("no data"));
}
