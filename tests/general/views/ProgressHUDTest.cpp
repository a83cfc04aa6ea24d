/*
 * Drives the overlay functions of ViewController against a real, shown window and checks which
 * overlay a controller gets, what state it carries and when it ends. The tests read the current
 * overlay with progressHUD, which hands back the existing one or makes a new one, then change it
 * through the show and dismiss functions. Old overlays are held in a QPointer, because a dismissed
 * one may be deleted while events run, and gone() waits for that. Checks made straight after a
 * call, with no wait, cover what has to happen inside the call itself.
 */
#include "general/views/ProgressHUD.h"
#include "general/views/ViewController.h"

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

using namespace ViewController;

namespace {

// A controller widget inside a window, as the panes of the main window are.
class ProgressHUDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        auto *layout = new QVBoxLayout(&window);
        // addWidget makes `window` the parent, so `window` deletes this widget at the end of the
        // test unless a test deletes it first.
        controller = new QWidget;
        layout->addWidget(controller);
        window.show();
    }

    // Accepts an overlay that is deleted or only taken off its parent, since either way it no
    // longer covers the window. The pointer is captured by reference, so the lambda sees it turn
    // null while events are processed.
    static bool gone(const QPointer<ProgressHUD> &hud)
    {
        return testsupport::waitUntil([&] { return !hud || !hud->parentWidget(); });
    }

    QWidget window;
    QWidget *controller = nullptr;
};

TEST_F(ProgressHUDTest, OverlayCoversTheControllersWindow)
{
    ProgressHUD *hud = progressHUD(controller);
    EXPECT_EQ(hud->parentWidget(), &window);
    EXPECT_EQ(hud->geometry(), window.rect());
    EXPECT_EQ(hud->cornerRadius(), 4);
    // The alpha is read back from the color's integer storage, so it is compared with a tolerance.
    EXPECT_NEAR(hud->backgroundColor().alphaF(), 0.8, 0.01);
    // rgb() reports an opaque alpha, so only the color channels are compared here.
    EXPECT_EQ(hud->backgroundColor().rgb(), QColor(Qt::black).rgb());
    // No events are processed between this and the next check, so the overlay must follow the new
    // size within the resize itself.
    window.resize(500, 320);
    EXPECT_EQ(hud->geometry(), window.rect());
}

TEST_F(ProgressHUDTest, AControllerInNoWindowIsItsOwnContainer)
{
    QWidget alone;
    alone.resize(200, 100);
    EXPECT_EQ(progressHUD(&alone)->parentWidget(), &alone);
}

TEST_F(ProgressHUDTest, MainWindowOverlayGoesOverTheCentralWidget)
{
    QMainWindow main;
    auto *central = new QWidget;
    main.setCentralWidget(central);
    auto *pane = new QWidget(central);
    // The overlay belongs to the central widget, not to the QMainWindow, where it would also lie
    // over menu, tool and status bars.
    EXPECT_EQ(progressHUD(pane)->parentWidget(), central);
}

TEST_F(ProgressHUDTest, ShowTwiceReusesTheOverlayAndOneDismissRemovesIt)
{
    showHUDWithDetail(controller, QStringLiteral("Loading"));
    QPointer<ProgressHUD> first = progressHUD(controller);
    showHUD(controller);
    EXPECT_EQ(progressHUD(controller), first.data());
    // What the first call set stays.
    EXPECT_EQ(first->labelText(), QStringLiteral("Loading"));
    EXPECT_TRUE(first->isShowing());

    dismissHUDWithAnimated(controller);
    // Showing ends inside the dismiss call, while the removal may take longer; only the removal is
    // waited for.
    EXPECT_FALSE(first->isShowing());
    EXPECT_TRUE(gone(first));
    // The next read makes a fresh overlay.
    EXPECT_NE(progressHUD(controller), first.data());
}

TEST_F(ProgressHUDTest, TextNoticeHidesAfterItsSecondAndTheNextShowIsFresh)
{
    bool completed = false;
    // The notice ends by itself after 1 second, and the callback reports that end.
    showHUDTextOnly(controller, QStringLiteral("Downloading"), 1, [&] { completed = true; });
    QPointer<ProgressHUD> notice = progressHUD(controller);
    EXPECT_EQ(notice->mode(), ProgressHUD::Mode::Text);
    EXPECT_EQ(notice->margin(), 10);
    EXPECT_TRUE(gone(notice));
    // There is no further wait here, so the callback must have run by the time the overlay is off
    // the window.
    EXPECT_TRUE(completed);
    showHUD(controller);
    ProgressHUD *next = progressHUD(controller);
    EXPECT_NE(next, notice.data());
    EXPECT_EQ(next->parentWidget(), &window);
    EXPECT_TRUE(next->isShowing());
}

TEST_F(ProgressHUDTest, DismissWithoutAnimationThenNoticeComesInAFreshOverlay)
{
    showHUD(controller);
    QPointer<ProgressHUD> spinner = progressHUD(controller);
    dismissHUDWithAnimated(controller, false);
    // A dismiss without animation must take the overlay down before it returns, hence no gone()
    // here. The pointer is tested first because the overlay may already be deleted.
    EXPECT_FALSE(spinner && spinner->parentWidget());
    showHUDTextOnly(controller, QStringLiteral("Failed"));
    EXPECT_NE(progressHUD(controller), spinner.data());
    EXPECT_EQ(progressHUD(controller)->labelText(), QStringLiteral("Failed"));
}

