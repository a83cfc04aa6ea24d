// The classroom's animated parts on an advanced clock: the new-message banners, the reward
// celebration and the enlarged video.

#include "ClassroomTestSupport.h"
#include "support/LogCapture.h"

#include "general/views/LearnAnimateNotification.h"
#include "general/views/LearnDragWindow.h"
#include "modules/learn/chat/LearnChatTableView.h"
#include "modules/learn/classroom/LearnCupView.h"
#include "modules/learn/classroom/LearnMessageBanners.h"
#include "modules/learn/classroom/LearnNewMessageBanner.h"
#include "modules/learn/classroom/LearnRewardAnimation.h"
#include "modules/learn/classroom/LearnScreenShareController.h"
#include "modules/learn/classroom/LearnVideoZoomer.h"
#include "modules/learn/classroom/MouseAcceptImageView.h"
#include "modules/learn/classroom/PVLearnController.h"
#include "modules/learn/classroom/PVVideoZoomingController.h"
#include "modules/learn/participants/LearnThumbCountView.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/videochat/PVChatPanel.h"
#include "modules/learn/videochat/PVVideoChatController.h"
#include "platform/rtc/AgoraRtcEffectPlayer.h"

#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using classroomtest::Kits;

namespace {

struct Room
{
    Kits kits;
    PVLearnController learn{kits.services()};
    Room()
    {
        learn.setLesson(ScheduleLesson(classroomtest::lessonJson()));
        learn.loadViewIfNeeded();
        learn.resize(1024, 690);
    }
    PVVideoChatController *column() { return learn.videoController(); }
    QList<QRect> bannerFrames()
    {
        QList<QRect> frames;
        for (LearnAnimateNotification *entry : learn.banners()->notifications())
            frames.append(entry->view()->geometry());
        return frames;
    }
};

// ---- banners ----------------------------------------------------------------------------------

TEST(ClassroomBanners, StackUpToThreeNewestAtTheBottom)
{
    for (int messages = 1; messages <= 4; ++messages) {
        SCOPED_TRACE(messages);
        Room room;
        QList<QPointer<QWidget>> created;
        for (int i = 0; i < messages; ++i) {
            room.column()->onPlainMessageReceiveWithUserId("3103", QString("hello %1").arg(i));
            created.append(room.learn.banners()->notifications().first()->view());
            room.kits.clock.advance(0.5);
        }
        room.kits.clock.advance(1.0); // the moves have ended
        const int shown = std::min(messages, 3);
        QList<QRect> expected;
        for (int i = 0; i < shown; ++i)
            expected.append(LearnMessageBanners::bannerFrame({1024, 690}, i));
        EXPECT_EQ(room.bannerFrames(), expected);
        // 120 x 36, 282 in from the right, 2 above the bottom for the newest.
        EXPECT_EQ(expected.first(), QRect(1024 - 282 - 120, 690 - 2 - 36, 120, 36));
        // The oldest of four went at once: it is no longer a child of the classroom.
        if (messages == 4) {
            EXPECT_TRUE(created.first().isNull() || !created.first()->isVisible());
        }
        for (LearnAnimateNotification *entry : room.learn.banners()->notifications())
            EXPECT_TRUE(entry->isAnimating());
    }
}

TEST(ClassroomBanners, EachFadesOutOverSixSecondsTheOldestFirst)
{
    Room room;
    LearnMessageBanners *banners = room.learn.banners();
    banners->newMessageNotification();
    room.kits.clock.advance(2.0);
    banners->newMessageNotification();
    auto *newest = qobject_cast<LearnNewMessageBanner *>(banners->notifications().first()->view());
    room.kits.clock.advance(3.0);
    EXPECT_NEAR(newest->opacity(), 0.5, 0.02);
    EXPECT_EQ(banners->notifications().size(), 2);
    room.kits.clock.advance(1.05); // the first is 6 s old
    ASSERT_EQ(banners->notifications().size(), 1);
    EXPECT_EQ(banners->notifications().first()->view(), newest);
    // The remaining one keeps its place until the next banner comes.
    EXPECT_EQ(newest->geometry(), LearnMessageBanners::bannerFrame({1024, 690}, 0));
    room.kits.clock.advance(2.0);
    EXPECT_TRUE(banners->notifications().isEmpty());

    // A banner pushed out early changes nothing more when its fade would have ended.
    for (int i = 0; i < 4; ++i)
        banners->newMessageNotification();
    EXPECT_EQ(banners->notifications().size(), 3);
    room.kits.clock.advance(6.1);
    EXPECT_TRUE(banners->notifications().isEmpty());
}

TEST(ClassroomBanners, AClickTogglesTheChatPanelAndNoBannerWhileItIsOpen)
{
    Room room;
    PVVideoChatController *column = room.column();
    column->openChat();
    ASSERT_TRUE(column->isChatOpen());
    column->onPlainMessageReceiveWithUserId("3103", "while open");
    EXPECT_TRUE(room.learn.banners()->notifications().isEmpty());
    column->openChat();
    column->onImageMessageReceiveWithUserId("3103", "http://x/p.png", "");
    ASSERT_EQ(room.learn.banners()->notifications().size(), 1);
    QWidget *banner = room.learn.banners()->notifications().first()->view();
    QTest::mouseClick(banner, Qt::LeftButton);
    EXPECT_TRUE(column->isChatOpen());
    room.kits.clock.advance(1.0);
    QTest::mouseClick(banner, Qt::LeftButton);
    EXPECT_FALSE(column->isChatOpen());
    EXPECT_EQ(room.learn.banners()->notifications().size(), 1); // clicks leave the banners alone
}

TEST(ClassroomBanners, TheFirstMessageAfterTheClassroomOpensBringsABanner)
{
    // The classroom opens with the chat panel closed, so the very first line from the class,
    // through the signalling layer, is announced.
    Room room;
    ASSERT_FALSE(room.column()->isChatOpen());
    room.kits.signalling.raiseOnKitThread([](AgoraAPI &kit) {
        kit.onLoginSuccess(0, 0);
        kit.onChannelJoined(QString("50004"));
        kit.onChannelUserJoined(QString("3103"), 3103);
    });
    Kits::drain();
    ASSERT_TRUE(room.learn.banners()->notifications().isEmpty());
    room.kits.signalling.raiseOnKitThread([](AgoraAPI &kit) {
        kit.onMessageChannelReceive(QString("50004"), QString("3103"), 3103,
                                    QString(R"({"type":1,"data":{"content":"Hello, teacher!"}})"));
    });
    Kits::drain();
    ASSERT_EQ(room.learn.banners()->notifications().size(), 1);
    QWidget *banner = room.learn.banners()->notifications().first()->view();
    EXPECT_EQ(banner->geometry(), LearnMessageBanners::bannerFrame({1024, 690}, 0));
    EXPECT_EQ(banner->graphicsEffect(), nullptr) << "no visible drop shadow";
}

TEST(ClassroomBanners, ABannerIsALightRoundedBoxWithRedTextThatFits)
{
    LearnNewMessageBanner banner;
    EXPECT_EQ(banner.size(), QSize(120, 36));
    const QImage image = banner.grab().toImage();
    // Corners are cut by the radius; the border and the fill inside it have their colours.
    EXPECT_LT(image.pixelColor(0, 0).alpha(), 100);
    EXPECT_EQ(image.pixelColor(60, 2).rgb() & 0xffffff, 0xf5f5f5u);
    const QColor border = image.pixelColor(60, 0);
    EXPECT_NEAR(border.red(), 0xe8, 12);
    EXPECT_NEAR(border.blue(), 0xdc, 12);
    // Red text, none of it cut at the edges.
    int red = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 150 && c.blue() < 140) {
                ++red;
                EXPECT_GT(x, 4);
                EXPECT_LT(x, image.width() - 4);
            }
        }
    }
    EXPECT_GT(red, 20);
}

