// The chat panel: own lines and their delivery, lines from others, the banner while closed, and
// picture uploads against the sample service.

#include "modules/learn/videochat/PVChatPanel.h"
#include "general/http/HttpTestFixture.h"
#include "modules/learn/chat/LearnChatImageController.h"
#include "modules/learn/chat/LearnChatList.h"
#include "modules/learn/chat/LearnChatTableView.h"
#include "modules/learn/videochat/PVClickInputBar.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QGraphicsDropShadowEffect>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Drives a real chat panel whose hooks record what it asks for instead of reaching a server. The
// lesson knows one student, 3103, and a teacher, which decides how received lines are named.
struct Panel
{
    QStringList sent;
    // Number of rows in the list at the moment a text goes out; -1 means no text has been sent
    // yet.
    int rowsAtSend = -1;
    int banners = 0;
    int reconnects = 0;
    QList<bool> focus;
    // Sends are numbered from 100, so a first line gets 100 and its resend 101.
    int64_t next = 100;
    // Declared last, so it is destroyed first: a hook called while the panel goes down still finds
    // the records above alive.
    std::unique_ptr<PVChatPanel> panel;

    Panel()
    {
        PVChatPanel::Hooks hooks;
        hooks.sendText = [this](const QString &t) {
            sent << "text:" + t;
            // The hook reads the panel through the member when it is called, not when it is made;
            // at that time the member is still empty.
            rowsAtSend = panel->chatList()->count();
            return next++;
        };
        hooks.sendPicture = [this](const QString &u) {
            sent << "picture:" + u;
            return next++;
        };
        hooks.newMessageWhileClosed = [this] { ++banners; };
        hooks.reconnect = [this] { ++reconnects; };
        hooks.inputFocus = [this](bool f) { focus << f; };
        panel = std::make_unique<PVChatPanel>(hooks);
        // The geometry checked below follows from this size, for example the click bar's top at
        // 439 - 40 = 399.
        panel->resize(280, 439);
        ScheduleLesson lesson;
        Student s;
        s.sid = "3103";
        s.nickname = "Grace Liu";
        lesson.students = QList<Student>{s};
        Teacher t;
        t.nickname = "Emma";
        lesson.teacher = t;
        panel->lesson = lesson;
    }
    LearnMessagePtr row(int i) const { return panel->chatList()->messageAt(i); }
};

// A double click as the window system delivers it: press, release, double click, release, each to
// the widget under the point at that moment (what the first release does may move what lies there).
void doubleClick(QWidget *view, const QPoint &point)
{
    QWidget *window = view->window();
    // The point is fixed in window coordinates, since the widget it was given for may move or
    // resize between the four events.
    const QPoint at = view->mapTo(window, point);
    for (QTest::MouseAction action :
         {QTest::MousePress, QTest::MouseRelease, QTest::MouseDClick, QTest::MouseRelease}) {
        // Looked up anew for each event. childAt() returns null where no child covers the point,
        // and the window itself then takes the event.
        QWidget *target = window->childAt(at);
        if (!target)
            target = window;
        QTest::mouseEvent(action, target, Qt::LeftButton, {}, target->mapFrom(window, at));
    }
}

