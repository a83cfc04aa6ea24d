// The board's tool column: its fields before the view loads, the column's order and geometry, the
// panels filled from the lesson, the eraser, the tool transitions, the palette, the panel buttons
// that lock each other out, and screen sharing from the column.

#include "modules/learn/board/BoardFixture.h"

#include "general/http/KeyFeatureHttpService.h"
#include "general/views/LearnButton.h"
#include "general/views/LearnRightCornerView.h"
#include "general/views/LearnToastUtil.h"
#include "general/views/NSImageView.h"
#include "general/views/VerticalAlignTextField.h"
#include "models/AnyLessonResource.h"
#include "models/LessonAudio.h"
#include "models/LessonVideo.h"
#include "modules/learn/board/LearnBoardPalette.h"
#include "modules/learn/board/LearnBoardPanels.h"
#include "modules/learn/board/LearnBoardText.h"
#include "modules/learn/board/LearnJiaoAnView.h"
#include "modules/learn/board/LearnJiaoanController.h"
#include "modules/learn/courseware/LearnShipinView.h"
#include "modules/learn/courseware/LearnVideoUnitView.h"
#include "modules/learn/courseware/LearnYinpinView.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/participants/LearnCloseButton.h"
#include "modules/learn/videochat/PVVideoChatController.h"

#include <QMouseEvent>
#include <QTest>

using boardtest::BoardTest;
using boardtest::drain;

namespace {

// Turns a 0xRRGGBB number into an opaque colour. QColor::fromRgb ignores the alpha byte and sets
// it to 255, so 0xF54330 compares equal to a fully opaque red 245, green 67, blue 48.
QColor rgb(int value)
{
    return QColor::fromRgb(QRgb(value));
}

// Sends a press and a release to the middle of the widget, in the widget's own coordinates, so it
// works for a child at any position.
void clickOn(QWidget *view)
{
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
}

} // namespace

// Runs without the fixture, because the fixture's board has its view loaded already. What is
// checked here is what a caller may touch between construction and loading.
TEST(BoardConstruction, FieldsBeforeTheViewLoads)
{
    // Declared before the board, so it is destroyed after it: the board is built on a reference to
    // this layer's session.
    imtest::Layer layer;
    PVInteractiveController board(*layer.session);
    EXPECT_FALSE(board.isViewLoaded());
    EXPECT_FALSE(board.lesson);
    EXPECT_EQ(board.pdfController, nullptr);
    EXPECT_EQ(board.videoController, nullptr);
    EXPECT_FALSE(board.penSelect());
    EXPECT_FALSE(board.textinputSelect());
    EXPECT_FALSE(board.text()->textinputing());
    EXPECT_EQ(board.text()->paintview(), nullptr);
    EXPECT_EQ(board.pages(), nullptr);
    // The lock-out group is empty until the view loads, although the column's buttons below exist
    // already with their pictures.
    EXPECT_TRUE(board.mutexBtns().isEmpty());
    EXPECT_FALSE(board.monitor());
    EXPECT_EQ(board.previousSize(), QSizeF(0, 0));
    EXPECT_FALSE(board.classClosed());
    // The exit report's outcome comes back to the board from the start.
    EXPECT_EQ(board.featureHttpService()->delegate(), &board);
    for (LearnButton *button : board.tools()->columnButtons()) {
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isSelected());
        EXPECT_FALSE(button->disableAction());
        EXPECT_FALSE(button->image().isNull());
    }
    // Twelve colours, so the valid palette indexes run from 0 to 11; the palette test clicks both
    // ends.
    EXPECT_EQ(board.palette()->colors().size(), 12);
    EXPECT_EQ(board.palette()->parent(), nullptr) << "the palette shows only while its button is on";
}