// ---- reward -----------------------------------------------------------------------------------

TEST(ClassroomReward, BurstsOf80To119PetalsStartWithinTheFirstSecond)
{
    for (quint32 seed : {1u, 7u, 42u, 2026u, 99991u}) {
        SCOPED_TRACE(seed);
        Room room;
        room.kits.random.seed(seed);
        room.learn.reward()->randomPetalsAnimation();
        const std::vector<double> due = room.kits.clock.pendingDueTimes();
        const int count = room.learn.reward()->lastBurstCount();
        EXPECT_GE(count, 80);
        EXPECT_LE(count, 119);
        ASSERT_EQ(int(due.size()), count);
        for (size_t i = 0; i < due.size(); ++i) {
            EXPECT_LT(due[i], 1.0);
            if (i > 0) {
                EXPECT_GE(due[i], due[i - 1]);
            }
        }
        // Each flight lasts 0.4 s; all have ended and gone by 1.4 s.
        room.kits.clock.advance(0.5);
        EXPECT_FALSE(room.learn.reward()->animationPetals().isEmpty());
        room.kits.clock.advance(1.0);
        EXPECT_TRUE(room.learn.reward()->animationPetals().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(room.learn.findChildren<QWidget *>("petal").isEmpty());
    }
}

TEST(ClassroomReward, TheCupFliesIntoTheTileAfterOneSecondBehindAShield)
{
    Room room;
    LearnRewardAnimation *reward = room.learn.reward();
    room.column()->enableUserControl("3103");
    QWidget *tile = room.column()->VideoMap.value("3103");
    ASSERT_NE(tile, nullptr);
    room.column()->executeAnimateToUserId("3103");
    const QRect start = LearnRewardAnimation::cupStartFrame(room.learn.rect());
    const QRect target(tile->parentWidget()->mapTo(&room.learn, tile->geometry().topLeft()), tile->size());
    ASSERT_NE(reward->imageView(), nullptr);
    EXPECT_EQ(reward->imageView()->geometry(), start);
    EXPECT_EQ(start, QRect(0, 69, 1024, 690));
    EXPECT_NE(reward->audioPlayer(), nullptr);
    // The shield covers the classroom: a click anywhere lands on it.
    ASSERT_NE(reward->blockTouchView(), nullptr);
    EXPECT_TRUE(reward->blockTouchView()->isVisibleTo(&room.learn));
    EXPECT_EQ(reward->blockTouchView()->geometry(), room.learn.rect());
    const QPoint chatButton = room.column()->findChild<QWidget *>("chatButton")->mapTo(&room.learn, QPoint(5, 5));
    QWidget *hit = room.learn.childAt(chatButton);
    EXPECT_TRUE(hit == reward->blockTouchView() || hit == reward->imageView());

    room.kits.clock.advance(0.99);
    EXPECT_EQ(reward->imageView()->geometry(), start);
    room.kits.clock.advance(0.51);
    const QRect mid = reward->imageView()->geometry();
    EXPECT_NE(mid, start);
    EXPECT_NE(mid, target);
    room.kits.clock.advance(0.52);
    EXPECT_EQ(reward->imageView(), nullptr);
    EXPECT_EQ(reward->audioPlayer(), nullptr);
    EXPECT_FALSE(reward->blockTouchView()->isVisibleTo(&room.learn));
    EXPECT_NE(room.learn.childAt(chatButton), reward->blockTouchView());
}

TEST(ClassroomReward, ASecondRewardStartsASecondBurstAndTheFirstCleanUpEndsBoth)
{
    Room room;
    LearnRewardAnimation *reward = room.learn.reward();
    QWidget *tile = room.column()->teacherViewView();
    ASSERT_NE(tile, nullptr);
    room.learn.showEncourageAnimationTo(tile->geometry(), tile->parentWidget());
    AgoraRtcEffectPlayer *sound = reward->audioPlayer();
    LearnCupView *cup = reward->imageView();
    QWidget *shield = reward->blockTouchView();
    room.kits.clock.advance(0.5);
    const int pendingBefore = room.kits.clock.pendingSteps();
    room.learn.showEncourageAnimationTo(tile->geometry(), tile->parentWidget());
    EXPECT_EQ(reward->audioPlayer(), sound); // no second sound
    EXPECT_EQ(reward->imageView(), cup);     // the same cup, back at its start
    EXPECT_EQ(cup->geometry(), LearnRewardAnimation::cupStartFrame(room.learn.rect()));
    EXPECT_EQ(reward->blockTouchView(), shield);                   // the shield is made once
    EXPECT_GT(room.kits.clock.pendingSteps(), pendingBefore + 79); // a second burst
    room.kits.clock.advance(1.6);                                  // the first flight has ended
    EXPECT_EQ(reward->imageView(), nullptr);
    EXPECT_EQ(reward->audioPlayer(), nullptr);
    EXPECT_FALSE(shield->isVisibleTo(&room.learn));
    room.kits.clock.advance(1.0); // the second flight finds no cup and cleans up again, harmlessly
    EXPECT_EQ(reward->imageView(), nullptr);
    EXPECT_TRUE(reward->animationPetals().isEmpty());
}

// 1,000 reward messages from one member: five count, one line says the rest were dropped, and
// the celebration plays at most one more burst however many rewards arrive while it runs.
TEST(ClassroomReward, AFloodOfRewardMessagesCountsFiveASecondAndPlaysAtMostTwoBursts)
{
    LogCapture log;
    Room room;
    int64_t now = 0;
    room.column()->rewardGate().setClock([&] { return now; });
    room.column()->enableUserControl("3103");
    LearnVideoView *tile = room.column()->VideoMap.value("3103");
    ASSERT_NE(tile, nullptr);
    const int64_t before = tile->thumbView()->count();
    const int pendingBefore = room.kits.clock.pendingSteps();
    const int mostPending = pendingBefore + 2 * 119 + 2; // two bursts and two cup flights

    for (int i = 0; i < 1000; ++i)
        room.column()->onEncourageMessageWithUserId("3104", "3103");
    EXPECT_EQ(tile->thumbView()->count(), before + PVRewardGate::kPerSecond);
    EXPECT_EQ(log.text().count(QStringLiteral("rewards from 3104 beyond 5 a second dropped")), 1);
    EXPECT_LE(room.kits.clock.pendingSteps(), mostPending);

    // Other members' rewards during the celebration count, and start no burst.
    for (int i = 0; i < 20; ++i)
        room.column()->onEncourageMessageWithUserId(QString::number(4000 + i), "3103");
    EXPECT_EQ(tile->thumbView()->count(), before + PVRewardGate::kPerSecond + 20);
    EXPECT_LE(room.kits.clock.pendingSteps(), mostPending);

    // A second later the member's rewards count again; once the celebration is over, a reward
    // celebrates anew.
    now += PVRewardGate::kWindowMs;
    room.column()->onEncourageMessageWithUserId("3104", "3103");
    EXPECT_EQ(tile->thumbView()->count(), before + PVRewardGate::kPerSecond + 21);
    room.kits.clock.advance(3.0);
    EXPECT_EQ(room.learn.reward()->imageView(), nullptr);
    room.column()->onEncourageMessageWithUserId("3105", "3103");
    EXPECT_NE(room.learn.reward()->imageView(), nullptr);
}

TEST(ClassroomReward, AFloodOfRewardsKeepsThePetalsBounded)
{
    Room room;
    QWidget *tile = room.column()->teacherViewView();
    int most = 0;
    // Rewards during a celebration play one more burst at most; bursts started on their own
    // still never put more than kMaxPetals in the air.
    for (int i = 0; i < 12; ++i) {
        room.learn.showEncourageAnimationTo(tile->geometry(), tile->parentWidget());
        if (i >= 2)
            room.learn.reward()->randomPetalsAnimation();
        for (int s = 0; s < 5; ++s) {
            room.kits.clock.advance(0.02);
            most = std::max<int>(most, int(room.learn.reward()->animationPetals().size()));
        }
    }
    EXPECT_LE(most, LearnRewardAnimation::kMaxPetals);
    EXPECT_GT(most, 119);
    room.kits.clock.advance(3.0);
    EXPECT_TRUE(room.learn.reward()->animationPetals().isEmpty());
    EXPECT_EQ(room.learn.reward()->imageView(), nullptr);
}

// ---- enlarged video ---------------------------------------------------------------------------

struct ZoomRoom : Room
{
    QWidget *views[2] = {};
    ZoomRoom()
    {
        // In the class channel, so that highlight messages go out.
        kits.signalling.raiseOnKitThread([](AgoraAPI &kit) {
            kit.onLoginSuccess(0, 0);
            kit.onChannelJoined(QString("50004"));
        });
        Kits::drain();
        column()->enableUserControl("3103");
        const QString ids[] = {"80231", "3103"};
        for (int i = 0; i < 2; ++i) {
            LearnVideoView *tile = column()->VideoMap.value(ids[i]);
            views[i] = new QWidget;
            tile->addVideoViewWithView(views[i]);
            tile->setVideoHidden(false); // the video shows
        }
        kits.signallingCalls();
    }
    // Highlight messages sent since the last call: "on:<uid>" / "off:<uid>".
    QStringList highlights()
    {
        QStringList out;
        for (const QString &call : kits.signallingCalls().filter("messageChannelSend")) {
            const QRegularExpression re("\"highlight\": (\\d).*?\"uid\": \"(\\w+)\"",
                                        QRegularExpression::DotMatchesEverythingOption);
            const auto m = re.match(call);
            if (m.hasMatch())
                out.append((m.captured(1) == "1" ? "on:" : "off:") + m.captured(2));
        }
        return out;
    }
    LearnDragWindow *window() { return learn.zoomer()->videoZoomingWindow(); }
};

TEST(ClassroomZoom, OpenAnotherParticipantZoomOutCloseAndLaterRestores)
{
    ZoomRoom room;
    QWidget *studentTile = room.column()->VideoMap.value("3103");
    QWidget *teacherTile = room.column()->VideoMap.value("80231");

    // Open: the student's view fills a 730 x 550 frameless window.
    room.column()->videoZoomIn(studentTile);
    LearnDragWindow *first = room.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(first->size(), QSize(730, 550));
    EXPECT_EQ(room.views[1]->window(), first);
    EXPECT_EQ(room.views[1]->geometry(), QRect(0, 0, 730, 550));
    PVVideoZoomingController *zoom = room.learn.zoomer()->videoZoomingViewController();
    EXPECT_EQ(zoom->uid(), "3103");
    EXPECT_EQ(zoom->zoomOut()->geometry(), QRect((730 - 44) / 2, 550 - 20 - 44, 44, 44));
    // The button shows while the pointer is over the window.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(zoom, &leave);
    EXPECT_FALSE(zoom->zoomOut()->isVisible());
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(zoom, &enter);
    EXPECT_TRUE(zoom->zoomOut()->isVisible());
    EXPECT_EQ(room.highlights(), QStringList{"on:3103"});

    // Another participant: the first view is back in its tile, then the second is enlarged in a
    // new window; the restore for the first went out twice.
    room.column()->videoZoomIn(teacherTile);
    EXPECT_EQ(room.views[1]->parentWidget(), studentTile);
    EXPECT_EQ(room.views[0]->window()->objectName(), "videoZoomingWindow");
    EXPECT_NE(room.window(), nullptr);
    EXPECT_EQ(room.highlights(), (QStringList{"off:3103", "off:3103", "on:80231"}));

    // The zoom-out button: two restores for the same participant, the view back, no window.
    QTest::mouseClick(room.learn.zoomer()->videoZoomingViewController()->zoomOut(), Qt::LeftButton);
    EXPECT_EQ(room.window(), nullptr);
    EXPECT_EQ(room.views[0]->parentWidget(), teacherTile);
    EXPECT_EQ(room.highlights(), (QStringList{"off:80231", "off:80231"}));

    // Each later restore sends one more for the participant last shown.
    room.column()->videoZoomOut();
    EXPECT_EQ(room.highlights(), QStringList{"off:80231"});

    // Closing the window itself: the view goes back as well.
    room.column()->videoZoomIn(studentTile);
    room.highlights();
    room.window()->close();
    EXPECT_EQ(room.window(), nullptr);
    EXPECT_EQ(room.views[1]->parentWidget(), studentTile);
    EXPECT_EQ(room.highlights(), QStringList{"off:3103"});
}

// A mouse event at `global` on the screen, sent to `to`.
void sendMouse(QWidget *to, QEvent::Type type, const QPoint &global, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(to->mapFromGlobal(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

// A press at `from` on `on`, a move by `by` in two steps and a release (presses its views leave
// go to the window).
void dragOn(QWidget *on, const QPoint &from, const QPoint &by)
{
    const QPoint start = on->mapToGlobal(from);
    sendMouse(on, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(on, QEvent::MouseMove, start + by / 2, Qt::LeftButton);
    sendMouse(on, QEvent::MouseMove, start + by, Qt::LeftButton);
    sendMouse(on, QEvent::MouseButtonRelease, start + by, Qt::NoButton);
}

TEST(ClassroomZoom, TheWindowResizesWithoutScalingTheVideoAndMovesByADragAnywhere)
{
    ZoomRoom room;
    room.column()->videoZoomIn(room.column()->VideoMap.value("3103"));
    LearnDragWindow *window = room.window();
    ASSERT_NE(window, nullptr);
    QWidget *video = room.views[1];
    PVVideoZoomingController *zoom = room.learn.zoomer()->videoZoomingViewController();
    // No title bar and no close button; it can be minimised.
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    window->showMinimized();
    EXPECT_TRUE(window->isMinimized());
    window->showNormal();

    struct Case
    {
        const char *what;
        QPoint press; // on the video, which fills the window from its top-left corner
        QPoint by;
        QRect expected; // the window's move, and its new size
    };
    const Case cases[] = {
        {"the bottom-right corner", {727, 547}, {100, 60}, {0, 0, 830, 610}},
        {"the left edge", {2, 300}, {-40, 25}, {-40, 0, 870, 610}},
        {"the top edge", {400, 1}, {9, 30}, {0, 30, 870, 580}},
        {"the middle: a move", {300, 200}, {-35, 48}, {-35, 48, 870, 580}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QRect before = window->geometry();
        dragOn(video, c.press, c.by);
        const QRect after = window->geometry();
        EXPECT_EQ(after.size(), c.expected.size());
        EXPECT_EQ(after.topLeft() - before.topLeft(), c.expected.topLeft());
        // The video keeps its size from the content's top-left corner; the button follows the
        // bottom edge, centred.
        EXPECT_EQ(video->geometry(), QRect(0, 0, 730, 550));
        EXPECT_EQ(video->window(), window);
        EXPECT_EQ(zoom->zoomOut()->geometry(), QRect((after.width() - 44) / 2, after.height() - 20 - 44, 44, 44));
    }
}

TEST(ClassroomZoom, HighlightsFromTheClassOpenOnlyForATileWithAView)
{
    ZoomRoom room;
    room.column()->onZoominingWithUid("99999"); // no tile
    EXPECT_EQ(room.window(), nullptr);
    delete room.views[1];
    room.column()->onZoominingWithUid("3103"); // a tile without a render view
    EXPECT_EQ(room.window(), nullptr);
    room.column()->onZoominingWithUid("80231");
    EXPECT_NE(room.window(), nullptr);
    EXPECT_TRUE(room.highlights().isEmpty()); // a received highlight sends nothing
    // The column's restore ends the enlargement and closes the window.
    room.learn.remoteVideoZoomout();
    EXPECT_EQ(room.window(), nullptr);
}

// ---- chat panel ---------------------------------------------------------------------------------

TEST(ClassroomChatPanel, OpensAndClosesOverFourTenthsOfASecondWithTheLastRowsInView)
{
    Room room;
    room.learn.show();
    PVVideoChatController *column = room.column();
    PVChatPanel *panel = column->chatPanel();
    const int closedTop = column->height() - 40;
    ASSERT_EQ(panel->geometry(), QRect(0, closedTop, column->width(), 40)) << "closed at once when it opens";
    for (int i = 0; i < 30; ++i)
        column->onPlainMessageReceiveWithUserId("3103", QString("line %1").arg(i));

    column->openChat();
    EXPECT_EQ(panel->chatButton()->text(), "Hide chat box") << "the button changes at once";
    EXPECT_EQ(panel->y(), closedTop);
    room.kits.clock.advance(0.2);
    EXPECT_GT(panel->y(), 211);
    EXPECT_LT(panel->y(), closedTop);
    room.kits.clock.advance(0.21);
    EXPECT_EQ(panel->geometry(), QRect(0, 211, column->width(), column->height() - 211));
    // The newest lines are what the opened list shows.
    LearnChatTableView *table = panel->chatTable();
    EXPECT_NE(table->viewAtRow(29), nullptr);
    EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());

    column->openChat();
    EXPECT_EQ(panel->chatButton()->text(), "Open chat box");
    room.kits.clock.advance(0.1);
    // Toggled again while it moves: it turns back from where it had got to.
    const int midway = panel->y();
    EXPECT_GT(midway, 211);
    column->openChat();
    room.kits.clock.advance(0.01);
    EXPECT_LE(panel->y(), midway);
    room.kits.clock.advance(0.4);
    EXPECT_EQ(panel->y(), 211);
    EXPECT_EQ(column->panelOpening(), 1.0);
}

// ---- shared screen ----------------------------------------------------------------------------

TEST(ClassroomScreenShare, TheViewFollowsTheRecordedRatio)
{
    const struct
    {
        double width, height;
        QSize view;
    } cases[] = {{1000, 800, {1000, 800}}, {1440, 900, {1280, 800}}, {1000, 0, {1000, 800}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        LearnUser user;
        user.videoWidth = c.width;
        user.videoHeight = c.height;
        LearnScreenShareController share(user);
        QWidget tile;
        auto *video = new QWidget(&tile);
        video->resize(260, 194);
        share.setVideoView(video);
        EXPECT_EQ(share.size(), c.view);
        EXPECT_EQ(video->parentWidget(), &share);
        EXPECT_EQ(video->geometry(), QRect(QPoint(), c.view));
        // A ratio set after the view loaded changes nothing.
        share.setWhratio(2.0);
        share.loadViewIfNeeded();
        EXPECT_EQ(share.size(), c.view);
    }
}

} // namespace
