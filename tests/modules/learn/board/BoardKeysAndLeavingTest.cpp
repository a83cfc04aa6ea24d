// The board's paging keys (which key does what, fields and other windows keep their keys, when the
// monitor is on) and leaving the class: the order of its steps, the exit report at the sample
// service and the report's outcome in the log, the menu bar given back its main-window state.

#include "modules/learn/board/BoardFixture.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/MainMenu.h"
#include "general/http/Domain.h"
#include "general/http/KeyFeatureHttpService.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/views/RemoteImageLoader.h"
#include "modules/learn/board/LearnClassLeaving.h"
#include "modules/learn/im/LearnIMDelegate.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/videochat/PVVideoChatDelegate.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <SampleService.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using boardtest::BoardTest;
using boardtest::drain;
using testsupport::waitUntil;

namespace {

// A plain focusable widget that notes the keys that reach it.
class KeySink : public QWidget
{
public:
    using QWidget::QWidget;
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

void activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    waitUntil([window] { return window->isActiveWindow(); }, 2000);
}

} // namespace

TEST_F(BoardTest, PagingKeys)
{
    activate(&window);
    ASSERT_TRUE(board->monitor());
    auto *sink = new KeySink(&window);
    sink->setFocusPolicy(Qt::StrongFocus);
    sink->show();
    sink->setFocus();
    board->goNext(); // page 2 of 5
    struct Case
    {
        Qt::Key key;
        QString label; // after the key
        bool passedOn;
    };
    const QList<Case> cases = {
        {Qt::Key_Right, "3/5", false}, {Qt::Key_Down, "4/5", false},  {Qt::Key_Left, "3/5", false},
        {Qt::Key_Up, "2/5", false},    {Qt::Key_Space, "2/5", false}, {Qt::Key_A, "2/5", true},
        {Qt::Key_Return, "2/5", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        sink->keys.clear();
        QTest::keyClick(sink, c.key);
        EXPECT_EQ(label(), c.label);
        EXPECT_EQ(sink->keys.contains(c.key), c.passedOn);
    }

    // A focused text field keeps every key.
    auto *field = new QLineEdit(&window);
    field->show();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("a b"));
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->text(), QStringLiteral("a b"));
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_EQ(label(), QStringLiteral("2/5"));

    // While another window is active, keys pass on untouched.
    QWidget other;
    auto *otherSink = new KeySink(&other);
    otherSink->setFocusPolicy(Qt::StrongFocus);
    activate(&other);
    otherSink->setFocus();
    QTest::keyClick(otherSink, Qt::Key_Right);
    EXPECT_EQ(otherSink->keys, QList<int>{Qt::Key_Right});
    EXPECT_EQ(label(), QStringLiteral("2/5"));
}