TEST_F(ProgressHUDTest, DurationZeroHidesASpinnerButNotADetailSpinner)
{
    // A duration of 0 means two things: the plain spinner stops showing at once, while the spinner
    // with a detail text stays until someone dismisses it.
    showHUDWithDuration(controller, 0);
    QPointer<ProgressHUD> plain = progressHUD(controller);
    EXPECT_FALSE(plain->isShowing());
    EXPECT_TRUE(gone(plain));

    showHUDWithDetail(controller, QStringLiteral("Wait"), 0);
    ProgressHUD *detail = progressHUD(controller);
    EXPECT_TRUE(detail->isShowing());
    EXPECT_FALSE(detail->hideScheduled()); // so nothing will hide it
    EXPECT_EQ(detail->parentWidget(), &window);
}

TEST_F(ProgressHUDTest, RingProgressOnlyInRingMode)
{
    showHUD(controller);
    setAnnularHUDProgressWithProgress(controller, 0.5f);
    // Outside ring mode the 0.5 is dropped and not kept for later, so progress stays at 0.
    EXPECT_EQ(progressHUD(controller)->progress(), 0.0f);

    showAnnularProgressHUDWithDetail(controller, QStringLiteral("Downloading"));
    setAnnularHUDProgressWithProgress(controller, 0.5f);
    EXPECT_EQ(progressHUD(controller)->mode(), ProgressHUD::Mode::AnnularDeterminate);
    // 0.5 has an exact float value, so plain equality works.
    EXPECT_EQ(progressHUD(controller)->progress(), 0.5f);
    // Without a detail the ring keeps the label it had.
    showAnnularProgressHUDWithDetail(controller);
    EXPECT_EQ(progressHUD(controller)->labelText(), QStringLiteral("Downloading"));
}

TEST_F(ProgressHUDTest, DismissWithoutAnOverlayShowsNothing)
{
    dismissHUDWithAnimated(controller);
    // A hidden overlay may exist for a moment after the dismiss. It must not be visible, and the
    // wait below requires it to be deleted as well.
    const auto overlays = window.findChildren<ProgressHUD *>();
    for (ProgressHUD *hud : overlays)
        EXPECT_FALSE(hud->isVisible());
    EXPECT_TRUE(testsupport::waitUntil([&] { return window.findChildren<ProgressHUD *>().isEmpty(); }));
}

TEST_F(ProgressHUDTest, OverlayEndsWithItsController)
{
    showHUD(controller);
    QPointer<ProgressHUD> hud = progressHUD(controller);
    // The overlay is a child of the window, not of the controller, so Qt's parent ownership alone
    // would leave it alive here.
    delete controller;
    controller = nullptr;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // Deferred deletions are otherwise held back until control returns to the right event
        // loop, so they are delivered by hand on each poll.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return hud.isNull();
    }));
}

TEST_F(ProgressHUDTest, AShowCancelsAPendingTimedHide)
{
    showHUDTextOnly(controller, QStringLiteral("Saved"), 0.2);
    QPointer<ProgressHUD> hud = progressHUD(controller);
    showHUD(controller);
    // The show takes over the notice's overlay, so a timer left from the notice would hide the new
    // spinner after 0.2 seconds.
    EXPECT_EQ(progressHUD(controller), hud.data());
    ASSERT_TRUE(hud);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_FALSE(hud->hideScheduled()); // the timed hide is gone, not merely late
}

} // namespace

// Two panes share the window's overlay: a dismiss hides it only for the part that showed it.
TEST_F(ProgressHUDTest, OwnedOverlayIsHiddenOnlyByItsOwner)
{
    // The owners are plain QObjects because only their identity counts when a dismiss is matched
    // to a show.
    QObject timetable, lesson, stranger;
    struct Case
    {
        const char *name;
        std::function<void(QWidget *)> after; // what happens after `timetable` shows its overlay
        bool hiddenByTimetable;
    };
    // Whatever takes the overlay over, even a show without an owner, ends the claim of
    // `timetable`. The text overlay lasts 5 seconds, so its own timer does not remove it during
    // the checks.
    const Case cases[] = {
        {"nothing in between", [](QWidget *) {}, true},
        {"the lesson pane shows its own", [&](QWidget *c) { showHUD(c, &lesson); }, false},
        {"a text overlay takes over", [](QWidget *c) { showHUDTextOnly(c, "busy", 5); }, false},
        {"an ownerless spinner takes over", [](QWidget *c) { showHUD(c); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        showHUD(controller, &timetable);
        EXPECT_EQ(hudOwner(controller), &timetable);
        c.after(controller);
        // Read after the step in between, so this is the overlay now on the window, whoever showed
        // it.
        QPointer<ProgressHUD> hud = progressHUD(controller);
        // A part that showed nothing hides nothing.
        dismissHUDWithAnimated(controller, &stranger, false);
        EXPECT_TRUE(hud && hud->parentWidget());
        dismissHUDWithAnimated(controller, &timetable, false);
        if (c.hiddenByTimetable) {
            EXPECT_TRUE(gone(hud));
            EXPECT_EQ(hudOwner(controller), nullptr);
        } else {
            EXPECT_TRUE(hud && hud->parentWidget());
        }
        // A dismiss without an owner removes the overlay whoever showed it. The next case needs
        // this, or it would start with the overlay left by this one.
        dismissHUDWithAnimated(controller, false);
        EXPECT_TRUE(gone(hud));
    }
}
