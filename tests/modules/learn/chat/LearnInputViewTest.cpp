// The input bar: the send-key table, blank and untrimmed texts, the send-key menu, focus reports,
// and chosen picture files read by content.

#include "ChatTestSupport.h"

#include "modules/learn/chat/LearnCornerViews.h"
#include "modules/learn/chat/LearnResponderTextField.h"
#include "modules/learn/participants/LearnImageButton.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using chattest::InputReceiver;
using Action = LearnInputView::KeyAction;

namespace {

// One row of the send-key table: a key, the two modifiers that matter, the mode (enterSend true
// for Return mode) and the action expected for that combination.
struct KeyCase
{
    int key;
    bool ctrl, shift, enterSend;
    Action action;
};

// The decision is a static function of key, modifiers and mode, so the whole table runs without a
// window or an event.
TEST(LearnInputViewTest, SendKeyTable)
{
    // The two modes treat the modifiers differently. In Return mode either modifier turns sending
    // into a line break, while in Ctrl-Return mode Ctrl wins over Shift, so Ctrl+Shift+Enter sends
    // there and breaks the line in the other mode. Default leaves the key to the field's ordinary
    // handling.
    const KeyCase cases[] = {
        // Return mode
        {Qt::Key_Return, false, false, true, Action::Send},
        {Qt::Key_Enter, false, false, true, Action::Send},
        {Qt::Key_Return, false, true, true, Action::LineBreak},
        {Qt::Key_Return, true, false, true, Action::LineBreak},
        {Qt::Key_Enter, true, true, true, Action::LineBreak},
        // Ctrl-Return mode
        {Qt::Key_Return, true, false, false, Action::Send},
        {Qt::Key_Enter, true, true, false, Action::Send},
        {Qt::Key_Return, false, true, false, Action::LineBreak},
        {Qt::Key_Return, false, false, false, Action::Default},
        // Keys without a binding never send
        {Qt::Key_A, true, false, false, Action::Default},
        {Qt::Key_Space, true, true, false, Action::Default},
        {Qt::Key_Tab, false, false, true, Action::Default},
    };
    for (const KeyCase &c : cases) {
        // A fresh set of modifiers is empty, so setting a flag to false leaves it out and every
        // row starts clean.
        Qt::KeyboardModifiers modifiers;
        modifiers.setFlag(Qt::ControlModifier, c.ctrl);
        modifiers.setFlag(Qt::ShiftModifier, c.shift);
        EXPECT_EQ(LearnInputView::sendKeyAction(c.key, modifiers, c.enterSend), c.action)
            << c.key << " ctrl " << c.ctrl << " shift " << c.shift << " enterSend " << c.enterSend;
    }
}

// The steps share one bar and one receiver, and their order matters: receiver.events keeps
// growing, and the switch to Ctrl-Return mode further down holds for what follows it. Checks on
// events.last() therefore look at the newest event, while the check on the size proves that
// nothing was added.
TEST(LearnInputViewTest, TypedKeysSendUntrimmedTextsAndBlankOnesStay)
{
    QWidget window;
    window.resize(360, 200);
    auto *bar = new LearnInputView(&window);
    bar->setGeometry(0, 0, 360, 200);
    InputReceiver receiver;
    bar->setInputDelegate(&receiver);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LearnResponderTextField *field = bar->contenttTextfield();
    field->setFocus();

    QTest::keyClicks(field, "  hello ");
    QTest::keyClick(field, Qt::Key_Return);
    // Both leading spaces and the trailing one arrive: only a text that is blank throughout is
    // held back, and nothing is trimmed on the way out.
    EXPECT_EQ(receiver.events, QStringList({"text:  hello "}));
    EXPECT_EQ(field->stringValue(), "");

    // Return counts as the send key here even though there is nothing to send. It must be
    // swallowed, or the field would gain a second newline.
    field->setStringValue(" \n  ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(receiver.events.size(), 1) << "blank: nothing sent";
    EXPECT_EQ(field->stringValue(), " \n  ") << "and nothing inserted";

    field->setStringValue("two");
    // The cursor has to stand behind "two" before Shift-Return, since the break and the following
    // "lines" go in at the cursor.
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, "lines");
    // The keypad's Enter carries KeypadModifier, which must count neither as Ctrl nor as Shift, so
    // the key still sends.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(receiver.events.last(), "text:two\nlines");

    // The send button's left part sends in both modes, its label included.
    field->setStringValue("by click");
    QTest::mouseClick(bar->send(), Qt::LeftButton);
    EXPECT_EQ(receiver.events.last(), "text:by click");
    // Choosing the lower cell switches to Ctrl-Return mode and reports "down". That event is the
    // newest one until something is sent, which the next check relies on.
    bar->downContainerSelectedEvent();
    field->setStringValue("ctrl mode");
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(receiver.events.last(), "down") << "plain Return does not send in Ctrl-Return mode";
    // The plain Return before this was left to the editor and put a newline at the end, so the
    // text sent now is "ctrl mode\n".
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(receiver.events.last(), "text:ctrl mode\n");

    // No delegate: the text is dropped, the field still cleared.
    bar->setInputDelegate(nullptr);
    field->setStringValue("dropped");
    bar->sendMessageOut();
    EXPECT_EQ(field->stringValue(), "");
}

// The bar is a top-level window here, and the menu is driven through its event methods instead of
// mouse clicks. showPopEvent is a toggle: it opens a closed menu and closes an open one.
TEST(LearnInputViewTest, SendKeyMenuOpensClosesAndChooses)
{
    LearnInputView bar;
    bar.resize(360, 200);
    bar.show();
    InputReceiver receiver;
    bar.setInputDelegate(&receiver);
    EXPECT_TRUE(bar.isEnterSend());
    EXPECT_TRUE(bar.popRightUpContainerView()->userSelected());
    EXPECT_FALSE(bar.popRightDownContainerView()->userSelected());
    EXPECT_EQ(bar.popLeftDownTextField()->text(), QStringLiteral("Press Cmd＋Enter send"));

    bar.showPopEvent();
    EXPECT_TRUE(bar.ispopShowing());
    // An open menu is a child of the bar and a closed one has no parent, so Qt's parent-child
    // ownership covers it only while it is open.
    EXPECT_EQ(bar.popContainerView()->parentWidget(), &bar);
    // The menu ends at y 86 + 60 = 146, 4 above the send button's top at 150. Its right edge at x
    // 88 + 178 = 266 reaches 12 past the button's left edge at 254.
    EXPECT_EQ(bar.popContainerView()->geometry(), QRect(88, 86, 178, 60));
    // Qt stacks sibling widgets in the order of the children list, so the last child is painted
    // above the text field and the button.
    EXPECT_EQ(bar.children().last(), bar.popContainerView()) << "on top";
    bar.showPopEvent();
    EXPECT_FALSE(bar.ispopShowing());
    EXPECT_EQ(bar.popContainerView()->parentWidget(), nullptr);

    bar.showPopEvent();
    // A choice does three things at once: it sets the mode, moves the tick and closes the menu.
    bar.downContainerSelectedEvent();
    EXPECT_FALSE(bar.isEnterSend());
    EXPECT_FALSE(bar.ispopShowing());
    EXPECT_TRUE(bar.popRightDownContainerView()->userSelected());
    EXPECT_FALSE(bar.popRightUpContainerView()->userSelected());
    bar.downContainerSelectedEvent(); // the ticked one again: reported again, mode unchanged
    EXPECT_FALSE(bar.isEnterSend());
    bar.upContainerSelectedEvent();
    EXPECT_TRUE(bar.isEnterSend());
    // Only the three choices are reported; opening and closing the menu adds no event.
    EXPECT_EQ(receiver.events, QStringList({"down", "down", "up"}));

    // Layout of the bar at its height of 200.
    EXPECT_EQ(bar.localpicView()->geometry(), QRect(10, 0, 34, 34));
    EXPECT_EQ(bar.cropView()->geometry(), QRect(50, 0, 34, 34));
    // The field keeps 10 free at the left, right and bottom: 360 − 2 × 10 = 340 wide, and 34 + 156
    // = 190 of 200 high. The send button, from y 150 to 180, thus lies over its lower right part.
    EXPECT_EQ(bar.contenttTextfield()->geometry(), QRect(10, 34, 340, 156));
    EXPECT_EQ(bar.sendContainerView()->geometry(), QRect(254, 150, 90, 30));
}

// Keeps both reports in one list, so a test can check their order and their number together. As a
// QObject its destruction can be noticed by whoever refers to it.
class FocusRecorder : public QObject, public LearnTextFieldDelegate
{
public:
    QStringList events;
    void onFocus() override { events.append("onFocus"); }
    void loseFocus() override { events.append("loseFocus"); }
};

TEST(LearnInputViewTest, TheFieldReportsFocusAndItsEndToALiveDelegateOnly)
{
    QWidget window;
    auto *field = new LearnResponderTextField(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 120);
    auto recorder = std::make_unique<FocusRecorder>();
    field->setLearnDelegate(recorder.get());
    window.show();
    // Qt gives keyboard focus only within the active window, so without activation and the wait
    // below the focus reports might not come.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(field->viewport(), Qt::LeftButton);
    // Typing must not report focus again: after three characters the list still holds a single
    // "onFocus".
    QTest::keyClicks(field, "abc");
    other->setFocus();
    EXPECT_EQ(recorder->events, QStringList({"onFocus", "loseFocus"}));
    // The recorder is destroyed while it is still set as the field's delegate. Taking focus
    // afterwards has to work without a call into the deleted object.
    recorder.reset();
    field->setFocus(); // a gone delegate is not told
    EXPECT_TRUE(field->hasFocus());
}

// Each file is tried twice: through readPicture, which returns the picture or a reason, and
// through selectLocalPic, which must hand accepted pictures to the delegate and nothing for the
// others.
TEST(LearnInputViewTest, ChosenFilesAreReadByContentWithinTheLimits)
{
    QTemporaryDir dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(dir.filePath("photo.png")));
    ASSERT_TRUE(picture.save(dir.filePath("named-wrong.jpg"), "PNG")); // read by content, not by name
    QFile text(dir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();
    // One pixel over the width limit of 8192. The height of 2 and one bit per pixel keep the image
    // at about 2 KB.
    QImage wide(8193, 2, QImage::Format_Mono);
    wide.fill(0);
    ASSERT_TRUE(wide.save(dir.filePath("wide.png")));
    QFile big(dir.filePath("big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 20 × 1024 × 1024 + 1 = 20971521 bytes, one over the limit. The file holds no picture either,
    // yet the reason expected below is its size.
    big.resize(20 * 1024 * 1024 + 1);
    big.close();

    struct Case
    {
        const char *file;
        bool accepted;
        // A fragment that must occur in the reason, so the wording around it is free to change.
        const char *reason;
    };
    const Case cases[] = {
        {"photo.png", true, ""},     {"named-wrong.jpg", true, ""}, {"notes.png", false, "not a picture"},
        {"wide.png", false, "8192"}, {"big.png", false, "20 MB"},   {"missing.png", false, "cannot be read"},
    };
    QWidget window;
    auto *bar = new LearnInputView(&window);
    InputReceiver receiver;
    bar->setInputDelegate(&receiver);
    window.show();
    for (const Case &c : cases) {
        QString reason;
        const auto image = LearnInputView::readPicture(dir.filePath(c.file), &reason);
        EXPECT_EQ(image.has_value(), c.accepted) << c.file;
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << c.file << ": " << reason.toStdString();
        receiver.events.clear();
        // Text waiting in the field must survive the choice of a picture, whether the picture is
        // accepted or refused.
        bar->contenttTextfield()->setStringValue("typed");
        // Stands in for the file dialog and answers at once, so selectLocalPic has finished by the
        // time it returns. The lambda refers to the current case and is therefore set anew in each
        // round.
        LearnInputView::setFileChooser(
            [&](QWidget *, std::function<void(const QString &)> done) { done(dir.filePath(c.file)); });
        bar->selectLocalPic();
        EXPECT_EQ(receiver.events, c.accepted ? QStringList({"image:40x30"}) : QStringList()) << c.file;
        EXPECT_EQ(bar->contenttTextfield()->stringValue(), "typed") << c.file;
    }
    // The chooser is static and outlives this bar. Left in place, it would keep references to the
    // directory and cases of a test that has ended.
    LearnInputView::setFileChooser({});
}

TEST(LearnCornerViewsTest, PathsColoursAndTick)
{
    // Upper cell at 30 × 30 with corner 24: straight top from (0, 0) to (6, 0), round to (30, 24).
    const QPainterPath top = LearnTopRightCornerView::outline(QSizeF(30, 30), 24);
    // QPainterPath stores a cubic curve as three elements, two control points and the end point,
    // so elements 2 to 4 are the rounded corner. It begins at x 30 − 24 = 6.
    ASSERT_EQ(top.elementCount(), 7);
    EXPECT_EQ(QPointF(top.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(QPointF(top.elementAt(1)), QPointF(6, 0));
    EXPECT_EQ(QPointF(top.elementAt(2)), QPointF(30, 0)); // both control points on the square corner
    EXPECT_EQ(QPointF(top.elementAt(3)), QPointF(30, 0));
    EXPECT_EQ(QPointF(top.elementAt(4)), QPointF(30, 24));
    EXPECT_EQ(QPointF(top.elementAt(6)), QPointF(0, 30)) << "open on the left";
    const QPainterPath bottom = LearnBottomRightCornerView::outline(QSizeF(30, 30), 24);
    // The lower cell mirrors the upper one: its curve runs from (6, 30) to (30, 6), again 30 − 24
    // = 6 from the far edges.
    EXPECT_EQ(QPointF(bottom.elementAt(1)), QPointF(6, 30));
    EXPECT_EQ(QPointF(bottom.elementAt(4)), QPointF(30, 6));
    // The label panel at 148 × 60 with corner 24: a straight left edge from y 36 to 24.
    const QPainterPath left = LearnLeftCornersView::outline(QSizeF(148, 60), 24);
    // Here the path starts at the bottom right and goes round by the left. The first curve ends at
    // y 60 − 24 = 36, the second begins at y 24 and ends in elements 6 to 8, before the line to
    // (148, 0).
    EXPECT_EQ(QPointF(left.elementAt(0)), QPointF(148, 60));
    EXPECT_EQ(QPointF(left.elementAt(4)), QPointF(0, 36));
    EXPECT_EQ(QPointF(left.elementAt(5)), QPointF(0, 24));
    EXPECT_EQ(QPointF(left.elementAt(9)), QPointF(148, 0));
    EXPECT_EQ(LearnCornerCellView::tickRect().center(), QPointF(15, 15));

    LearnTopRightCornerView up;
    LearnBottomRightCornerView down;
    EXPECT_EQ(up.renderColor(), QColor(0x99, 0x99, 0x99));
    EXPECT_EQ(down.renderColor(), QColor(0xcc, 0xcc, 0xcc));
    down.setColor(Qt::red);
    EXPECT_EQ(down.renderColor(), QColor(0xcc, 0xcc, 0xcc)) << "a new colour shows only after the next choice";
    // setUserSelected is what brings the stored colour into use; setColor alone leaves the shown
    // one as it was.
    down.setUserSelected(false);
    EXPECT_EQ(down.renderColor(), QColor(Qt::red));
    up.setUserSelected(false);
    EXPECT_EQ(up.renderColor(), QColor(0xcc, 0xcc, 0xcc));

    // Painted: the chosen cell carries the white tick in its centre, the other none.
    up.resize(30, 30);
    down.resize(30, 30);
    // Puts back the grey in place of the red from above. Once chosen, the cell is drawn in 0x99
    // whatever colour was set.
    down.setColor(QColor(0xcc, 0xcc, 0xcc));
    down.setUserSelected(true);
    const QImage chosen = down.grab().toImage();
    const QImage unchosen = up.grab().toImage();
    EXPECT_EQ(unchosen.pixelColor(15, 15), QColor(0xcc, 0xcc, 0xcc));
    EXPECT_NE(chosen.pixelColor(14, 15), QColor(0x99, 0x99, 0x99)) << "the tick";
    // This point is left of x 6, where the rounding starts, and clear of the tick, so it shows the
    // plain fill of a chosen cell.
    EXPECT_EQ(chosen.pixelColor(4, 25), QColor(0x99, 0x99, 0x99));
}

} // namespace

namespace {

// The source is declared before the window and so is destroyed after it, which keeps it in place
// for as long as the bar exists.
TEST(LearnInputViewScreenshotTest, ShiftAtTheClickAndASecondScreenshotReplacingTheFirst)
{
    chattest::InstalledSource source;
    QWidget window;
    window.resize(360, 200);
    auto *bar = new LearnInputView(&window);
    bar->setGeometry(0, 0, 360, 200);
    InputReceiver receiver;
    bar->setInputDelegate(&receiver);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(bar->cropView(), Qt::LeftButton, Qt::NoModifier, QPoint(17, 17));
    // A QPointer turns null when its object is deleted. That is how the test can see the first
    // window go without touching freed memory.
    QPointer<LearnCropController> first = bar->cropWindow();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->shiftPressed());
    // Shift is read at the click that opens the window, so the second controller must have it set
    // although the first did not.
    QTest::mouseClick(bar->cropView(), Qt::LeftButton, Qt::ShiftModifier, QPoint(17, 17));
    QPointer<LearnCropController> second = bar->cropWindow();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->shiftPressed());
    // The test lets events run until the earlier window is gone instead of expecting it to be
    // deleted within the click.
    EXPECT_TRUE(testsupport::waitUntil([&] { return first.isNull(); })) << "the earlier window goes";

    // An accepted screenshot reaches the delegate like a chosen picture.
    second->cropView()->mouseDownAt(QPointF(10, 10));
    second->cropView()->mouseDraggedTo(QPointF(60, 40));
    second->cropView()->mouseUpAt(QPointF(60, 40));
    // Accepting needs a finished selection, hence press, drag and release first. The drag spans 50
    // × 30 and the delegate receives a picture of 49 × 28, before okEvent returns.
    second->okEvent();
    EXPECT_EQ(receiver.events, QStringList({"image:49x28"}));
}

} // namespace