TEST(PVChatPanel, AnOwnTextIsListedBeforeItIsSentAndFollowsItsReports)
{
    Panel p;
    p.panel->sendTextWithText("  hello ");
    EXPECT_EQ(p.sent, QStringList{"text:  hello "});
    // The hook counted one row, so the line was already in the list when it was sent. A report can
    // thus not arrive for a line the list lacks.
    EXPECT_EQ(p.rowsAtSend, 1);
    LearnMessagePtr line = p.row(0);
    EXPECT_EQ(line->relation, MessageRelation::Myself);
    EXPECT_EQ(line->msgState, MessageState::Sending);
    EXPECT_EQ(line->msgId, 100);
    EXPECT_EQ(line->time.size(), 5); // "HH:mm"

    // The error text and the number are judged apart: number 100 marks this line as failed, while
    // "4000" is not the text that asks for a reconnect.
    p.panel->messageFailed("4000", 100);
    EXPECT_EQ(line->msgState, MessageState::Failure);
    EXPECT_EQ(p.reconnects, 0);
    // "400" reconnects whatever message it belongs to.
    p.panel->messageFailed("400", 55);
    // Number 55 belongs to no line here, yet the count goes up, so the reconnect must not depend
    // on finding an entry.
    EXPECT_EQ(p.reconnects, 1);

    // The failure mark sends it again, under a new number; msgId stays the first one.
    p.panel->chatTable()->reloadData();
    // The resend starts from a cell, as a click on the failure mark does. The cast gives null if
    // the row is drawn by another kind of cell.
    auto *cell = dynamic_cast<LearnSendingCell *>(p.panel->chatTable()->viewAtRow(0));
    ASSERT_NE(cell, nullptr);
    p.panel->resendFailMsgWithCell(cell);
    EXPECT_EQ(p.sent.size(), 2);
    EXPECT_EQ(line->msgId, 100);
    // The second send took 101 and is filed under it, pointing to the same line object, so the
    // report for 101 below reaches the row already listed.
    EXPECT_EQ(p.panel->delivery().messageSequence().value(101), line);
    p.panel->messageSent(101);
    EXPECT_EQ(line->msgState, MessageState::Success);
    // A row the table does not show is not resent.
    p.panel->resendFailMsgWithCell(nullptr);
    EXPECT_EQ(p.sent.size(), 2);
}

TEST(PVChatPanel, ANoticeCarriesOnlyItsText)
{
    Panel p;
    p.panel->appendNotice("Connected to chat server.");
    ASSERT_EQ(p.panel->chatList()->count(), 1);
    const LearnMessagePtr notice = p.row(0);
    EXPECT_EQ(notice->relation, MessageRelation::Alert);
    EXPECT_EQ(notice->type, MessageType::Text);
    EXPECT_EQ(notice->content, "Connected to chat server.");
    EXPECT_EQ(notice->nickname, "morv77");
    EXPECT_TRUE(notice->avatar.isEmpty());
    EXPECT_TRUE(notice->time.isEmpty());
    // A notice is not numbered by a send; -1 is the value of a line without a number.
    EXPECT_EQ(notice->msgId, -1);
}

TEST(PVChatPanel, LinesFromOthersAreNamedAndBringTheBannerOnlyWhileClosed)
{
    Panel p;
    ASSERT_TRUE(p.panel->isChatOpen());
    p.panel->received("3103", "hi", MessageType::Text);
    EXPECT_EQ(p.banners, 0);
    // openChat() switches between open and closed. The panel starts open, so this call closes it.
    p.panel->openChat();
    EXPECT_FALSE(p.panel->isChatOpen());
    p.panel->received("3103", "again", MessageType::Text);
    p.panel->received("777", "http://host/p.png", MessageType::Image);
    // One banner for each of the two lines received while closed, and none for the line that came
    // before.
    EXPECT_EQ(p.banners, 2);
    ASSERT_EQ(p.panel->chatList()->count(), 3);
    EXPECT_EQ(p.row(1)->nickname, "Grace Liu");
    EXPECT_EQ(p.row(1)->relation, MessageRelation::Other);
    // 777 is not among the lesson's students, so the line is taken as the teacher's and gets the
    // name "Emma" from the lesson.
    EXPECT_EQ(p.row(2)->relation, MessageRelation::Teacher);
    EXPECT_EQ(p.row(2)->nickname, "Emma");
    EXPECT_EQ(p.row(2)->type, MessageType::Image);
    // A received picture carries its address as content.
    EXPECT_EQ(p.row(2)->content, "http://host/p.png");
    p.panel->openChat();
    EXPECT_TRUE(p.panel->isChatOpen());
}