TEST_F(BoardTest, ToolColumnOrderGeometryAndTips)
{
    LearnRightCornerView *column = board->toolContainerView();
    // The column sits at the left edge, centred in a board 650 high: (650 - 363) / 2 = 143 in
    // integer division, the odd pixel going below.
    EXPECT_EQ(column->geometry(), QRect(0, (650 - 363) / 2, 46, 363));
    // One button of the column, top to bottom. doubleState is false just for the eraser, which
    // does not stay selected after a click, and a picture for the disabled state is expected just
    // for the four buttons that can lock each other out.
    struct Row
    {
        LearnButton *button;
        int top;
        QString tip, label;
        bool doubleState, disabledImage;
    };
    const QList<Row> rows = {
        {board->pen(), 10, "Pen", "画笔", true, false},
        {board->textInputTool(), 52, "Text", "文字输入", true, false},
        {board->eraser(), 94, "Eraser", "橡皮擦", false, false},
        {board->colorImage(), 136, "Pen Colors", "颜色选择", true, false},
        {board->jiaoan(), 185, "Teaching Plan", "教案", true, true},
        {board->video(), 227, "Videos", "视频", true, true},
        {board->audio(), 269, "Audios", "音频", true, true},
        {board->share(), 311, "Screen Sharing", "桌面共享", true, true},
    };
    // Stops the test on a different count, since the loop below indexes the column's list by the
    // rows' positions.
    ASSERT_EQ(board->tools()->columnButtons().size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.tip.toStdString());
        EXPECT_EQ(board->tools()->columnButtons()[i], row.button);
        EXPECT_EQ(row.button->parentWidget(), column);
        EXPECT_EQ(row.button->geometry(), QRect(0, row.top, 46, 42));
        EXPECT_EQ(row.button->toolTip(), row.tip);
        EXPECT_EQ(row.button->logLabel(), row.label);
        EXPECT_EQ(row.button->doubleState(), row.doubleState);
        EXPECT_EQ(!row.button->disableImage().isNull(), row.disabledImage);
    }
    // The four drawing buttons are 42 high and start at 10, so they end at 10 + 4 * 42 = 178,
    // where the divider begins. It takes 178 to 181, and the next button starts at 185, three
    // pixels below it.
    EXPECT_EQ(board->tools()->divider()->geometry(), QRect(0, 178, 46, 4));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: 311 + 42 = 353, which
    // leaves the same margin of 10 below the last button as above the first.
    EXPECT_EQ(board->share()->geometry().bottom() + 1, 363 - 10);
    // Not the column's order.
    EXPECT_EQ(board->mutexBtns(),
              (QList<LearnButton *>{board->jiaoan(), board->audio(), board->video(), board->share()}));
    EXPECT_EQ(board->colorView()->parentWidget(), board->colorImage());
    // The swatch is centred in its 46 by 42 button: 15 + 16 + 15 across and 13 + 16 + 13 down. It
    // is a child of the button, so the position is relative to it.
    EXPECT_EQ(board->colorView()->geometry(), QRect(15, 13, 16, 16));
    // Centred in a board 900 wide, with 10 pixels left under it: x is 282 and y is 604.
    EXPECT_EQ(board->toolbar()->geometry(), QRect((900 - 336) / 2, 650 - 10 - 36, 336, 36));
}

