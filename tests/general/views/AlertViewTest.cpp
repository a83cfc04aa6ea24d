/*
 * Drives AlertView through its two ways of answering and checks its layout, its handlers and its
 * dragging. With show() the call lasts until a press, so pressFromLoop queues the press first and
 * it fires inside that loop; with open() the call returns and the test presses directly. Handlers
 * append names to a list, which lets the order of handler, finish callback and return be compared
 * as one value. Both parameterised suites take their input from Press. Alerts run with show() are
 * owned by the test, while the one run with open() deletes itself.
 */
#include "general/views/AlertView.h"

#include "ViewsTestSupport.h"
#include "general/utils/Color.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

// openCaseName uses these values as indexes into its name table, so a new or moved enumerator has
// to be matched there as well as in the two switches.
enum class Press { Ok, Cancel, Close, Escape, Return };

// Runs `press` from inside the modal loop once it is running.
void pressFromLoop(AlertView &alert, Press press)
{
    // A zero timer fires only once an event loop runs, so the press waits until show() has started
    // one. The window is the context object, which drops the call if the window is destroyed
    // first. The alert is captured by reference and has to outlive the timer; `press` is copied
    // because the parameter is gone by then.
    QTimer::singleShot(0, alert.window(), [&alert, press] {
        switch (press) {
        case Press::Ok:
            alert.okButton()->click();
            break;
        case Press::Cancel:
            alert.cancelButton()->click();
            break;
        case Press::Close:
            alert.closeButton()->click();
            break;
        // Keys go to the window and not to a button, so these cases test how the dialog maps
        // Escape and Return.
        case Press::Escape:
            QTest::keyClick(alert.window(), Qt::Key_Escape);
            break;
        case Press::Return:
            QTest::keyClick(alert.window(), Qt::Key_Return);
            break;
        }
    });
}

TEST(AlertViewTest, OneButtonLayoutHidesCancelAndCentresOk)
{
    AlertView alert(QStringLiteral("Message"), QStringLiteral("OK"), nullptr);
    // Showing the window directly starts no modal loop, so the checks run straight away. It has to
    // be shown, because isVisible() is false for any child of a hidden window and the Cancel check
    // would then prove nothing.
    alert.window()->show();
    EXPECT_EQ(alert.messageLable()->text(), QStringLiteral("Message"));
    EXPECT_EQ(alert.okButton()->text(), QStringLiteral("OK"));
    EXPECT_FALSE(alert.cancelButton()->isVisible());
    EXPECT_EQ(alert.okButtonCenterConstraint(), 0);
    EXPECT_EQ(alert.okButton()->geometry().center().x(), alert.window()->rect().center().x());
    // Titles in white on the alert's red, in 18-pixel type.
    EXPECT_EQ(alert.okButton()->palette().color(QPalette::ButtonText), QColor(Qt::white));
    EXPECT_EQ(alert.okButton()->font().pixelSize(), 18);
    EXPECT_EQ(alert.okButton()->backgroundColor(), Color::initWithRgb(0xff5f5d));
    EXPECT_EQ(alert.closeButton()->backgroundColor(), Color::initWithRgb(0xff5f5d));
}

