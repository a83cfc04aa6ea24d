// The crop overlay and controller over a fake screenshot source: selection and size tip, capture
// rectangles, tool bar places, window picks, Shift, Esc, cancel, save and accept.

#include "ChatTestSupport.h"

#include "general/views/NSImageView.h"
#include "modules/learn/chat/LearnCropView.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

using chattest::CropReceiver;
using chattest::FakeScreenshotSource;
using chattest::InstalledSource;

namespace {

// Runs the crop tool without a real screen: mouse positions go straight to the view or the
// controller, while a fake source supplies windows and pictures and records each capture as text.
// The release is what matters: the view passes it to its delegate, and the controller then
// captures, places the tool bar and holds the picture until okEvent() delivers it. The delegate
// here takes the controller's place where the view is tested alone. The fake source must be
// installed before a controller is made, because construction already asks it for the screen and
// the windows. The override cursor and the clipboard belong to the whole application, so tests set
// or clear the clipboard before relying on it.
class RecordingCropViewDelegate : public QObject, public LearnCropViewDelegate
{
public:
    QList<QPointF> ups;
    void mouseUp(const QPointF &point) override { ups.append(point); }
    void mouseMoved(const QPointF &) override {}
};

TEST(LearnCropViewTest, DragSelectionTipAndCroppingThreshold)
{
    struct Case
    {
        QPointF from, to;
        bool croping;
        QString tip;
        QRectF selection;
    };
    // A drag counts as cropping only when both sides exceed 5: a width of 5 is too little, 5.01 is
    // enough, and 120.7 × 0.4 fails on its height. The tip drops fractions but shows at least 1,
    // so 120.7 × 0.4 reads "120 * 1".
    const Case cases[] = {
        {{100, 100}, {105, 150}, false, "5 * 50", {100, 100, 5, 50}},
        {{100, 100}, {105.01, 150}, true, "5 * 50", {100, 100, 5.01, 50}},
        {{10, 10}, {130.7, 10.4}, false, "120 * 1", {10, 10, 120.7, 0.4}},
        {{10, 10}, {90, 10}, false, "80 * 1", {10, 10, 80, 0}},
        {{300, 200}, {100, 50}, true, "200 * 150", {100, 50, 200, 150}},
        {{100, 50}, {300, 200}, true, "200 * 150", {100, 50, 200, 150}},
    };
    for (const Case &c : cases) {
        LearnCropView view;
        view.mouseDownAt(c.from);
        view.mouseDraggedTo(c.to);
        EXPECT_EQ(view.croping(), c.croping) << c.tip.toStdString();
        EXPECT_EQ(view.tip(), c.tip);
        // The selection keeps its fractions, unlike the tip, and a drag towards the top left gives
        // the same rectangle as one the other way.
        EXPECT_EQ(view.cropPath().boundingRect(), c.selection) << c.tip.toStdString();
    }
}

TEST(LearnCropViewTest, TipPlacementAndFinishedSelection)
{
    LearnCropView view;
    view.setScreenSize(QSizeF(1920, 1200));
    // The tip is 66 × 14. From x 1900 it would pass the right edge, so it moves to 1920 - 66 =
    // 1854. Placed 6 above the start its top would be 20 - 6 - 14 = 0, so it is held at 6 instead;
    // with the start at y 200 there is room, and 200 - 6 - 14 = 180.
    view.setStart(QPointF(1900, 20));
    EXPECT_EQ(view.tipRect(), QRectF(1854, 6, 66, 14)) << "kept on screen: at the right edge, 6 below the top";
    view.setStart(QPointF(300, 200));
    EXPECT_EQ(view.tipRect(), QRectF(300, 180, 66, 14)) << "left-aligned with the start, 6 above it";

    RecordingCropViewDelegate delegate;
    view.mouseUpAt(QPointF(1, 1)); // no delegate: nothing
    view.setDelegate(&delegate);
    view.mouseDownAt(QPointF(10, 10));
    view.mouseDraggedTo(QPointF(40, 40));
    view.mouseUpAt(QPointF(40, 40));
    ASSERT_EQ(delegate.ups.size(), 1);
    // From here on press, drag and release are ignored: the tip and start keep the values of the
    // first drag, from 10 to 40, and the delegate hears no second release.
    view.setCropFinish(true);
    view.mouseDownAt(QPointF(500, 500));
    view.mouseDraggedTo(QPointF(600, 600));
    view.mouseUpAt(QPointF(600, 600));
    EXPECT_EQ(delegate.ups.size(), 1);
    EXPECT_EQ(view.tip(), "30 * 30");
    EXPECT_EQ(view.start(), QPointF(10, 10));

    // The window frame takes the place of the dragged selection as the clear area of the path.
    view.setAppWindowFrame(QRectF());
    EXPECT_TRUE(view.cropPath().boundingRect().isEmpty()) << "a zero frame leaves no clear area";
}

struct DragCase
{
    // GoogleTest prints a failing parameter through this function; without it the output would be
    // the raw bytes of the struct.
    friend void PrintTo(const DragCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    QPointF from, to;
    // The call expected in the fake source's record, as kind, position and size.
    QString capture;
    QRect toolbar;
};

class CropDrag : public ::testing::TestWithParam<DragCase>
{};

TEST_P(CropDrag, CaptureRectangleAndToolbar)
{
    const DragCase &c = GetParam();
    InstalledSource source;
    CropReceiver receiver;
    // Made with new and not deleted here, because the controller goes away by itself once the crop
    // has ended.
    auto *crop = new LearnCropController;
    crop->setDelegate(&receiver);
    EXPECT_TRUE(crop->hidesCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    // Drops the calls made during construction, so that only the capture of the selection is
    // compared.
    source->calls.clear();
    crop->cropView()->mouseDownAt(c.from);
    crop->cropView()->mouseDraggedTo(c.to);
    crop->cropView()->mouseUpAt(c.to);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the pointer is back at the mouse-up";
    EXPECT_EQ(source->calls, QStringList({c.capture}));
    EXPECT_EQ(crop->toolbar()->geometry(), c.toolbar);
    EXPECT_FALSE(crop->toolbar()->isHidden());
    ASSERT_TRUE(crop->cropImage().has_value());
    // Emptied first, so an image found there afterwards must come from okEvent().
    QApplication::clipboard()->clear();
    crop->okEvent();
    ASSERT_EQ(receiver.images.size(), 1);
    EXPECT_EQ(QApplication::clipboard()->image().size(), receiver.images[0].size());
    QCoreApplication::processEvents();
}

// The capture leaves out one column on the left and two rows at the top: 100,100 to 300,250
// becomes 101,102 with 199 × 148. The 105 × 26 tool bar ends at the release point's x and starts 4
// below it: 300 - 105 = 195 and 250 + 4 = 254. Released at x 100 it would start at -5, so it is
// held at 0; released at y 890 it would end at 920, so it moves up to 874 and ends at 900.
INSTANTIATE_TEST_SUITE_P(
    Drags, CropDrag,
    ::testing::Values(
        DragCase{"downRight", {100, 100}, {300, 250}, "screen 101,102 199x148", QRect(195, 254, 105, 26)},
        DragCase{"upLeft", {300, 250}, {100, 100}, "screen 101,102 199x148", QRect(0, 104, 105, 26)},
        DragCase{
            "toolbarKeptOnScreen", {1000, 700}, {1200, 890}, "screen 1001,702 199x188", QRect(1095, 874, 105, 26)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LearnCropControllerTest, AClickTakesThePickedWindowAndIdenticalFramesKeepTheFirst)
{
    InstalledSource source;
    // Listed from front to back. The first two share one frame, so only their order can decide
    // between them.
    source->windows = {{11, "Notes", QRectF(200, 100, 400, 300), 0},
                       {12, "Other", QRectF(200, 100, 400, 300), 0},
                       {13, "Desktop", QRectF(0, 0, 1440, 900), 0}};
    CropReceiver receiver;
    auto *crop = new LearnCropController;
    crop->setDelegate(&receiver);
    ASSERT_EQ(crop->windowInfoList().size(), 3);
    // The source gave 0 for all three; the controller numbers them by their place in the list.
    EXPECT_EQ(crop->windowInfoList()[2].windowOrder, 2);
    crop->mouseMoved(QPointF(50, 50));
    EXPECT_EQ(crop->windowId(), 13);
    // This point lies in all three windows. The front one must win, and the later window with an
    // identical frame must not replace it.
    crop->mouseMoved(QPointF(300, 200));
    EXPECT_EQ(crop->windowId(), 11);
    EXPECT_EQ(crop->appWindowFrame(), QRectF(200, 100, 400, 300));
    crop->mouseMoved(QPointF(350, 250));
    EXPECT_EQ(crop->windowId(), 11);
    source->calls.clear();
    crop->cropView()->mouseDownAt(QPointF(350, 250));
    crop->cropView()->mouseUpAt(QPointF(350, 250));
    // A click without a drag asks for the window by its id, not for a piece of the screen.
    EXPECT_EQ(source->calls, QStringList({"window 11 200,100 400x300"}));
    ASSERT_TRUE(crop->cropImage().has_value());
    // The fake paints window pictures in one fixed colour, which tells them from its screen
    // picture, where the colour depends on the position.
    EXPECT_EQ(crop->cropImage()->pixelColor(5, 5), QColor(0x12, 0x34, 0x56));
    ASSERT_NE(crop->pickedWindowView(), nullptr);
    EXPECT_EQ(crop->pickedWindowView()->geometry(), QRect(200, 100, 400, 300));
    // Placed by the window's frame, not by the click: 200 + 400 - 105 = 495 and 100 + 300 + 4 =
    // 404.
    EXPECT_EQ(crop->toolbar()->geometry(), QRect(495, 404, 105, 26));
    // After the selection, moving picks nothing more.
    crop->mouseMoved(QPointF(20, 20));
    EXPECT_EQ(crop->windowId(), 11);
    crop->close();
    QCoreApplication::processEvents();
}

TEST(LearnCropControllerTest, ACoveredWindowIsCutFromTheFrozenPicture)
{
    InstalledSource source;
    // The source now gives no picture of a single window, which leaves the screen picture taken at
    // the start to cut from.
    source->windowPictures = false;
    source->windows = {{21, "Notes", QRectF(300, 200, 50, 40), 0}};
    auto *crop = new LearnCropController;
    crop->mouseMoved(QPointF(310, 210));
    crop->cropView()->mouseUpAt(QPointF(310, 210));
    ASSERT_TRUE(crop->cropImage().has_value());
    EXPECT_EQ(crop->cropImage()->size(), QSize(50, 40));
    // Colours follow the screen position, so the two opposite corners prove both offset and size:
    // the last pixel 49,39 must be the screen's 300 + 49, 200 + 39.
    EXPECT_EQ(crop->cropImage()->pixelColor(0, 0), FakeScreenshotSource::colourAt(300, 200));
    EXPECT_EQ(crop->cropImage()->pixelColor(49, 39), FakeScreenshotSource::colourAt(349, 239));
    crop->close();
    QCoreApplication::processEvents();
}

TEST(LearnCropControllerTest, EmptySelectionsGiveNoPictureAndDeliverNothing)
{
    struct Case
    {
        const char *name;
        QPointF from, to;
    };
    // The second drag is only 3 wide, below the cropping threshold, so it is treated like a click.
    // No mouse move came before, so no window is picked that could be captured instead.
    for (const Case &c :
         {Case{"clickWithoutPick", {10, 10}, {10, 10}}, Case{"shortDragWithoutPick", {10, 10}, {13, 40}}}) {
        InstalledSource source;
        CropReceiver receiver;
        auto *crop = new LearnCropController;
        crop->setDelegate(&receiver);
        crop->cropView()->mouseDownAt(c.from);
        crop->cropView()->mouseDraggedTo(c.to);
        crop->cropView()->mouseUpAt(c.to);
        EXPECT_FALSE(crop->cropImage().has_value()) << c.name;
        // Accepting without a picture must still be possible and must not hand the receiver an
        // empty image.
        crop->okEvent();
        EXPECT_TRUE(receiver.images.isEmpty()) << c.name;
        QCoreApplication::processEvents();
    }
}

TEST(LearnCropControllerTest, ShiftLeavesTheProgramsFrontWindowOut)
{
    QWidget front;
    front.resize(200, 100);
    front.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&front));
    const quint32 id = quint32(front.winId());
    InstalledSource source;
    // The first entry carries the real window id of the widget, which is how the controller
    // recognises the window to leave out.
    source->windows = {{id, "PemVoTeacher", QRectF(0, 0, 200, 100), 0}, {99, "Behind", QRectF(0, 0, 800, 600), 0}};
    // The front window stays on screen where the windows below it can be pictured; elsewhere it
    // is hidden while the whole screen is taken.
    chattest::HideCounter counter(&front);
    for (const bool below : {true, false}) {
        SCOPED_TRACE(below ? "pictured below" : "no picture below");
        source->belowPictures = below;
        source->calls.clear();
        counter.hides = 0;
        auto *withShift = new LearnCropController(true, &front);
        EXPECT_EQ(withShift->excludedWindow(), id);
        // The picture below the window is asked for first in both rounds.
        EXPECT_EQ(source->calls.value(0), QStringLiteral("below %1").arg(id));
        // A capture of the whole screen may follow only when that first request gave nothing.
        EXPECT_EQ(source->calls.size() > 1 && source->calls.value(1).startsWith("screen"), !below);
        EXPECT_EQ(counter.hides, below ? 0 : 1);
        ASSERT_EQ(withShift->windowInfoList().size(), 1);
        // The point lies inside both windows, so picking 99 shows that the excluded one is gone
        // from the list, not just moved back.
        withShift->mouseMoved(QPointF(50, 50));
        EXPECT_EQ(withShift->windowId(), 99) << "the window behind is picked";
        EXPECT_TRUE(front.isVisible()) << "shown again after the picture";
        withShift->close();
    }
    source->belowPictures = true;

    source->calls.clear();
    // Without Shift the same front window is passed but not left out: both windows stay listed and
    // the whole screen is taken at once.
    auto *without = new LearnCropController(false, &front);
    EXPECT_EQ(without->windowInfoList().size(), 2);
    EXPECT_TRUE(source->calls.value(0).startsWith("screen"));
    without->close();
    QCoreApplication::processEvents();
}

TEST(LearnCropControllerTest, EscCancelAndSaveDeliverNothingAndGiveThePointerBack)
{
    QTemporaryDir dir;
    QString proposed;
    QString answer;
    // Answers at once instead of asking the user and notes the proposed name; an empty path stands
    // for a cancelled choice. It holds the local variables by reference, so it must be removed
    // before they go out of scope.
    LearnCropController::setSaveChooser([&](const QString &name, std::function<void(const QString &)> done) {
        proposed = name;
        done(answer);
    });
    struct Case
    {
        const char *name;
        // How the crop is ended; the checks after it are the same for all cases.
        std::function<void(LearnCropController *)> end;
        bool select;
        QString answer;
        bool written;
    };
    const Case cases[] = {
        {"escBeforeSelecting",
         [](LearnCropController *) {
             // Sent to the application object, not to the crop, so Esc must also work when the key
             // does not arrive at the crop window.
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(qApp, &esc);
         },
         false, "", false},
        {"escAfterSelecting",
         [](LearnCropController *c) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(c, &esc);
         },
         true, "", false},
        {"cancel", [](LearnCropController *c) { c->cancelEvent(); }, true, "", false},
        {"saveCancelled", [](LearnCropController *c) { c->saveEvent(); }, true, "", false},
        {"saveToAFolderThatIsNotThere", [](LearnCropController *c) { c->saveEvent(); }, true,
         dir.filePath("missing/shot.png"), false},
        {"saveChosen", [](LearnCropController *c) { c->saveEvent(); }, true, dir.filePath("shot.png"), true},
    };
    for (const Case &c : cases) {
        InstalledSource source;
        CropReceiver receiver;
        QApplication::clipboard()->setText("before");
        // Set before the crop ends, because the chooser reads this variable when a save calls it.
        answer = c.answer;
        QPointer<LearnCropController> crop = new LearnCropController;
        crop->setDelegate(&receiver);
        crop->present();
        if (c.select) {
            crop->cropView()->mouseDownAt(QPointF(100, 100));
            crop->cropView()->mouseDraggedTo(QPointF(200, 180));
            crop->cropView()->mouseUpAt(QPointF(200, 180));
        }
        c.end(crop);
        QCoreApplication::processEvents();
        // Ending the crop may already have deleted it, so the guarded pointer is tested before the
        // window.
        EXPECT_TRUE(!crop || !crop->isVisible()) << c.name;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.name;
        EXPECT_TRUE(receiver.images.isEmpty()) << c.name;
        EXPECT_EQ(QApplication::clipboard()->text(), "before") << c.name;
        // The folder is shared by all cases, so the one that writes the file has to stay last; an
        // earlier place would make the later checks find it.
        EXPECT_EQ(QFileInfo::exists(dir.filePath("shot.png")), c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(proposed, "Untitled.png");
            // The 100 × 80 selection loses one column and two rows, as in the drags above.
            EXPECT_EQ(QImage(dir.filePath("shot.png")).size(), QSize(99, 78));
            EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).size() == 1) << "no temporary file left";
        }
    }
    // The chooser is set for the whole class and would otherwise outlive the variables it refers
    // to.
    LearnCropController::setSaveChooser({});
}