TEST(BoardPanels, FilledFromTheLesson)
{
    imtest::Layer layer;
    LessonPdf teacherPdf;
    teacherPdf.setPath(QStringLiteral("http://127.0.0.1:9/plan.pdf"));
    Material material;
    material.tch_mainurlResource = teacherPdf;
    LessonVideo video;
    video.setName(QStringLiteral("Ordering food"));
    // The same video twice must give two rows: the list is shown as it comes, without dropping
    // duplicates.
    material.videoResources = QList<LessonVideo>{video, video};
    LessonAudio audio;
    audio.setName(QStringLiteral("Menu words"));
    material.audioResources = QList<LessonAudio>{audio};
    auto lessonWith = [](std::optional<QString> plan, std::optional<Material> material) {
        ScheduleLesson lesson;
        lesson.tch_plan_url = plan;
        lesson.materials = material;
        return lesson;
    };
    // What each panel should hold for one lesson. At most one of contentURL and planPdf is set, as
    // a plan address that is not empty wins over the teacher's PDF even when the material has one.
    struct Case
    {
        const char *name;
        std::optional<ScheduleLesson> lesson;
        std::optional<QString> contentURL, planPdf;
        int videos, audios;
        bool audioPicture; // the picture of an empty audio list
        bool videoPicture; // the picture of a video list that made no row
    };
    // An audio list that is present but empty is not the same as no list: this one shows the
    // picture, while the reset list below shows neither rows nor a picture.
    Material noAudios = material;
    noAudios.audioResources = QList<LessonAudio>{};
    Material audioless = material;
    audioless.audioResources.reset();
    // The video panel differs from the audio panel here: a material whose video list is absent
    // still shows the picture.
    Material videoless = material;
    videoless.videoResources.reset();
    const QList<Case> cases = {
        {"a plan address",
         lessonWith("ftp://plans.example/7", material),
         "ftp://plans.example/7",
         {},
         2,
         1,
         false,
         false},
        {"an empty plan address: the teacher's PDF",
         lessonWith("", material),
         {},
         teacherPdf.path(),
         2,
         1,
         false,
         false},
        {"an empty audio list", lessonWith("", noAudios), {}, teacherPdf.path(), 2, 0, true, false},
        {"a material without an audio list", lessonWith("", audioless), {}, teacherPdf.path(), 2, 0, false, false},
        {"a material without a video list", lessonWith("", videoless), {}, teacherPdf.path(), 0, 1, false, true},
        // Without a material neither panel is given a list: no rows and no picture.
        {"no material, no address", lessonWith({}, {}), {}, {}, 0, 0, false, false},
        {"no lesson", std::nullopt, {}, {}, 0, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new board for each case, so no panel keeps rows or a picture from the case before.
        PVInteractiveController board(*layer.session);
        // The lesson has to be in place before the view loads, because the panels are read right
        // after loading with no further call to fill them.
        board.lesson = c.lesson;
        board.loadViewIfNeeded();
        LearnBoardPanels *panels = board.panels();
        EXPECT_EQ(panels->jiaoanView()->contentURL(), c.contentURL);
        const auto plan = panels->jiaoanView()->resource();
        // A panel without a resource and one whose resource has no path both compare as nullopt,
        // so the cases with a plan address or no material expect an empty planPdf.
        EXPECT_EQ(plan ? (*plan)->path() : std::nullopt, c.planPdf);
        // The video panel's list may be absent altogether; that counts as 0 here, the same as an
        // empty list.
        EXPECT_EQ(panels->shipinView()->resources() ? panels->shipinView()->resources()->size() : 0, c.videos);
        EXPECT_EQ(int(panels->yinpinView()->resources().size()), c.audios);
        EXPECT_EQ(panels->yinpinView()->placeholder() != nullptr, c.audioPicture);
        EXPECT_EQ(panels->shipinView()->placeholder() != nullptr, c.videoPicture);
        EXPECT_EQ(panels->jiaoanView()->controlBtn, board.jiaoan());
        EXPECT_EQ(panels->yinpinView()->controlBtn(), board.audio());
        EXPECT_EQ(panels->shipinView()->controlBtn(), board.video());
    }
}

TEST_F(BoardTest, EraserClearsTheShownPageAndTellsTheClass)
{
    // Without a courseware controller nothing is sent.
    PVInteractiveController bare(*layer.session);
    // This board has no lesson, so it gets no courseware controller. It shares the fixture's
    // layer, so anything it sent would show up in sent().
    bare.loadViewIfNeeded();
    bare.eraser()->click();
    EXPECT_TRUE(sent().isEmpty());

    // Two steps forward take the board from page index 0 to index 2, so the eraser is tried on a
    // page other than the first, where a wrong index would show.
    board->goNext();
    board->goNext();
    ASSERT_EQ(controller->currentPageIndex(), 2);
    LearnPaintView *third = board->pages()->paintViews.value(2);
    ASSERT_TRUE(third);
    // Messages count pages from 1, while currentPageIndex() and the paintViews keys count from 0:
    // page 3 here is the layer at key 2.
    board->onHighlighterMessageWithUserId(QStringLiteral("20001"), 3, 0xFF0000FF,
                                          {LearnIMEncoding::packPoint(0.5, 0.5)});
    drain();
    ASSERT_EQ(third->draws().size(), 1);
    // Throws away whatever has been collected so far, so that the count after the click covers the
    // eraser's message alone.
    sent();
    board->eraser()->click();
    const QStringList messages = sent();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("303:")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("\"toPage\":3")) << messages[0].toStdString();
    // The erased stroke stays in the list and is merely switched off, so code that walks draws()
    // has to look at enableDraw and not at the list's size.
    EXPECT_FALSE(third->draws()[0]->enableDraw);
    EXPECT_FALSE(board->eraser()->isSelected()) << "a one-shot button";
}