// Renders the widget with its children and reads one pixel. The point counts image pixels, which
// equal widget points at a device pixel ratio of 1.
QColor pixelOf(QWidget *widget, const QPoint &at)
{
    return widget->grab().toImage().pixelColor(at);
}

// The state the panel shows: its button, which bars are in it and where the list ends.
struct Shown
{
    bool open;
    // Written as 0xRRGGBB without alpha; QColor::fromRgb() ignores alpha and makes the colour
    // opaque for the comparison.
    QRgb button;
    QString label;
    bool clickBar, inputBar;
    // Distance in points from the list's end to the panel's foot: 0 when no bar takes room there.
    int listBottom; // above the panel's foot
};

// Checks the whole state at once, so a switch that changes the button but forgets a bar or the
// list's height is caught.
void expectShown(Panel &p, const Shown &e)
{
    PVChatPanel *panel = p.panel.get();
    EXPECT_EQ(panel->isChatOpen(), e.open);
    EXPECT_EQ(panel->chatButton()->text(), e.label);
    EXPECT_EQ(pixelOf(panel->chatButton(), QPoint(3, 3)), QColor::fromRgb(e.button));
    // isVisibleTo() asks whether the bar would show if the panel did, so the answer does not
    // depend on the panel's own window.
    EXPECT_EQ(panel->clickInputBar()->isVisibleTo(panel), e.clickBar);
    EXPECT_EQ(panel->inputView()->isVisibleTo(panel), e.inputBar);
    EXPECT_EQ(panel->isInputViewShown(), e.inputBar);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a list ending at
    // row 398 of a panel 439 high leaves 439 - 398 - 1 = 40.
    EXPECT_EQ(panel->height() - panel->chatTable()->geometry().bottom() - 1, e.listBottom);
}

TEST(PVChatPanel, TheClickBarIsAGreyStripWithAWhiteRoundedFieldAtTheFoot)
{
    Panel p;
    p.panel->show();
    p.panel->openChat();
    p.panel->openChat(); // open, as the classroom opens it
    PVClickInputBar *bar = p.panel->clickInputBar();
    ASSERT_TRUE(bar->isVisibleTo(p.panel.get()));
    EXPECT_EQ(bar->geometry(), QRect(0, 439 - 40, 280, 40));
    QLabel *field = bar->textField();
    // The field keeps 10 points free at each side and 5 above and below: 280 - 20 = 260 wide and
    // 40 - 10 = 30 high.
    EXPECT_EQ(field->geometry(), QRect(10, 5, 260, 30));
    EXPECT_EQ(field->text(), "Click on the input");
    EXPECT_EQ(field->font().pixelSize(), 12);
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(bar->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->color(), QColor(0x32, 0x28, 0x28, 77));
    EXPECT_EQ(shadow->blurRadius(), 4);
    EXPECT_EQ(shadow->offset(), QPointF(0, -1)) << "towards the list above the strip";
    // Qt deletes the effect when it is replaced, so the shadow pointer must not be used after this
    // line.
    bar->setGraphicsEffect(nullptr); // the strip's own pixels
    const QImage strip = bar->grab().toImage();
    // The samples follow the field's rectangle: x 4 lies left of it, x 10 and y 5 are on its
    // edges, (200, 20) is inside to the right of the text, and (11, 6) is within the rectangle but
    // outside the rounded corner.
    EXPECT_EQ(strip.pixelColor(4, 20), QColor(0xf5, 0xf5, 0xf5));
    EXPECT_EQ(strip.pixelColor(10, 20), QColor(0xe4, 0xe4, 0xe4)) << "the field's border";
    EXPECT_EQ(strip.pixelColor(140, 5), QColor(0xe4, 0xe4, 0xe4));
    EXPECT_EQ(strip.pixelColor(200, 20), QColor(Qt::white));
    EXPECT_EQ(strip.pixelColor(11, 6), QColor(0xf5, 0xf5, 0xf5)) << "a rounded corner";
    // The field's text in 0xcccccc.
    bool grey = false;
    // Smoothed glyph edges mix the text colour with white, so a single pixel of the exact grey is
    // enough. The search covers the left part of the field, where the text starts, and ends at the
    // first hit.
    for (int x = 12; x < 120 && !grey; ++x)
        for (int y = 8; y < 32 && !grey; ++y)
            grey = strip.pixelColor(x, y) == QColor(0xcc, 0xcc, 0xcc);
    EXPECT_TRUE(grey);
}

