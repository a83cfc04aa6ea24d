// The participant tile: cover, tip and status after sequences of operations; which controls show
// by join, screen share and hover; layout; the reward counter's removal; the render view.

#include "ParticipantsTestSupport.h"
#include "TileTestSupport.h"

#include "general/views/NSImageView.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/participants/LearnImageButton.h"
#include "modules/learn/participants/LearnThumbCountView.h"
#include "modules/learn/participants/LearnVideoView.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

using namespace participantstest;

namespace {

// Checks what a participant tile shows after sequences of operations, and where it places its
// parts. Two tables spell each sequence as a string of one-letter operations: one replays it on a
// bare tile and reads the cover, tip and status, the other replays join, share and hover in a
// shown window and reads which controls are visible. Plain tests then cover layout, the student's
// own tile, the reward counter's removal, the stacking of the render view, and hovering after a
// resize. The outcome often depends on the order of the letters, since a tile keeps its state from
// one operation to the next.
struct CoverCase
{
    // The quotes keep the empty sequence visible in a failure message.
    friend void PrintTo(const CoverCase &c, std::ostream *os) { *os << '"' << c.ops << '"'; }
    const char *ops;
    // The two marks are the labels' own hidden flags, which can be set while the cover itself is
    // hidden: a new tile has its status marked and no cover.
    bool coverShown, tipMarked, statusMarked;
    const char *status;
};

// H/h video hidden true/false, S/s share on/off, D/E disable/enable layout, T tip, U status,
// C camera closed, F video not ready.
void apply(LearnVideoView &tile, const char *ops)
{
    for (const char *op = ops; *op; ++op) {
        switch (*op) {
        case 'H':
            tile.setVideoHidden(true);
            break;
        case 'h':
            tile.setVideoHidden(false);
            break;
        case 'S':
            tile.setVideoShare(true);
            break;
        case 's':
            tile.setVideoShare(false);
            break;
        case 'D':
            tile.disableVideoLayout();
            break;
        case 'E':
            tile.enableVideoLayout();
            break;
        case 'T':
            tile.setTipWithTip("Screen sharing...");
            break;
        case 'U':
            tile.setStatusWithTip("Student absent");
            break;
        case 'C':
            tile.cameralControl();
            break;
        case 'F':
            tile.cameraLoadFaild();
            break;
        default:
            FAIL() << "unknown op " << *op;
        }
    }
}

class CoverTable : public ::testing::TestWithParam<CoverCase>
{};

TEST_P(CoverTable, CoverTipAndStatusAfterOperations)
{
    const CoverCase &c = GetParam();
    LearnVideoView tile;
    apply(tile, c.ops);
    // The tile is never shown here, so isVisible() would be false throughout. isHidden() reads the
    // widget's own flag, whatever its parents do.
    EXPECT_EQ(!tile.coverView()->isHidden(), c.coverShown) << c.ops;
    EXPECT_EQ(!tile.tipLabel()->isHidden(), c.tipMarked) << c.ops;
    EXPECT_EQ(!tile.statusLabel()->isHidden(), c.statusMarked) << c.ops;
    EXPECT_EQ(tile.statusLabel()->text(), QString::fromUtf8(c.status)) << c.ops;
}

// Tip and status replace each other: "TU" ends with the status marked, "UT" with the tip. Traced,
// "USsH" sets "Student absent", the share marks the tip instead, ending it marks the status again,
// and H brings up the cover with that text. "DE" is the exception, leaving both marked.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CoverTable,
    ::testing::Values(
        CoverCase{"", false, false, true, "Video not ready"}, CoverCase{"H", true, false, true, "Video not ready"},
        CoverCase{"Hh", false, false, true, "Video not ready"}, CoverCase{"S", true, true, false, "Video not ready"},
        CoverCase{"Ss", false, false, true, "Video not ready"},
        // The status set before a share comes back with the cover.
        CoverCase{"USsH", true, false, true, "Student absent"}, CoverCase{"D", true, false, true, "Video not ready"},
        CoverCase{"DE", false, true, true, "Video not ready"}, CoverCase{"TU", false, false, true, "Student absent"},
        CoverCase{"UT", false, true, false, "Student absent"}, CoverCase{"HTC", true, false, true, "Camera closed"},
        CoverCase{"HCF", true, false, true, "Video not ready"}, CoverCase{"HTS", true, true, false, "Video not ready"}),
    [](const auto &info) {
        // Test names must not be empty and must be unique, so the empty sequence gets a word of
        // its own and the index is added, as in "construction_0".
        std::string name = info.param.ops[0] ? info.param.ops : "construction";
        return name + "_" + std::to_string(info.index);
    });