TEST_F(BoardTest, ToolTransitions)
{
    LearnPaintView *page = board->pages()->paintViews.value(0);
    ASSERT_TRUE(page);
    // One action and the state expected after it. The steps share one board and each starts from
    // the state the previous one left, so their order matters and a step cannot be moved or
    // dropped alone.
    struct Step
    {
        const char *name;
        std::function<void()> act;
        bool pen, text; // the tools, each flag equal to its button
        bool drawing;   // the shown page draws and shows the pen cursor
    };
    const QList<Step> steps = {
        {"pen clicked on", [&] { board->pen()->click(); }, true, false, true},
        {"text clicked: the pen goes off first", [&] { board->textInputTool()->click(); }, false, true, false},
        {"pen clicked: the text tool goes off first", [&] { board->pen()->click(); }, true, false, true},
        {"pen clicked off", [&] { board->pen()->click(); }, false, false, false},
        {"text clicked on", [&] { board->textInputTool()->click(); }, false, true, false},
        {"a colour while the text tool is on keeps it", [&] { board->paletteItemClick(3); }, false, true, false},
        {"text clicked off", [&] { board->textInputTool()->click(); }, false, false, false},
        {"a colour with no tool turns the pen on", [&] { board->paletteItemClick(5); }, true, false, true},
        {"a colour with the pen on keeps it", [&] { board->paletteItemClick(7); }, true, false, true},
    };
    // Checks the board's flag and the button's selection separately, since a transition that
    // updated just one of them would leave the column showing the wrong tool. The page's drawing
    // and cursor flags follow the pen, not the text tool.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(board->penSelect(), step.pen);
        EXPECT_EQ(board->pen()->isSelected(), step.pen);
        EXPECT_EQ(board->textinputSelect(), step.text);
        EXPECT_EQ(board->textInputTool()->isSelected(), step.text);
        EXPECT_EQ(page->allowDrawing, step.drawing);
        EXPECT_EQ(page->displayCursor, step.drawing);
    }

    // The pen on a page without a layer builds it first; without a controller only the flag moves.
    board->pen()->click();
    // The last step left the pen on and the click above turned it off, so the page changes with no
    // tool active. Page 4 in the message is index 3 in the maps below.
    controller->onChangePageMessage(QStringLiteral("10001"), 4);
    // Takes index 3 out of both maps, so the board finds no layer for the shown page and the next
    // pen click has to build one.
    delete board->pages()->paintScollViews.take(3);
    board->pages()->paintViews.remove(3);
    board->pen()->click();
    ASSERT_TRUE(board->pages()->paintViews.value(3));
    EXPECT_TRUE(board->pages()->paintViews.value(3)->allowDrawing);
    PVInteractiveController bare(*layer.session);
    bare.loadViewIfNeeded();
    bare.pen()->click();
    EXPECT_TRUE(bare.penSelect());
    EXPECT_TRUE(bare.pen()->isSelected());
}

TEST_F(BoardTest, PaletteChoosesThePenColour)
{
    LearnBoardPalette *palette = board->palette();
    // The starting colour is palette index 0; the info object, the swatch in the column and the
    // indicator must agree on it before anything is clicked.
    EXPECT_EQ(layer.info.color, rgb(0xF54330));
    EXPECT_EQ(board->colorView()->backgroundColor(), rgb(0xF54330));
    EXPECT_EQ(palette->paletteIndicator()->pos(), QPoint(62, 84));

    struct Case
    {
        int index;
        QPoint indicator;
        int color;
    };
    // The indicator moves on a grid of four columns, 120 apart across and 100 apart down, from
    // (62, 84). Index 5 is column 1, row 1: 62 + 120 = 182 and 84 + 100 = 184. Index 11 is column
    // 3, row 2: 62 + 360 = 422 and 84 + 200 = 284.
    for (const Case &c : QList<Case>{{0, {62, 84}, 0xF54330}, {5, {182, 184}, 0x1E65F2}, {11, {422, 284}, 0xFFFFFF}}) {
        SCOPED_TRACE(c.index);
        board->colorImage()->click();
        ASSERT_EQ(palette->parentWidget(), board.data());
        EXPECT_TRUE(palette->isVisible());
        // The card is centred vertically like the column, at (650 - 366) / 2 = 142, and starts 20
        // pixels to the right of the column's 46.
        EXPECT_EQ(palette->geometry(), QRect(66, (650 - 366) / 2, 520, 366));
        clickOn(palette->paletteItems()[c.index]);
        EXPECT_EQ(palette->paletteIndicator()->pos(), c.indicator);
        EXPECT_EQ(layer.info.color, rgb(c.color));
        EXPECT_EQ(board->colorView()->backgroundColor(), rgb(c.color));
        // Choosing a colour also closes the card: it is detached from the board and its button
        // goes off, so the next round's click opens it again instead of closing it.
        EXPECT_EQ(palette->parent(), nullptr);
        EXPECT_FALSE(board->colorImage()->isSelected());
    }
    // Only the white item has a border.
    const QImage card = palette->grab().toImage();
    const QPoint white = LearnBoardPalette::itemOrigin(11), grey = LearnBoardPalette::itemOrigin(10);
    // Samples the left edge 40 pixels down: the white item has its border colour at x 0 and its
    // fill by x 3, whereas the grey item below already has its fill at x 1.
    EXPECT_EQ(card.pixelColor(white + QPoint(0, 40)), rgb(LearnBoardPalette::kWhiteBorderColor));
    EXPECT_EQ(card.pixelColor(white + QPoint(3, 40)), rgb(0xFFFFFF));
    EXPECT_EQ(card.pixelColor(grey + QPoint(1, 40)), rgb(0x777777));

    // The close control closes the card and keeps the colour; its cross, shown while the pointer
    // was over it, does not come back with the card.
    board->colorImage()->click();
    // Shows the cross directly, in place of a pointer moving over the control.
    palette->closeButton()->close()->show();
    clickOn(palette->closeButton());
    EXPECT_EQ(palette->parent(), nullptr);
    // isHidden() and not !isVisible(): a child of a hidden card is invisible anyway, but
    // isHidden() is true just when the cross itself was hidden, which is what keeps it from
    // returning with the card.
    EXPECT_TRUE(palette->closeButton()->close()->isHidden());
    EXPECT_FALSE(board->colorImage()->isSelected());
    EXPECT_EQ(layer.info.color, rgb(0xFFFFFF));
}