TEST(PVChatPanel, TheClickBarBringsTheInputBarAndAClickInTheListTakesItAway)
{
    Panel p;
    PVChatPanel *panel = p.panel.get();
    panel->show();
    panel->activateWindow();
    // Keyboard focus needs an active window; without it the hasFocus() checks below could not
    // hold.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    // The last number is the room below the list: none when closed, 40 for the click bar, and 40 +
    // 160 = 200 with the input bar as well, since the click bar stays.
    const Shown closed{false, 0xff8278, "Open chat box", false, false, 0};
    const Shown clickBar{true, 0x2f3244, "Hide chat box", true, false, 40};
    const Shown inputBar{true, 0x2f3244, "Hide chat box", true, true, 200};

    // The panel starts open, so the first call closes it and the second opens it with the click
    // bar.
    panel->openChat();
    expectShown(p, closed);
    panel->openChat();
    expectShown(p, clickBar);
    // A click in the list with only the click bar changes nothing.
    QTest::mouseClick(panel->chatTable()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    expectShown(p, clickBar);

    QTest::mouseClick(panel->clickInputBar(), Qt::LeftButton, {}, QPoint(100, 20));
    expectShown(p, inputBar);
    // Focus is set by hand so that the click in the list has something to take away.
    panel->inputView()->contenttTextfield()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->inputView()->contenttTextfield()->hasFocus(); }));
    // Drops the reports of the field gaining focus, so the list checked below holds just what the
    // click in the list causes.
    p.focus.clear();
    QTest::mouseClick(panel->chatTable()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    expectShown(p, clickBar);
    EXPECT_FALSE(panel->inputView()->contenttTextfield()->hasFocus());
    // Exactly one false is expected: the loss of focus is passed on, and not twice.
    EXPECT_EQ(p.focus, QList<bool>{false}) << "the board gets its keys back";

    // Closing with the input bar takes both bars; opening again shows the click bar only.
    QTest::mouseClick(panel->clickInputBar(), Qt::LeftButton, {}, QPoint(100, 20));
    expectShown(p, inputBar);
    // Closed straight from the state with both bars, without first taking the input bar away,
    // which is the path that could leave it shown on reopening.
    QTest::mouseClick(panel->chatButton(), Qt::LeftButton);
    expectShown(p, closed);
    QTest::mouseClick(panel->chatButton(), Qt::LeftButton);
    expectShown(p, clickBar);
}

TEST(PVChatPanel, TheInputBarScrollsTheLastRowIntoViewRightAfter)
{
    Panel p;
    p.panel->show();
    // Forty rows are far more than the panel can show, so row 39 is out of view once the table is
    // scrolled to the top.
    for (int i = 0; i < 40; ++i)
        p.panel->received("3103", QString("line %1").arg(i), MessageType::Text);
    LearnChatTableView *table = p.panel->chatTable();
    table->scrollRowToVisible(0);
    p.panel->showInputView();
    EXPECT_EQ(table->viewAtRow(39), nullptr) << "not before the current call has returned";
    // The scroll waits for the event loop, which runs here. By then the list has its smaller
    // height, so the end it scrolls to is the right one.
    EXPECT_TRUE(testsupport::waitUntil([&] { return table->viewAtRow(39) != nullptr; }, 10000));
}