struct HoverCase
{
    friend void PrintTo(const HoverCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    bool ownTile;
    const char *events; // J/j joined true/false, S/s screen share on/off, E enter, X exit
    // Object names in the order in which the test looks at the controls: audio, drawing, reward,
    // zoom.
    QStringList shown;
};

class HoverTable : public ::testing::TestWithParam<HoverCase>
{};

// Replays the events in a shown, active window, since isVisible() is true only when the ancestors
// are visible too.
TEST_P(HoverTable, ControlsByJoinShareAndHover)
{
    const HoverCase &c = GetParam();
    QWidget window;
    window.resize(300, 220);
    auto *tile = new LearnVideoView(&window);
    if (c.ownTile)
        tile->setSelfVideo();
    ASSERT_TRUE(showActive(window));
    // Without this a pointer resting over the new window could count as an enter that the sequence
    // does not contain.
    leave(tile); // wherever the pointer was when the window showed
    for (const char *e = c.events; *e; ++e) {
        switch (*e) {
        case 'J':
            tile->setUserJoined(true);
            break;
        case 'j':
            tile->setUserJoined(false);
            break;
        case 'S':
            tile->setScreenShare(true);
            break;
        case 's':
            tile->setScreenShare(false);
            break;
        case 'E':
            enter(tile);
            break;
        case 'X':
            leave(tile);
            break;
        default:
            FAIL() << "unknown event " << *e;
        }
    }
    QStringList shown;
    for (QWidget *control :
         {static_cast<QWidget *>(tile->audioSwitch()), static_cast<QWidget *>(tile->drawlineSwitch()),
          static_cast<QWidget *>(tile->encourageBtn()), static_cast<QWidget *>(tile->zoomBtn())}) {
        if (control->isVisible())
            shown.append(control->objectName());
    }
    EXPECT_EQ(shown, c.shown) << c.events;
}

// The comparison is by order as well as by content, so these lists must keep the order of the loop
// in the test.
const QStringList kAll{"audioSwitch", "drawlineSwitch", "encourageBtn", "zoomBtn"};
const QStringList kNoZoom{"audioSwitch", "drawlineSwitch", "encourageBtn"};
const QStringList kZoom{"zoomBtn"};

// Entering respects a running share, while joining with the pointer already inside does not: "SJE"
// shows three controls, "SEJ" all four. Starting a share hides the zoom at once, but ending it
// brings nothing back until the next enter, so "JESs" still lacks the zoom and "JESsXE" has it
// again.
INSTANTIATE_TEST_SUITE_P(Orders, HoverTable,
                         ::testing::Values(HoverCase{"studentNotJoinedShowsNothing", false, "E", {}},
                                           HoverCase{"joinWhilePointerInsideShowsAll", false, "EJ", kAll},
                                           HoverCase{"exitHidesAll", false, "EJX", {}},
                                           HoverCase{"joinedThenEnter", false, "JE", kAll},
                                           HoverCase{"joinOutsideShowsNothing", false, "J", {}},
                                           HoverCase{"leaveWhileInsideHidesAll", false, "JEj", {}},
                                           HoverCase{"shareBeforeEnterKeepsZoomAway", false, "SJE", kNoZoom},
                                           HoverCase{"shareWhileShownHidesZoom", false, "JES", kNoZoom},
                                           HoverCase{"shareOffChangesNothing", false, "JESs", kNoZoom},
                                           HoverCase{"shareOffZoomBackOnNextEnter", false, "JESsXE", kAll},
                                           HoverCase{"joinInsideShowsZoomDespiteShare", false, "SEJ", kAll},
                                           HoverCase{"ownTileZoomOnly", true, "JE", kZoom},
                                           HoverCase{"ownTileSharingShowsNothing", true, "SJE", {}},
                                           HoverCase{"ownTileJoinInsideShowsZoomDespiteShare", true, "SEJ", kZoom},
                                           HoverCase{"ownTileNotJoined", true, "E", {}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LearnVideoViewTest, LayoutOfControlsLabelsAndCounter)
{
    LearnVideoView tile(QRect(0, 0, 260, 194));
    tile.show();
    // The controls stand in a row 10 from the left and bottom edges with gaps of 10: the lefts are
    // 10, 54, 98 and 142, and the top is 194 - 10 - 34 = 150.
    EXPECT_EQ(tile.audioSwitch()->geometry(), QRect(10, 150, 34, 34));
    EXPECT_EQ(tile.drawlineSwitch()->geometry(), QRect(54, 150, 34, 34));
    EXPECT_EQ(tile.encourageBtn()->geometry(), QRect(98, 150, 34, 34));
    EXPECT_EQ(tile.zoomBtn()->geometry(), QRect(142, 150, 34, 34));
    EXPECT_EQ(tile.thumbView()->geometry().topLeft(), QPoint(12, 10));
    EXPECT_EQ(tile.thumbView()->height(), 30);
    EXPECT_EQ(tile.coverView()->geometry(), tile.rect());

    tile.setNicknameWithName("Lily");
    const QRect nick = tile.nicknameLabel()->geometry();
    // QRect::right() is left + width - 1, so 1 is added to get the true edge: 260 - 10 = 250.
    EXPECT_EQ(nick.right() + 1, 250) << "10 from the right edge";
    EXPECT_EQ(nick.top(), 10);
    EXPECT_EQ(nick.width(), tile.nicknameLabel()->sizeHint().width() + 4);
    tile.setNicknameWithName("Lily Chen-Wolfeschlegelsteinhausenbergerdorff the Third of Many Names");
    EXPECT_EQ(tile.nicknameLabel()->geometry().right() + 1, 250);
    // With the right edge fixed, a longer name grows to the left until it stops at the margin.
    EXPECT_GE(tile.nicknameLabel()->geometry().left(), 10) << "a long nickname is clipped, not widening the tile";
    EXPECT_EQ(tile.width(), 260);
    EXPECT_EQ(tile.nicknameLabel()->textFormat(), Qt::PlainText);

    // Any status stays centred and at most 260 wide.
    for (const QString &status : {QString("Student leave"), QString(40, QChar('W')) + " " + QString(40, QChar('w'))}) {
        tile.setStatusWithTip(status);
        const QRect s = tile.statusLabel()->geometry();
        EXPECT_LE(s.width(), 260);
        // Rounding with odd and even sizes can move a centre by one pixel, hence the tolerance.
        EXPECT_LE(qAbs(s.center().x() - tile.coverView()->rect().center().x()), 1) << status.toStdString();
        EXPECT_LE(qAbs(s.center().y() - tile.coverView()->rect().center().y()), 1) << status.toStdString();
    }

    // Hover and layout follow the tile's bounds after a resize.
    tile.resize(400, 300);
    // The row keeps its distance from the bottom: 300 - 10 - 34 = 256.
    EXPECT_EQ(tile.audioSwitch()->geometry(), QRect(10, 256, 34, 34));
    EXPECT_EQ(tile.coverView()->geometry(), tile.rect());
}

// On the student's own tile three controls leave the tile, but the objects live on and their
// accessors still work. The zoom moves from the fourth place, x 142, to the first, x 10.
TEST(LearnVideoViewTest, OwnTileDropsThreeControlsAndPutsZoomFirst)
{
    LearnVideoView tile;
    tile.setSelfVideo();
    tile.setSelfVideo(); // twice is once
    EXPECT_FALSE(tile.holds(tile.audioSwitch()));
    EXPECT_FALSE(tile.holds(tile.drawlineSwitch()));
    EXPECT_FALSE(tile.holds(tile.encourageBtn()));
    EXPECT_TRUE(tile.holds(tile.zoomBtn()));
    EXPECT_EQ(tile.zoomBtn()->geometry(), QRect(10, 150, 34, 34));
    // The removed controls keep their state and never show.
    tile.audioSwitchClick();
    // Audio starts open, so one click on the removed switch's action closes it.
    EXPECT_FALSE(tile.isAudioOpen());
    tile.setUserJoined(true);
    tile.mouseEntered();
    // The tile is not shown, so this asks whether the switch would be visible if it were.
    EXPECT_FALSE(tile.audioSwitch()->isVisibleTo(&tile));
}

// The counter goes when the assigned user id equals the teacher id known to the layer, "t-77"
// here. Removal works one way: a later student id does not bring it back, so a tile that once had
// the teacher's id stays without a counter.
TEST(LearnVideoViewTest, TheTeachersIdRemovesTheCounterForGood)
{
    tiletest::FakeLayer layer;
    layer.user.teacherId = "t-77";
    LearnVideoView student;
    student.setIMUtil(layer.im.get());
    student.setUserId("stu_1");
    EXPECT_TRUE(student.holds(student.thumbView()));

    LearnVideoView own;
    own.setIMUtil(layer.im.get());
    own.setUserId("t-77");
    EXPECT_FALSE(own.holds(own.thumbView()));
    EXPECT_FALSE(own.thumbView()->isVisibleTo(&own));
    own.setUserId("stu_1");
    EXPECT_FALSE(own.holds(own.thumbView())) << "never added back";
}

TEST(LearnVideoViewTest, RenderViewSitsBelowTheCoverAndASecondTakesTheFirstOut)
{
    LearnVideoView tile;
    tile.show();
    // Guarded pointers, because the two views end with different owners: the second stays a child
    // of the tile and dies with it, the first is handed back without a parent.
    QPointer<QWidget> first = new QWidget;
    QPointer<QWidget> second = new QWidget;
    tile.addVideoViewWithView(first);
    EXPECT_EQ(tile.videoView(), first.data());
    EXPECT_EQ(first->parentWidget(), &tile);
    EXPECT_EQ(first->geometry(), tile.rect());
    const QObjectList &order = tile.children();
    // Qt stacks siblings in the order of the child list, so a lower index means further down: the
    // video must come before the cover or it would hide it.
    EXPECT_LT(order.indexOf(first.data()), order.indexOf(tile.coverView()));
    EXPECT_EQ(first->property("cornerRadius").toDouble(), 12.0);
    // This QColor constructor ignores the alpha bits, so the value is opaque red.
    EXPECT_EQ(first->property("shadowColor").value<QColor>(), QColor(0xff0000));

    tile.addVideoViewWithView(second);
    EXPECT_EQ(first->parentWidget(), nullptr) << "taken out of the tile";
    EXPECT_EQ(second->parentWidget(), &tile);
    // The current view again: re-inserted below the cover.
    tile.addVideoViewWithView(second);
    EXPECT_EQ(second->parentWidget(), &tile);
    EXPECT_LT(tile.children().indexOf(second.data()), tile.children().indexOf(tile.coverView()));
    tile.resize(320, 240);
    EXPECT_EQ(second->geometry(), tile.rect());
    // Taken out of the tile, the first view has no parent to delete it, so the test does.
    delete first.data();
}

TEST(LearnVideoViewTest, APressOnTheTileMovesTheWindow)
{
    LearnVideoView tile;
    EXPECT_TRUE(tile.mouseDownCanMoveWindow());
}

} // namespace

namespace {

// Moves a real pointer instead of calling the enter helper, so the area that is tracked gets
// tested, not just the reaction to it.
TEST(LearnVideoViewHoverAreaTest, ThePointerCountsAnywhereInTheCurrentBoundsAfterAResize)
{
    QWidget window;
    window.resize(600, 400);
    auto *tile = new LearnVideoView(QRect(0, 0, 260, 194), &window);
    tile->setUserJoined(true);
    ASSERT_TRUE(participantstest::showActive(window));
    // Parks the pointer in the window but outside the tile, so that the later move really crosses
    // into it.
    QTest::mouseMove(&window, QPoint(580, 380));
    QCoreApplication::processEvents();
    leave(tile);
    tile->resize(500, 300);
    QTest::mouseMove(&window, QPoint(400, 250)); // outside the first bounds, inside the new ones
    QCoreApplication::processEvents();
    EXPECT_TRUE(tile->isMouseEntered());
    EXPECT_TRUE(tile->encourageBtn()->isVisible());
    // (550, 350) lies beyond the 500 by 300 tile but still inside the window, so the pointer
    // leaves the tile alone.
    QTest::mouseMove(&window, QPoint(550, 350));
    QCoreApplication::processEvents();
    EXPECT_FALSE(tile->isMouseEntered());
    EXPECT_FALSE(tile->encourageBtn()->isVisible());
}

} // namespace