TEST_F(BoardTest, PanelButtonsLockEachOtherOut)
{
    LearnBoardPanels *panels = board->panels();
    const QRect column = board->toolContainerView()->geometry();
    // A column button, the panel it opens and where that panel must appear on the board.
    struct Case
    {
        LearnButton *button;
        QWidget *panel;
        QRect frame;
    };
    // right() is x + width - 1, so right() + 1 + 18 is 46 + 18 = 64, and the top is 143 - 10 =
    // 133. The audio panel has the same left edge but a fixed top of 86, as it can be dragged.
    const QList<Case> cases = {
        {board->jiaoan(), panels->jiaoanView(), QRect(column.right() + 1 + 18, column.top() - 10, 300, 420)},
        {board->video(), panels->shipinView(), QRect(column.right() + 1 + 18, column.top() - 10, 300, 420)},
        {board->audio(), panels->yinpinView(), QRect(64, 86, 300, 420)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button->toolTip().toStdString());
        c.button->click();
        ASSERT_EQ(c.panel->parentWidget(), board.data());
        EXPECT_TRUE(c.panel->isVisible());
        EXPECT_EQ(c.panel->geometry(), c.frame);
        // Opening a panel disables the action of the other three buttons, not its own, so the same
        // button can close it again. Clicking a locked button must neither select it nor disturb
        // the open panel.
        for (LearnButton *other : board->mutexBtns()) {
            EXPECT_EQ(other->disableAction(), other != c.button);
            if (other != c.button) {
                other->click();
                EXPECT_FALSE(other->isSelected()) << "ignored while another panel is open";
            }
        }
        EXPECT_FALSE(board->pen()->disableAction()) << "the drawing tools stay usable";
        c.button->click();
        // A closed panel is taken off the board, not just hidden, and the whole group is unlocked,
        // which the next case relies on to open its own panel.
        EXPECT_EQ(c.panel->parent(), nullptr);
        for (LearnButton *button : board->mutexBtns())
            EXPECT_FALSE(button->disableAction());
    }
    // The audio panel is back at its place after a drag; its close control frees the others.
    board->audio()->click();
    // Stands in for the drag. The two clicks that follow close the panel and open it again, and it
    // is the reopening that must put it back at (64, 86).
    panels->yinpinView()->move(300, 300);
    board->audio()->click();
    board->audio()->click();
    EXPECT_EQ(panels->yinpinView()->pos(), QPoint(64, 86));
    // Closes through the panel itself instead of its button, so the button's selection and the
    // lock on the others have to be undone from the panel's side.
    panels->yinpinView()->closeEvent();
    EXPECT_FALSE(board->audio()->isSelected());
    for (LearnButton *button : board->mutexBtns())
        EXPECT_FALSE(button->disableAction());
}