TEST(PVChatPanel, ADoubleClickOnAPictureRowOpensAViewerEachTime)
{
    Panel p;
    // This picture is held by the row itself, so its viewer can be checked against the exact
    // pixels.
    QImage held(64, 48, QImage::Format_RGB32);
    held.fill(Qt::green);
    // The rows are 0 a text, 1 an own picture held in memory, 2 a received picture known by
    // address, and 3 a notice. The clicks below rely on this order.
    p.panel->received("3103", "hello", MessageType::Text);
    auto own = std::make_shared<LearnMessage>();
    own->relation = MessageRelation::Myself;
    own->type = MessageType::Image;
    own->image = held;
    p.panel->chatList()->append(own);
    p.panel->received("3103", "http://127.0.0.1:9/p.png", MessageType::Image);
    p.panel->appendNotice("Connected to chat server.");
    p.panel->show();
    LearnChatTableView *table = p.panel->chatTable();
    table->scrollRowToVisible(0);
    // QPointer turns null when its window is deleted, which is how the end of the test sees that
    // closed windows are gone.
    QList<QPointer<QWidget>> windows;
    auto doubleClickAt = [&](const QPoint &point) {
        // Remembers the viewer from before the click. If the panel still names the same one
        // afterwards, no new window was opened and the lambda returns null.
        QPointer<LearnChatImageController> before = p.panel->pictureViewer();
        doubleClick(table->viewport(), point);
        LearnChatImageController *viewer = p.panel->pictureViewer();
        if (viewer == before)
            return static_cast<LearnChatImageController *>(nullptr);
        windows.append(viewer->window());
        return viewer;
    };
    // rectOfRow() counts from the top of the whole list, while a click needs a point in the
    // viewport, so the scroll position is taken off.
    const auto rowCentre = [&](int row) {
        return table->rectOfRow(row).center() - QPoint(0, table->verticalScrollBar()->value());
    };
    EXPECT_EQ(doubleClickAt(rowCentre(0)), nullptr) << "a text row";
    EXPECT_EQ(doubleClickAt(rowCentre(3)), nullptr) << "a notice row";
    // The first click took the input bar away: the four rows leave room below them.
    ASSERT_FALSE(p.panel->isInputViewShown());
    table->scrollToEnd();
    // Two points past the last row's bottom edge, in viewport coordinates.
    const int below = table->rectOfRow(3).bottom() + 2 - table->verticalScrollBar()->value();
    // The point must lie within the viewport, or the click would go to another widget and prove
    // nothing about the empty area.
    ASSERT_LT(below, table->viewport()->height());
    EXPECT_EQ(doubleClickAt(QPoint(20, below)), nullptr) << "below the last row";

    // The second round opens the same rows again while the first windows are still up, so a viewer
    // that is reused would be noticed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        table->scrollRowToVisible(1);
        LearnChatImageController *own = doubleClickAt(rowCentre(1));
        ASSERT_NE(own, nullptr);
        ASSERT_TRUE(own->image().has_value());
        EXPECT_EQ(*own->image(), held);
        table->scrollRowToVisible(2);
        LearnChatImageController *received = doubleClickAt(rowCentre(2));
        ASSERT_NE(received, nullptr);
        // A received row has no picture of its own here, so the viewer is given the address and
        // holds no image.
        EXPECT_FALSE(received->image().has_value());
        EXPECT_EQ(received->imageURL(), "http://127.0.0.1:9/p.png");
        for (LearnChatImageController *viewer : {own, received}) {
            QWidget *window = viewer->window();
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->size(), QSize(730, 550));
            EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
            // The window is centred on the screen; the slack of 2 covers halves lost in
            // whole-number coordinates.
            EXPECT_LE((window->geometry().center() - window->screen()->availableGeometry().center()).manhattanLength(),
                      2);
        }
    }
    // Two rounds with two picture rows each give 2 x 2 = 4 windows.
    EXPECT_EQ(windows.size(), 4) << "one window per double click";
    for (const QPointer<QWidget> &window : windows)
        if (window)
            window->close();
    // Closing a viewer must also delete it. The deletion may come later from the event loop, so
    // the test waits until each pointer is null.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return std::all_of(windows.begin(), windows.end(), [](const QPointer<QWidget> &w) { return w.isNull(); });
        },
        10000));
}