TEST(LearnCropControllerTest, ThePointerComesBackWhenTheWindowGoesAnyWay)
{
    InstalledSource source;
    auto *crop = new LearnCropController;
    // The pointer is hidden from construction on, even though present() was not called.
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    // Deleted without close() or a selection, so giving the pointer back cannot depend on those
    // paths.
    delete crop;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace

#include "general/views/ViewStyle.h"
#include "general/views/ViewsTestSupport.h"

namespace {

TEST(LearnHoverBorderImageViewTest, SwapsPicturesOnHoverOnly)
{
    QWidget window;
    window.resize(100, 60);
    auto *view = new LearnHoverBorderImageView(&window);
    view->setGeometry(10, 10, 25, 20);
    ASSERT_TRUE(viewstest::showActive(window));
    // Starts from a known state, wherever the real pointer happens to be.
    viewstest::leave(view);
    const QPixmap normal = ViewStyle::namedImage("crop_ok_default", QSize(25, 20));
    const QPixmap hovered = ViewStyle::namedImage("crop_ok_pressed", QSize(25, 20));
    const QPixmap initial = ViewStyle::namedImage("crop_save_default", QSize(25, 20));
    EXPECT_TRUE(view->image().isNull());
    view->setDefaultImage(normal);
    view->setHoverImage(hovered);
    EXPECT_TRUE(view->image().isNull()) << "stored only";
    view->setImage(initial);
    viewstest::enter(view);
    // Copies of a pixmap share its cache key, so equal keys mean the same picture, not merely one
    // of the same size.
    EXPECT_EQ(view->image().cacheKey(), hovered.cacheKey());
    viewstest::leave(view);
    EXPECT_EQ(view->image().cacheKey(), normal.cacheKey()) << "the default, not the initial picture";
    // A null hover picture is still applied: entering clears the view instead of keeping the
    // default.
    view->setHoverImage(QPixmap());
    viewstest::enter(view);
    EXPECT_TRUE(view->image().isNull());
    EXPECT_TRUE(view->acceptsFirstMouse());
}

} // namespace