// The teacher's tile opening and closing its video switches the share button's two-state mode.
TEST_F(BoardTest, TheTilesVideoSwitchesTheShareButtonsTwoStates)
{
    // Calls go through the delegate interface, the way a tile sees the board; the member pointers
    // below still dispatch to the board's overrides.
    LearnVideoViewDelegate *tileDelegate = board.data();
    // Closing comes twice in a row to show that a repeated close changes nothing, and the last
    // close shows that the mode set by an open can be undone.
    const QList<std::pair<void (LearnVideoViewDelegate::*)(QWidget *), bool>> steps = {
        {&LearnVideoViewDelegate::videoClose, false},
        {&LearnVideoViewDelegate::videoClose, false},
        {&LearnVideoViewDelegate::videoOpen, true},
        {&LearnVideoViewDelegate::videoClose, false},
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        (tileDelegate->*steps[i].first)(nullptr);
        EXPECT_EQ(board->share()->doubleState(), steps[i].second);
    }
}

// The cross of a close control shows while the pointer is over it; the panel leaves under the
// pointer, so no leave event hides it: the close does, and a reopened panel shows no cross.
TEST_F(BoardTest, APanelsCrossDoesNotComeBackWithThePanel)
{
    LearnBoardPanels *panels = board->panels();
    struct Case
    {
        const char *name;
        LearnButton *button;
        QWidget *panel;
        LearnCloseButton *close;
    };
    // Each panel is paired with its close control up front: the pointers stay valid across closing
    // and reopening, because the panels are kept and not rebuilt.
    const QList<Case> cases = {
        {"videos", board->video(), panels->shipinView(), panels->shipinView()->closeButton()},
        {"audios", board->audio(), panels->yinpinView(), panels->yinpinView()->closeButton()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.button->click();
        ASSERT_TRUE(c.panel->isVisible());
        c.close->close()->show();
        clickOn(c.close);
        EXPECT_EQ(c.panel->parent(), nullptr);
        EXPECT_FALSE(c.button->isSelected());
        EXPECT_TRUE(c.close->close()->isHidden());
        c.button->click();
        ASSERT_TRUE(c.panel->isVisible());
        // Here isVisible() is the right question, since the panel is on screen again and a cross
        // that was not hidden would now be seen.
        EXPECT_FALSE(c.close->close()->isVisible());
        // Closes the panel again; left open, it would lock the next case's button and that click
        // would be ignored.
        c.button->click();
    }
}

TEST_F(BoardTest, ScreenSharingNeedsTheTeachersVideo)
{
    LearnShipinView *videos = board->panels()->shipinView();
    // Adds one row, so that there is a video unit on which the effect of sharing can be seen.
    videos->addShipinView("Ordering food", "http://127.0.0.1:9/v.mp4", "", "", "", 0, "");
    ASSERT_EQ(videos->videoUnits().size(), 1);
    layer.user.setTeacherVideoOpened(false);
    // Tries twice to show that a refused click leaves nothing behind: the second is refused in the
    // same way instead of being taken as switching sharing off.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        board->share()->click();
        ASSERT_TRUE(LearnToastUtil::toastLabel());
        EXPECT_EQ(LearnToastUtil::toastLabel()->text(), QStringLiteral("Please open your video first."));
        EXPECT_FALSE(board->share()->isSelected()) << "nothing is shared, the button stays off";
        // A window id of -1 means nothing is shared; 0 is a real value, set below while the board
        // shares, so a test for zero would not tell the two apart.
        EXPECT_EQ(layer.user.shareWindowId(), -1);
        for (LearnButton *button : board->mutexBtns())
            EXPECT_FALSE(button->disableAction());
        EXPECT_FALSE(videos->videoUnits()[0]->screenShareOn());
    }

    layer.user.setTeacherVideoOpened(true);
    board->share()->click();
    EXPECT_TRUE(board->share()->isSelected());
    EXPECT_EQ(layer.user.shareWindowId(), 0);
    // Sharing locks the group just as an open panel does, and its own button stays usable so that
    // it can stop the sharing.
    EXPECT_TRUE(board->jiaoan()->disableAction());
    EXPECT_FALSE(board->share()->disableAction());
    // The video rows are told as well: their share state follows the button both on and off.
    EXPECT_TRUE(videos->videoUnits()[0]->screenShareOn());
    board->share()->click();
    EXPECT_EQ(layer.user.shareWindowId(), -1);
    EXPECT_FALSE(board->jiaoan()->disableAction());
    EXPECT_FALSE(videos->videoUnits()[0]->screenShareOn());

    // A window shared from elsewhere is neither replaced nor stopped here.
    layer.user.setShareWindowId(77);
    // One click to start and one to stop. The first must not overwrite 77 with 0, and the second
    // must not reset it to -1.
    board->share()->click();
    board->share()->click();
    EXPECT_EQ(layer.user.shareWindowId(), 77);
}