// With the input bar shown and the list at its end, the first click of a double click takes the bar
// away and the list, grown by 160 points, shows earlier rows under the pointer: the double click
// still opens the picture that was under its first press.
TEST(PVChatPanel, ADoubleClickOpensThePictureUnderItsFirstPressWhateverTheFirstClickMoved)
{
    // Twelve texts take rows 0 to 11 and the pictures rows 12 and 13. Counting from the end, 1 is
    // row 13 with a picture above it, and 2 is row 12 with a text above it.
    const struct
    {
        const char *name;
        int fromEnd; // 1 for the last row
    } cases[] = {{"the last row, a picture below a picture", 1}, {"a picture below text rows", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        for (int i = 0; i < 12; ++i)
            p.panel->received("3103", QString("line %1").arg(i), MessageType::Text);
        // Two colours tell the pictures apart, so a viewer that opened the neighbouring picture
        // fails the comparison below.
        for (const QColor &colour : {QColor(Qt::red), QColor(Qt::blue)}) {
            auto picture = std::make_shared<LearnMessage>();
            picture->relation = MessageRelation::Myself;
            picture->type = MessageType::Image;
            picture->image = QImage(64, 48, QImage::Format_RGB32);
            picture->image->fill(colour);
            p.panel->chatList()->append(picture);
        }
        p.panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(p.panel.get()));
        LearnChatTableView *table = p.panel->chatTable();
        table->reloadData();
        QScrollBar *bar = table->verticalScrollBar();
        p.panel->showInputView();
        // The scroll to the end comes after the call returns; clicking before it would hit a row
        // at its earlier place.
        ASSERT_TRUE(testsupport::waitUntil([&] { return bar->value() == bar->maximum(); }, 10000));
        ASSERT_TRUE(p.panel->isInputViewShown());
        // The list has to overflow by more than the input bar's height. When it grows by 160, the
        // largest scroll position shrinks by as much and the rows move down under the pointer; a
        // shorter list would not show the full shift.
        ASSERT_GT(bar->maximum(), PVChatPanel::kInputHeight) << "the growing list moves its rows";

        const int row = table->numberOfRows() - c.fromEnd;
        // The point is worked out once, before the first press. The helper then keeps it fixed in
        // the window while the rows move.
        doubleClick(table->viewport(), table->rectOfRow(row).center() - QPoint(0, bar->value()));
        EXPECT_FALSE(p.panel->isInputViewShown()) << "the first click took the input bar away";
        QPointer<LearnChatImageController> viewer = p.panel->pictureViewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(viewer->image().has_value());
        // Compared with the row chosen before the click, not with the row that lies under the
        // pointer afterwards.
        EXPECT_EQ(*viewer->image(), *p.row(row)->image);
        QPointer<QWidget> window = viewer->window();
        window->close();
        // The window is gone before the next case builds its own panel.
        EXPECT_TRUE(testsupport::waitUntil([&] { return window.isNull(); }, 10000));
    }
}

TEST(PVChatPanel, TheInputFieldsFocusIsPassedOn)
{
    Panel p;
    p.panel->onFocus();
    p.panel->loseFocus();
    // Gaining focus passes on true and losing it false, in the order of the calls.
    EXPECT_EQ(p.focus, (QList<bool>{true, false}));
}

