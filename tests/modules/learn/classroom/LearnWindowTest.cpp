// The classroom window: its size and buttons, the title area around full screen, the title bar's
// clicks, the layout of the panels and the end of the class through the window.

#include "ClassroomTestSupport.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "modules/learn/board/PVInteractiveController.h"
#include "modules/learn/classroom/LearnWindow.h"
#include "modules/learn/classroom/LearnWindowController.h"
#include "modules/learn/classroom/LearnWindowTitleBar.h"
#include "modules/learn/classroom/PVLearnController.h"
#include "modules/learn/videochat/PVVideoChatController.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using classroomtest::Kits;

namespace {

// A classroom window over its own fakes. The controller's services point into kits, so kits is
// declared first: members are destroyed in reverse order, and the controller goes while the fakes
// still exist.
struct Classroom
{
    Kits kits;
    std::unique_ptr<LearnWindowController> controller;
    explicit Classroom(const QJsonObject &lesson = classroomtest::lessonJson())
        : controller(std::make_unique<LearnWindowController>(ScheduleLesson(lesson), kits.services()))
    {
    }
    PVLearnController *learn() const { return controller->learnController(); }
    LearnWindow *window() const { return controller->window(); }
};

// The controller's title strip spans the screen, not the window, so its expected width comes from
// here.
int screenWidth()
{
    return QGuiApplication::primaryScreen()->geometry().width();
}

TEST(LearnWindow, OpensAt1024By690CentredWithButtonsAt20_40_60)
{
    Classroom room;
    EXPECT_FALSE(room.window()->isVisible()); // shown by the creator
    EXPECT_EQ(room.window()->size(), QSize(1024, 690));
    EXPECT_EQ(room.window()->minimumSize(), QSize(1024, 690));
    EXPECT_TRUE(room.window()->windowFlags() & Qt::FramelessWindowHint);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Halving odd sizes can shift a centre by a pixel, so a distance of 2 over both axes still
    // counts as centred.
    EXPECT_LE((room.window()->geometry().center() - available.center()).manhattanLength(), 2);
    EXPECT_EQ(room.learn()->lesson()->id, std::optional<QString>("50004"));
    EXPECT_TRUE(room.learn()->isViewLoaded());

    room.controller->showWindow();
    const QList<QAbstractButton *> buttons = {room.controller->close_(), room.controller->miniaturize(),
                                              room.controller->zoom()};
    const int lefts[] = {20, 40, 60};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(buttons[i], nullptr);
        EXPECT_EQ(buttons[i]->parentWidget(), room.controller->titlebar());
        EXPECT_EQ(buttons[i]->x(), lefts[i]);
        // 22 is half the strip's height of 44: a button 16 high, for example, would sit at y 14.
        EXPECT_EQ(buttons[i]->y() + buttons[i]->height() / 2, 22);
        EXPECT_TRUE(buttons[i]->isVisible());
    }
    EXPECT_EQ(room.controller->titlebar()->geometry(), QRect(0, 0, screenWidth(), 44));
    // The window cannot be made smaller.
    room.window()->resize(800, 500);
    // QWidget::resize() keeps to the minimum size, so 800 by 500 ends at 1024 by 690.
    EXPECT_EQ(room.window()->size(), QSize(1024, 690));
}

TEST(LearnWindow, TitleAreaAroundFullScreen)
{
    Classroom room;
    room.controller->showWindow();
    // strip is the height of the controller's titlebar(), bar that of the learn controller's
    // titleBar(), and buttons tells whether the close and zoom buttons show.
    struct Step
    {
        const char *what;
        std::function<void(LearnWindowController &)> run;
        int strip;
        bool buttons;
        int bar;
    };
    // The rows run on one window in this order, so each starts from what the row before left. The
    // three after "windowed" call the update methods directly; the last two go through
    // toggleFullScreen() and must end in the same states as "will enter" and "did exit". In "will
    // exit" the bar is already back at 40 while the strip is still 22 and the buttons are hidden.
    const Step steps[] = {
        {"windowed", [](LearnWindowController &) {}, 44, true, 40},
        {"will enter", [](LearnWindowController &c) { c.updateTitleBar(); }, 22, true, 0},
        {"will exit", [](LearnWindowController &c) { c.willExitUpdateTitleBar(); }, 22, false, 40},
        {"did exit", [](LearnWindowController &c) { c.exitUpdateTitleBar(); }, 44, true, 40},
        {"toggle in", [](LearnWindowController &c) { c.window()->toggleFullScreen(); }, 22, true, 0},
        {"toggle out", [](LearnWindowController &c) { c.window()->toggleFullScreen(); }, 44, true, 40},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.run(*room.controller);
        EXPECT_EQ(room.controller->titlebar()->height(), step.strip);
        EXPECT_EQ(room.controller->titlebar()->width(), screenWidth());
        EXPECT_EQ(room.controller->close_()->isVisible(), step.buttons);
        EXPECT_EQ(room.controller->zoom()->isVisible(), step.buttons);
        EXPECT_EQ(room.learn()->titleBar()->height(), step.bar);
    }
}

TEST(LearnWindow, AnotherWindowsFullScreenLeavesTheTitleAreaAlone)
{
    Classroom first;
    Classroom second(classroomtest::lessonJson("50005", "room_50005", "media-key-50005"));
    first.controller->showWindow();
    second.controller->showWindow();
    // If the first window reacted to a full screen change other than its own, its bar would drop
    // to 0 and its strip to 22 here.
    second.window()->toggleFullScreen();
    EXPECT_EQ(second.learn()->titleBar()->height(), 0);
    EXPECT_EQ(first.learn()->titleBar()->height(), 40);
    EXPECT_EQ(first.controller->titlebar()->height(), 44);
}