TEST_F(BoardTest, PagingKeyMonitorFollowsFocusAndActivation)
{
    struct Step
    {
        const char *name;
        std::function<void()> act;
        bool installed;
    };
    const QList<Step> steps = {
        {"shown", [] {}, true},
        {"added again: still one", [&] { board->addKeyMonitor(); }, true},
        {"chat input focused", [&] { board->textFieldOnFocus(); }, false},
        {"window became active with the input still focused", [&] { board->windowDidBecomeKey(&window); }, true},
        {"window no longer active", [&] { board->windowDidResignKey(&window); }, false},
        {"removed again: nothing", [&] { board->windowDidResignKey(&window); }, false},
        {"chat input left", [&] { board->textFieldLoseFocus(); }, true},
        {"board hidden", [&] { board->hide(); }, false},
        {"board shown again", [&] { board->show(); }, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(board->monitor(), step.installed);
    }
}

namespace {

// The classroom's side: notes when the enlargement is ended and what had happened by then.
class ClassroomRecorder : public QObject, public PVVideoChatDelegate
{
public:
    std::function<void()> onZoomout;
    void remoteVideoZoomout() override
    {
        if (onZoomout)
            onZoomout();
    }
};

qsizetype indexOf(const QStringList &calls, const QString &prefix, bool last = false)
{
    qsizetype found = -1;
    for (qsizetype i = 0; i < calls.size(); ++i)
        if (calls[i].startsWith(prefix)) {
            found = i;
            if (!last)
                break;
        }
    return found;
}

} // namespace

TEST_F(BoardTest, LeavingEndsTheClassInOrder)
{
    SampleService service;
    ASSERT_TRUE(service.listen());
    qputenv("PEMVO_API_URL", service.baseUrl().toString().toUtf8());
    DomainSettings::reload();
    ScheduleLesson lesson;
    lesson.id = QStringLiteral("50004");
    board->lesson = lesson;

    // The whole screen is shared with a video's sound mixed in; a participant's video is enlarged.
    layer.user.setTeacherVideoOpened(true);
    LearnVideoUtil::screenShare(0);
    ASSERT_EQ(layer.user.shareWindowId(), 0);
    layer.user.setVideoShareVoiceFileURL(QStringLiteral("/tmp/shared-video-sound.mp3"));
    // The classroom ends the enlarged video when the class announces its leaving.
    ClassroomRecorder classroom;
    QObject::connect(layer.session.get(), &ClassroomSession::classLeaving, &classroom,
                     [&classroom] { classroom.remoteVideoZoomout(); });
    layer.kit.takeCalls();
    layer.engine.takeCalls();

    QStringList steps;
    classroom.onZoomout = [&] {
        steps << QStringLiteral("zoomout");
        if (board->featureHttpService()->request())
            steps << QStringLiteral("report on its way");
        if (indexOf(layer.kit.calls(), "channelLeave") < 0)
            steps << QStringLiteral("still in the channel");
    };
    QObject observer;
    NotificationCenter::instance().addObserver(
        NotificationName::LearningClassClosed, &observer, [&](const Notification &) {
            steps << QStringLiteral("closed");
            if (layer.user.shareWindowId() == -1 && !layer.user.teacherVideoOpened()
                && layer.user.videoShareVoiceFileURL().isEmpty())
                steps << QStringLiteral("user reset");
            if (layer.kit.calls().contains("logout"))
                steps << QStringLiteral("signed out");
        });
    LogCapture log;
    window.close();
    window.close();
    NotificationCenter::instance().removeObserver(&observer);

    EXPECT_EQ(steps, (QStringList{"zoomout", "report on its way", "still in the channel", "closed", "user reset",
                                  "signed out"}));
    EXPECT_TRUE(board->classClosed());
    EXPECT_FALSE(board->monitor());
    // The class hears the share end before the channel is left.
    const QStringList signalling = layer.kit.takeCalls();
    const qsizetype left = indexOf(signalling, "channelLeave");
    ASSERT_GE(left, 0) << signalling.join('\n').toStdString();
    EXPECT_GE(indexOf(signalling, "messageChannelSend"), 0);
    EXPECT_LT(indexOf(signalling, "messageChannelSend", true), left);
    EXPECT_GT(indexOf(signalling, "logout"), left);
    const QStringList media = layer.engine.takeCalls();
    const qsizetype leftRoom = indexOf(media, "leaveChannel");
    ASSERT_GE(leftRoom, 0) << media.join('\n').toStdString();
    EXPECT_GE(indexOf(media, "stopScreenCapture"), 0);
    EXPECT_LT(indexOf(media, "stopScreenCapture"), leftRoom);
    EXPECT_GE(indexOf(media, "stopAudioMixing"), 0);
    EXPECT_LT(indexOf(media, "stopAudioMixing"), leftRoom);
    EXPECT_GT(indexOf(media, "stopPreview"), leftRoom) << "the camera goes off after the room is left";

    // The exit report reaches the service; its outcome is logged.
    const auto exits = [&] {
        int count = 0;
        for (const RecordedRequest &r : service.requests())
            if (r.path.endsWith("/Public/kv") && r.formValue("json_str").contains("class/exit")
                && r.formValue("json_str").contains("50004"))
                ++count;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return exits() > 0; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return log.text().contains(QStringLiteral("退出课堂打点成功")); }, 10000));
    EXPECT_EQ(exits(), 1);
    board->httpServiceFailedWithError(board->featureHttpService(), std::nullopt,
                                      HttpError::transport(99, QStringLiteral("the network is down")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("退出课堂打点失败, error = the network is down")))
        << log.text().toStdString();

    qunsetenv("PEMVO_API_URL");
    DomainSettings::reload();
}