TEST(AlertViewTest, TwoButtonLayoutPutsCancelLeftAndOkRightOfTheCentre)
{
    AlertView alert(QStringLiteral("Download all?"), QStringLiteral("Cancel"), QStringLiteral("OK"), nullptr);
    alert.window()->show();
    const int centre = alert.window()->rect().center().x();
    ASSERT_TRUE(alert.cancelButton()->isVisible());
    EXPECT_EQ(alert.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_LT(alert.cancelButton()->geometry().right(), alert.okButton()->geometry().left());
    EXPECT_GT(alert.okButton()->geometry().center().x(), centre);
    // The buttons sit at equal distances from the centre: with the centre at x = 200, Cancel
    // centred at 130 needs OK centred at 270.
    EXPECT_EQ(centre - alert.cancelButton()->geometry().center().x(),
              alert.okButton()->geometry().center().x() - centre);
    EXPECT_EQ(alert.cancelButton()->backgroundColor(), Color::initWithRgb(0x666666));
}

struct PressCase
{
    const char *name;
    bool twoButtons;
    // When false, cancel and close are null handlers, and those presses must still end the loop
    // without recording anything.
    bool withCancelAndClose; // handlers beyond OK
    Press press;
    QString expected; // the one handler that runs, empty for none
};

class AlertPressTest : public ::testing::TestWithParam<PressCase>
{};

TEST_P(AlertPressTest, RunsOnlyThatButtonsHandlerBeforeShowReturns)
{
    const PressCase &c = GetParam();
    QStringList events;
    // Builds a handler that appends `name`. The name is copied into the handler, but the list is
    // held by reference, so `events` has to outlive the alert.
    auto record = [&events](const QString &name) { return [&events, name](QAbstractButton *) { events << name; }; };
    // The one-button constructor takes no cancel handler, so this value is used only when
    // `twoButtons` is set.
    AlertView::Handler cancel = c.withCancelAndClose ? AlertView::Handler(record("cancel")) : nullptr;
    AlertView::Handler close = c.withCancelAndClose ? AlertView::Handler(record("close")) : nullptr;
    std::unique_ptr<AlertView> alert =
        c.twoButtons ? std::make_unique<AlertView>("m", "Cancel", "OK", record("ok"), cancel, close)
                     : std::make_unique<AlertView>("m", "OK", record("ok"), close);
    // Has to come before show(), which does not return until the alert is answered; queued
    // afterwards, the press would never be reached.
    pressFromLoop(*alert, c.press);
    alert->show();
    // Marks the moment show() came back, so a handler that ran late would appear after it and fail
    // the comparison.
    events << "returned";

    QStringList expected;
    // An empty name adds no entry: OneCloseWithoutHandler expects just "returned", while TwoOk
    // expects "ok", "returned".
    if (!c.expected.isEmpty())
        expected << c.expected;
    expected << "returned";
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(alert->window()->isVisible());
}

// Escape is paired with the close handler even when a Cancel button exists, and Return with OK.
// The last lambda makes each row's name part of the test name, so names must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Buttons, AlertPressTest,
                         ::testing::Values(PressCase{"OneOk", false, true, Press::Ok, "ok"},
                                           PressCase{"OneClose", false, true, Press::Close, "close"},
                                           PressCase{"OneCloseWithoutHandler", false, false, Press::Close, ""},
                                           PressCase{"TwoOk", true, true, Press::Ok, "ok"},
                                           PressCase{"TwoCancel", true, true, Press::Cancel, "cancel"},
                                           PressCase{"TwoClose", true, true, Press::Close, "close"},
                                           PressCase{"TwoEscapeIsTheCloseBox", true, true, Press::Escape, "close"},
                                           PressCase{"TwoReturnIsOk", true, true, Press::Return, "ok"},
                                           PressCase{"OkOnlyCancelCallsNothing", true, false, Press::Cancel, ""},
                                           PressCase{"OkOnlyCloseCallsNothing", true, false, Press::Close, ""}),
                         [](const ::testing::TestParamInfo<PressCase> &info) { return std::string(info.param.name); });

TEST(AlertViewTest, LongMessageMakesTheWindowTaller)
{
    AlertView shortAlert("Short", "OK", nullptr);
    // Each of the 40 spaces becomes a 27-character sentence, giving 1080 characters. The spaces
    // inside the inserted text are not replaced again.
    AlertView longAlert(QString(40, QLatin1Char(' ')).replace(" ", "A long message that wraps. "), "OK", nullptr);
    EXPECT_GT(longAlert.window()->height(), shortAlert.window()->height());
    // The height the text needs at the label's real width must fit in the label, otherwise wrapped
    // lines would be cut off.
    EXPECT_LE(longAlert.messageLable()->heightForWidth(longAlert.messageLable()->width()),
              longAlert.messageLable()->height());
    EXPECT_GT(longAlert.okButton()->y(), longAlert.messageLable()->geometry().bottom());
}

TEST(AlertViewTest, HandlerGetsThePressedButton)
{
    QAbstractButton *received = nullptr;
    AlertView alert("m", "OK", [&](QAbstractButton *button) { received = button; });
    pressFromLoop(alert, Press::Ok);
    alert.show();
    EXPECT_EQ(received, alert.okButton());
}