TEST(LearnWindow, OnlyADoubleClickOnTheTitleBarTogglesFullScreen)
{
    Classroom room;
    room.controller->showWindow();
    LearnWindowTitleBar *bar = room.learn()->titleBar();
    // A count of 3 must not toggle: a triple click would otherwise enter full screen at its second
    // release and leave it at its third.
    const struct
    {
        int clicks;
        bool fullScreen;
    } cases[] = {{1, false}, {2, true}, {3, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clicks);
        bar->mouseUpWithClickCount(c.clicks);
        EXPECT_EQ(room.window()->isFullScreen(), c.fullScreen);
        // Back to windowed, so that the next case does not start from this one's result.
        if (room.window()->isFullScreen())
            room.window()->toggleFullScreen();
    }
    // Real clicks: a quick series counts 1, 2, 3; the toggle happens once, at the second.
    const QPoint where(200, 20);
    for (int i = 0; i < 3; ++i) {
        QTest::mousePress(bar, Qt::LeftButton, {}, where);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, where);
    }
    EXPECT_TRUE(room.window()->isFullScreen());
    // A double click on a title bar in no window does nothing.
    LearnWindowTitleBar loose;
    loose.mouseUpWithClickCount(2);
}

TEST(LearnWindow, TitleBarIsLighterAtTheTopWithTheLogoInTheMiddle)
{
    Classroom room;
    room.controller->showWindow();
    LearnWindowTitleBar *bar = room.learn()->titleBar();
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 1024, 40));
    // At 1024 wide the logo starts at x 457; 5 above and 5 below its height of 30 fill the bar's
    // 40.
    EXPECT_EQ(bar->logo()->geometry(), QRect((1024 - 110) / 2, 5, 110, 30));
    EXPECT_FALSE(bar->logo()->pixmap().isNull());
    const QImage image = bar->grab().toImage();
    const QColor top = image.pixelColor(5, 0);
    const QColor bottom = image.pixelColor(5, image.height() - 1);
    EXPECT_GT(top.lightness(), bottom.lightness());
    // Red falls from about 251 to 241; a tolerance of 2 keeps the two ranges, 249 to 253 and 239
    // to 243, apart.
    EXPECT_NEAR(top.red(), 0xFB, 2);
    EXPECT_NEAR(bottom.red(), 0xF1, 2);
}

TEST(LearnWindow, PanelsLayOutUnderTheTitleBarAndFollowTheWidth)
{
    Classroom room;
    room.controller->showWindow();
    PVLearnController *learn = room.learn();
    const struct
    {
        QSize window;
    } sizes[] = {{{1024, 690}}, {{1300, 800}}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(s.window.width());
        room.window()->resize(s.window);
        const int w = s.window.width();
        const int h = s.window.height();
        // Geometry is read straight after the resize, with no event loop run in between, so the
        // layout has to follow at once. At 1300 by 800 the column sits at x 1020, 280 by 760, and
        // the board takes the 1020 to its left.
        EXPECT_EQ(learn->geometry(), QRect(QPoint(), s.window));
        EXPECT_EQ(learn->titleBar()->geometry(), QRect(0, 0, w, 40));
        EXPECT_EQ(learn->videoController()->geometry(), QRect(w - 280, 40, 280, h - 40));
        EXPECT_EQ(learn->interactController()->geometry(), QRect(0, 40, w - 280, h - 40));
    }
    // Bottom to top: title bar, column, courseware, board, cup.
    QStringList order;
    // QWidget keeps its child widgets in stacking order, lowest first, so this list shows what
    // covers what. Child windows are skipped because they do not stack with the panels, and only
    // the first five names are compared.
    for (QObject *child : learn->children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            order.append(w->objectName());
    }
    EXPECT_EQ(order.mid(0, 5), (QStringList{"learnWindowTitleBar", "videoChatColumn", "courseware",
                                            learn->interactController()->objectName(), "encourageCup"}));
    EXPECT_EQ(learn->petals(),
              (QStringList{"petal1", "petal2", "petal3", "petal4", "petal5", "petal6", "petal7", "petal8", "petal9"}));
}

TEST(LearnWindow, ClosingOrSigningOutEndsTheClassOnce)
{
    for (const bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "sign out" : "close button");
        // Each way of ending the class gets a fresh classroom and fresh fakes, as the first one
        // has already ended.
        Classroom room;
        room.controller->showWindow();
        // Drops the calls made while opening, so what is found below comes from ending the class.
        room.kits.signallingCalls();
        room.kits.engineCalls();
        // Counted rather than flagged, so a class that ends twice shows as 2.
        int closed = 0;
        QObject receiver;
        NotificationCenter::instance().addObserver(NotificationName::LearningClassClosed, &receiver,
                                                   [&](const Notification &) { ++closed; });
        if (signOut)
            NotificationCenter::instance().post(NotificationName::TeacherSignedOut);
        else
            room.controller->close_()->click();
        EXPECT_FALSE(room.window()->isVisible());
        EXPECT_EQ(closed, 1);
        EXPECT_TRUE(room.learn()->interactController()->classClosed());
        // The media room and the class channel are left, the account signed out.
        EXPECT_TRUE(room.kits.engineCalls().contains("leaveChannel"));
        const QStringList calls = room.kits.signallingCalls();
        EXPECT_TRUE(calls.contains("logout")) << calls.join(' ').toStdString();
        // The callback refers to closed, a local of this pass, so it is removed before closed goes
        // out of scope.
        NotificationCenter::instance().removeObserver(&receiver);
    }
}

} // namespace