// Leaving tells the video column that sharing has stopped once the enlarged video is closed and
// the class left, before the closing is announced; without a column the rest still happens.
TEST(ClassLeaving, TheVideoColumnHearsTheShareStopBeforeTheClosing)
{
    // What the column hears from the class, standing in for its own receiver.
    class Column : public LearnIMDelegate
    {
    public:
        std::function<void()> stopped;
        void onStopScreenShare() override { stopped(); }
    };
    SampleService service;
    ASSERT_TRUE(service.listen());
    qputenv("PEMVO_API_URL", service.baseUrl().toString().toUtf8());
    DomainSettings::reload();
    for (const bool withColumn : {true, false}) {
        SCOPED_TRACE(withColumn ? "a video column" : "no video column");
        imtest::Layer layer;
        LearnIMUtil::setClassroomLayerForTesting(layer.im.get());
        layer.joinClass();
        QStringList steps;
        Column column;
        column.stopped = [&] {
            steps << QStringLiteral("share stopped");
            if (layer.kit.calls().contains("logout"))
                steps << QStringLiteral("signed out");
        };
        QObject context;
        QObject::connect(layer.session.get(), &ClassroomSession::classLeaving, &context,
                         [&steps] { steps << QStringLiteral("zoomout"); });
        NotificationCenter::instance().addObserver(
            NotificationName::LearningClassClosed, &context,
            [&steps](const Notification &) { steps << QStringLiteral("closed"); });
        LearnClassLeaving leaving(*layer.session, nullptr);
        leaving.leaveOnce(QString(), withColumn ? &column : nullptr);
        leaving.leaveOnce(QString(), withColumn ? &column : nullptr);
        NotificationCenter::instance().removeObserver(&context);
        const QStringList expected = withColumn ? QStringList{"zoomout", "share stopped", "signed out", "closed"}
                                                : QStringList{"zoomout", "closed"};
        EXPECT_EQ(steps, expected) << steps.join(", ").toStdString();
        LearnIMUtil::setClassroomLayerForTesting(nullptr);
    }
    qunsetenv("PEMVO_API_URL");
    DomainSettings::reload();
}

// A picture address refused during a class (a member's picture message that is no picture) is not
// fetched again while that class lasts; the next class tries it again.
TEST_F(BoardTest, APictureRefusedInOneClassIsTriedAgainInTheNext)
{
    SampleService service;
    ASSERT_TRUE(service.listen());
    qputenv("PEMVO_API_URL", service.baseUrl().toString().toUtf8());
    DomainSettings::reload();
    const QString path = QStringLiteral("/chat/not-a-picture.png");
    service.addFile(path, "no picture here", "image/png");
    const QUrl address(service.baseUrl().toString() + path);
    const auto fetches = [&] {
        int count = 0;
        for (const RecordedRequest &request : service.requests())
            count += request.path == path;
        return count;
    };
    const auto loadFails = [&] {
        auto error = std::make_shared<std::optional<QString>>();
        RemoteImageLoader::shared()->load(
            address, nullptr,
            [error](const QImage &, const QString &text, ImageCacheType, const QUrl &) { *error = text; });
        return waitUntil([&] { return error->has_value(); }, 10000) && !(*error)->isEmpty();
    };

    EXPECT_TRUE(loadFails());
    EXPECT_TRUE(loadFails());
    EXPECT_EQ(fetches(), 1) << "refused: not fetched again while the class lasts";
    window.close();
    ASSERT_TRUE(board->classClosed());
    EXPECT_TRUE(loadFails());
    EXPECT_EQ(fetches(), 2) << "the next class tries it again";

    qunsetenv("PEMVO_API_URL");
    DomainSettings::reload();
}

TEST_F(BoardTest, LeavingGivesTheMenuBarBackItsMainWindowState)
{
    SampleService service;
    ASSERT_TRUE(service.listen());
    qputenv("PEMVO_API_URL", service.baseUrl().toString().toUtf8());
    DomainSettings::reload();
    // In class, About and Sign-out are off; once the class is left they are on again, already when
    // the closing is announced.
    MainMenu menu;
    menu.classAppearance();
    AppDelegate::shared().setMainMenu(&menu);
    const auto mainWindowState = [&] { return menu.aboutPemvoItem()->isEnabled() && menu.logoutItem()->isEnabled(); };
    bool mainWindowStateWhenClosed = false;
    QObject observer;
    NotificationCenter::instance().addObserver(
        NotificationName::LearningClassClosed, &observer,
        [&](const Notification &) { mainWindowStateWhenClosed = mainWindowState(); });
    window.close();
    NotificationCenter::instance().removeObserver(&observer);
    AppDelegate::shared().setMainMenu(nullptr);

    EXPECT_TRUE(board->classClosed());
    EXPECT_TRUE(mainWindowStateWhenClosed);
    EXPECT_TRUE(mainWindowState());
    qunsetenv("PEMVO_API_URL");
    DomainSettings::reload();
}