TEST(AlertViewTest, CloseBoxShowsItsImageOnlyWhileHovered)
{
    AlertView alert("m", "OK", nullptr);
    ASSERT_TRUE(viewstest::showActive(*alert.window()));
    NSHoverButton *close = alert.closeButton();
    EXPECT_TRUE(close->image().isNull());
    viewstest::enter(close);
    EXPECT_FALSE(close->image().isNull());
    viewstest::leave(close);
    EXPECT_TRUE(close->image().isNull());
}

TEST(AlertViewTest, DraggingTheBackgroundMovesTheWindow)
{
    AlertView alert("m", "OK", nullptr);
    QDialog *window = alert.window();
    window->move(100, 100);
    ASSERT_TRUE(viewstest::showActive(*window));
    const QPoint before = window->pos();
    // The pointer's screen position drives the drag; the window moving under it changes nothing.
    const QPoint press = before + QPoint(20, 150);
    // Local and screen positions are given separately: local (20, 150) matches `press` while the
    // window is still at `before`.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(20, 150), QPointF(press), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(window, &down);
    // A move event has no button of its own, so the held left button appears only in the second,
    // "buttons" argument. The screen position goes from `press` to `press` + (40, 20), and the
    // window must shift by the same amount.
    QMouseEvent drag(QEvent::MouseMove, QPointF(60, 170), QPointF(press + QPoint(40, 20)), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(window, &drag);
    EXPECT_EQ(window->pos(), before + QPoint(40, 20));
}

} // namespace

namespace {

struct OpenCase
{
    Press press;
    const char *handled;
};

} // namespace

std::string openCaseName(const ::testing::TestParamInfo<OpenCase> &info)
{
    // Entries follow the order of Press, so Press::Close, with value 2, gives "Close".
    static const char *const names[] = {"Ok", "Cancel", "Close", "Escape", "Return"};
    return names[static_cast<int>(info.param.press)];
}

class AlertViewOpenTest : public ::testing::TestWithParam<OpenCase>
{};

// open() returns at once with no loop of its own; the handler and then `finished` run on the
// press, and the alert deletes itself afterwards.
TEST_P(AlertViewOpenTest, AnswersThroughTheCallbackWithoutANestedLoop)
{
    QStringList calls;
    // Allocated with new and never deleted here, since the alert deletes itself after it is
    // answered; a stack object would be destroyed twice.
    auto *alert = new AlertView(
        QStringLiteral("Class in progress"), QStringLiteral("Cancel"), QStringLiteral("OK"),
        [&](QAbstractButton *) { calls << QStringLiteral("ok"); },
        [&](QAbstractButton *) { calls << QStringLiteral("cancel"); },
        [&](QAbstractButton *) { calls << QStringLiteral("close"); });
    // Becomes null when the alert is destroyed, which lets the last check detect the deletion
    // without touching a dangling pointer.
    QPointer<AlertView> guard(alert);
    // Taken before open() so that the comparison afterwards shows that no nested event loop is
    // still running.
    const int level = QThread::currentThread()->loopLevel();
    alert->open([&] { calls << QStringLiteral("finished"); });
    EXPECT_EQ(QThread::currentThread()->loopLevel(), level);
    EXPECT_TRUE(alert->isOpen());
    EXPECT_TRUE(alert->window()->isVisible());
    EXPECT_EQ(alert->window()->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(calls.isEmpty());

    switch (GetParam().press) {
    case Press::Ok:
        alert->okButton()->click();
        break;
    case Press::Cancel:
        alert->cancelButton()->click();
        break;
    case Press::Close:
        alert->closeButton()->click();
        break;
    case Press::Escape:
        QTest::keyClick(alert->window(), Qt::Key_Escape);
        break;
    case Press::Return:
        QTest::keyClick(alert->window(), Qt::Key_Return);
        break;
    }
    // Both entries must be there as soon as the press returns, with the handler ahead of
    // `finished`.
    EXPECT_EQ(calls, (QStringList{QString::fromLatin1(GetParam().handled), QStringLiteral("finished")}));
    // Deferred deletes normally wait for the event loop, which this test does not run, so they are
    // delivered by hand. The alert must not be used after this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

INSTANTIATE_TEST_SUITE_P(Presses, AlertViewOpenTest,
                         ::testing::Values(OpenCase{Press::Ok, "ok"}, OpenCase{Press::Cancel, "cancel"},
                                           OpenCase{Press::Close, "close"}, OpenCase{Press::Escape, "close"},
                                           OpenCase{Press::Return, "ok"}),
                         openCaseName);