TEST(PVChatPanel, APictureTooLargeForEveryClientIsScaledDownUntilItFits)
{
    // Random pixels hardly compress, so the PNG's size follows the number of pixels and only a
    // smaller picture can meet the cap. The fixed seed gives the same picture on each run.
    QImage noise(600, 400, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    const QByteArray full = PVChatPanel::pngForUpload(noise);
    // A third of the full size cannot be met without scaling, whatever the encoder makes of the
    // noise.
    const qint64 cap = full.size() / 3;
    const QByteArray fitted = PVChatPanel::pngForUpload(noise, cap);
    ASSERT_FALSE(fitted.isEmpty());
    EXPECT_LE(fitted.size(), cap);
    QImage back;
    ASSERT_TRUE(back.loadFromData(fitted, "PNG"));
    EXPECT_LT(back.width(), 600);
    // The sides keep their ratio of 600 / 400 = 1.5; the tolerance covers rounding to whole
    // pixels.
    EXPECT_NEAR(double(back.width()) / back.height(), 1.5, 0.02);
    // Small enough already: sent as it is.
    QImage same;
    ASSERT_TRUE(same.loadFromData(full, "PNG"));
    EXPECT_EQ(same.size(), QSize(600, 400));
    // A null picture gives empty bytes, not an error.
    EXPECT_TRUE(PVChatPanel::pngForUpload(QImage()).isEmpty());
}

// Adds nothing to the fixture; it gives the upload test a suite name of its own while keeping the
// sample service.
class PVChatUpload : public HttpTest
{};

TEST_F(PVChatUpload, UploadOutcomesTurnTheRowSentOrFailed)
{
    const struct
    {
        const char *name;
        QByteArray answer;
        // The HTTP status, separate from the errorCode in the body: one case fails with errorCode
        // 500 under status 200, another with status 500 and a body that is not JSON.
        int status;
        bool sends;
        // A successful upload leaves the row at Sending, because the address still has to be sent
        // and reported as delivered.
        MessageState state;
    } cases[] = {
        {"an address", R"({"errorCode":200,"errorMsg":"ok","data":{"url":"https://cdn.example.com/p.png"}})", 200, true,
         MessageState::Sending},
        {"no address", R"({"errorCode":200,"errorMsg":"ok","data":{"name":"p.png"}})", 200, false,
         MessageState::Failure},
        {"an address that is no text", R"({"errorCode":200,"errorMsg":"ok","data":{"url":7}})", 200, false,
         MessageState::Failure},
        {"an error code", R"({"errorCode":500,"errorMsg":"disk full"})", 200, false, MessageState::Failure},
        {"a server error", "oops", 500, false, MessageState::Failure},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Requests of the previous case are dropped, so the one read back below belongs to this
        // case.
        service->clearRequests();
        answer(QStringLiteral("/Public/chatPic"), c.answer, c.status);
        // A new panel for each case, so row 0 and the record of sends start out empty.
        Panel p;
        QImage picture(32, 24, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        p.panel->imageCropedWithImage(picture);
        LearnMessagePtr line = p.row(0);
        ASSERT_EQ(line->type, MessageType::Image);
        // Checked before the event loop runs: the row is listed as Sending at once, without
        // waiting for the answer.
        EXPECT_EQ(line->msgState, MessageState::Sending);
        // Either outcome ends the wait: an address handed to the picture hook, or a row that has
        // left Sending.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !p.sent.isEmpty() || line->msgState != MessageState::Sending; },
                                           10000));
        EXPECT_EQ(p.sent, c.sends ? QStringList{"picture:https://cdn.example.com/p.png"} : QStringList());
        EXPECT_EQ(line->msgState, c.state);
        // Holds for the case that sends too: a picture's number is not stored in msgId.
        EXPECT_EQ(line->msgId, -1);
        const auto request = recorded(QStringLiteral("/Public/chatPic"));
        ASSERT_TRUE(request);
        ASSERT_EQ(request->parts.size(), 1);
        EXPECT_EQ(request->parts[0].name, "chatPic");
        QImage sent;
        // Decoding the uploaded part shows that it is a real PNG, and the size below shows that a
        // small picture is not scaled.
        ASSERT_TRUE(sent.loadFromData(request->parts[0].data, "PNG"));
        EXPECT_EQ(sent.size(), QSize(32, 24));
    }
}

} // namespace
