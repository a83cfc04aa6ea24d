// The chat list: only visible rows exist, rows are reused by identifier, heights are cached per
// record, clicks name their row; and the picture viewer's zoom limits.

#include "modules/learn/chat/LearnChatList.h"
#include "general/views/NSImageView.h"
#include "modules/learn/chat/LearnChatImageController.h"
#include "modules/learn/chat/LearnChatText.h"
#include "modules/learn/chat/LearnComingCell.h"
#include "modules/learn/chat/LearnSendingCell.h"
#include "modules/learn/participants/LearnCloseButton.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the chat table, its data source and the picture viewer, using messages from line(), whose
// kind follows the index modulo 4: own, other, alert, picture from the teacher. A test with a
// table fills a LearnChatList first, hands it to the table, then sizes, shows and reloads it
// before asking for rows. Records are shared pointers, so a test can change one after appending it
// and look at what the list or the row makes of the change. The viewer tests need no list and work
// the zoom and close controls directly.
LearnMessagePtr line(int i)
{
    auto m = std::make_shared<LearnMessage>();
    switch (i % 4) {
    case 0:
        m->relation = MessageRelation::Myself;
        m->content = QStringLiteral("mine %1").arg(i);
        break;
    case 1:
        m->relation = MessageRelation::Other;
        m->content = QStringLiteral("theirs %1").arg(i);
        break;
    case 2:
        m->relation = MessageRelation::Alert;
        m->content = QStringLiteral("Connected to chat server.");
        break;
    default:
        m->relation = MessageRelation::Teacher;
        m->type = MessageType::Image;
        // With no scheme in the address the cell ends with the failed mark, so these rows need no
        // server.
        m->content = "notaurl";
        break;
    }
    m->time = "10:00";
    return m;
}

TEST(LearnChatTableViewTest, OnlyVisibleRowsExistAndScrolledOutRowsAreReused)
{
    LearnChatList list;
    for (int i = 0; i < 2000; ++i)
        list.append(line(i));
    LearnChatTableView table;
    table.setDataSource(&list);
    table.resize(320, 400);
    table.show();
    table.reloadData();
    EXPECT_EQ(table.numberOfRows(), 2000);
    EXPECT_GT(table.visibleRowCount(), 3);
    EXPECT_LT(table.visibleRowCount(), 15);
    // Baseline for the reuse checks: the rows made to fill the first screen.
    const int built = list.rowsBuilt();

    table.scrollToEnd();
    EXPECT_NE(table.viewAtRow(1999), nullptr);
    EXPECT_EQ(table.viewAtRow(0), nullptr);
    // The few extra rows allow for kinds the first screen had too few of, as reuse works only
    // within one identifier.
    EXPECT_LE(list.rowsBuilt(), built + 8) << "scrolled-out rows are reused";
    // Jumps from row 1999 up to row 529. With fewer than 15 rows visible, a jump of 30 lands on
    // other records, so building instead of reusing would soon pass the limit of 16.
    for (int step = 0; step < 50; ++step)
        table.scrollRowToVisible(1999 - step * 30);
    EXPECT_LE(list.rowsBuilt(), built + 16);

    // The row kind follows the relation.
    table.scrollRowToVisible(0);
    EXPECT_EQ(table.viewAtRow(0)->identifier(), "right");
    EXPECT_EQ(table.viewAtRow(1)->identifier(), "left");
    EXPECT_EQ(table.viewAtRow(2)->identifier(), "alert");
    // Rows follow each other without a gap: row 1 starts where the height of row 0 ends.
    EXPECT_EQ(table.rectOfRow(1).top(), list.heightOf(list.messageAt(0)));
}

TEST(LearnChatTableViewTest, HeightsAreCachedPerRecordAndFollowAChangedText)
{
    LearnChatList list;
    auto m = line(0);
    list.append(m);
    const int one = list.heightOf(m);
    EXPECT_EQ(one, LearnChatText::rowHeight(*m));
    m->content = QString(500, QChar('x'));
    // Nothing tells the list that the text changed, so a height cached for the record alone would
    // be stale here.
    EXPECT_GT(list.heightOf(m), one);
    m->type = MessageType::Image;
    // The type counts as well: a picture row has a fixed height, although the content still holds
    // the 500 letters.
    EXPECT_EQ(list.heightOf(m), 124);
}

TEST(LearnChatTableViewTest, ARowsTextIsLaidOutOnceForItsHeightAndItsRow)
{
    LearnChatList list;
    const QString ellipsis(QChar(0x2026));
    auto huge = line(1);
    // Laying out a million letters whole would be slow; the checks below expect the shown text to
    // stop at 2000 letters and an ellipsis.
    huge->content = QString(1000000, QChar('w'));
    auto notice = line(2);
    auto mine = line(0);
    for (const auto &m : {huge, notice, mine})
        list.append(m);
    LearnChatTableView table;
    table.setDataSource(&list);
    table.resize(280, 400);
    table.show();
    table.reloadData();
    table.scrollRowToVisible(0);
    const struct
    {
        int row;
        LearnMessagePtr message;
    } rows[] = {{0, huge}, {1, notice}, {2, mine}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        table.scrollRowToVisible(r.row);
        LearnChatCell *cell = table.viewAtRow(r.row);
        ASSERT_NE(cell, nullptr);
        // The label is reached through the concrete cell type; the three rows are an incoming
        // line, an alert and an own line, so each branch is used once.
        LearnWrapLabel *label = nullptr;
        if (auto *coming = qobject_cast<LearnComingCell *>(cell))
            label = coming->message();
        else if (auto *alert = qobject_cast<LearnAlertCell *>(cell))
            label = alert->message();
        else if (auto *sending = qobject_cast<LearnSendingCell *>(cell))
            label = sending->message();
        ASSERT_NE(label, nullptr);
        ASSERT_NE(list.keptLayoutOf(r.message.get()), nullptr);
        // Compares the layout objects, not their text: an equal text in a second object would mean
        // the row was laid out twice.
        EXPECT_EQ(label->laidOutText(), list.keptLayoutOf(r.message.get())) << "the row took the measured text";
    }
    EXPECT_EQ(list.keptLayoutOf(huge.get())->shownText(), QString(2000, QChar('w')) + ellipsis);

    // The kept texts are bounded; a row whose text is no longer kept lays its own out.
    for (int i = 0; i < 3 * LearnChatList::kKeptLayouts; ++i)
        list.append(line(4 * i + 1));
    // The indexes 4 * i + 1 give only lines from others, so each added record has a text to lay
    // out. Three times the limit pushes the earlier layouts out, that of the huge text among them.
    table.reloadData();
    EXPECT_EQ(list.keptLayouts(), LearnChatList::kKeptLayouts);
    EXPECT_EQ(list.keptLayoutOf(huge.get()), nullptr);
    table.scrollRowToVisible(0);
    auto *first = qobject_cast<LearnComingCell *>(table.viewAtRow(0));
    ASSERT_NE(first, nullptr);
    // The row's own layout must be cut at the same 2000 letters as the kept one, or the row would
    // not fit its measured height.
    EXPECT_EQ(first->message()->laidOutText()->shownText(), QString(2000, QChar('w')) + ellipsis);
}

TEST(LearnChatTableViewTest, ClicksNameTheRowAndAReloadShowsANewState)
{
    LearnChatList list;
    for (int i = 0; i < 3; ++i)
        list.append(line(i * 4)); // own lines
    LearnChatTableView table;
    table.setDataSource(&list);
    table.resize(320, 600);
    table.show();
    table.reloadData();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QSignalSpy clicks(&table, &LearnChatTableView::clicked);
    QSignalSpy doubles(&table, &LearnChatTableView::doubleClicked);
    const QRect second = table.rectOfRow(1);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, second.center());
    // The three short rows end well above y 590, so this click hits no row and is reported as -1.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(10, 590));
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, table.rectOfRow(0).center());
    // At least two, because a double click begins with a press and release that may be reported as
    // a click too.
    ASSERT_GE(clicks.size(), 2);
    EXPECT_EQ(clicks[0].at(0).toInt(), 1);
    EXPECT_EQ(clicks[1].at(0).toInt(), -1);
    ASSERT_EQ(doubles.size(), 1);
    EXPECT_EQ(doubles[0].at(0).toInt(), 0);

    auto *cell = qobject_cast<LearnSendingCell *>(table.viewAtRow(1));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->indicator()->isVisible());
    // Only the record changes here; the row takes the new state when the reload fills it again.
    list.messageAt(1)->msgState = MessageState::Failure;
    table.reloadData();
    // Fetched again because a reload may put another cell at this row.
    cell = qobject_cast<LearnSendingCell *>(table.viewAtRow(1));
    EXPECT_FALSE(cell->indicator()->isVisible());
    EXPECT_TRUE(cell->failIndicator()->isVisible());
    // A view nested inside a cell is traced back to its row, so a control in the row can find its
    // message.
    EXPECT_EQ(table.rowForView(cell->failIndicator()), 1);
}

TEST(LearnChatImageControllerTest, ZoomLimitsAndTheLocalPictureFirst)
{
    LearnChatImageController viewer;
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    viewer.setImage(picture);
    // No picture is expected from this address, so the one shown must come from setImage().
    viewer.setImageURL("http://127.0.0.1:1/never.png");
    viewer.load();
    EXPECT_EQ(viewer.imageView()->image().size(), QSize(100, 50)) << "shown at once";
    EXPECT_EQ(viewer.enlargeButton()->geometry(), QRect(329, 512, 26, 26));
    EXPECT_EQ(viewer.reduceButton()->geometry(), QRect(375, 512, 26, 26));
    EXPECT_EQ(viewer.close()->geometry(), QRect(10, 10, 20, 20));

    for (int i = 0; i < 15; ++i)
        viewer.zoomInEvent();
    // The scale starts at 1 and grows by 0.2 a step: 1 + 15 * 0.2 = 4. Repeated adding of
    // fractions is not exact, hence the tolerance.
    EXPECT_NEAR(viewer.currentScale(), 4.0, 1e-9);
    const qreal top = viewer.currentScale();
    viewer.zoomInEvent();
    EXPECT_EQ(viewer.currentScale(), top) << "the sixteenth enlargement changes nothing";
    viewer.zoomOutEvent();
    EXPECT_NEAR(viewer.currentScale(), 3.8, 1e-9);

    LearnChatImageController small;
    small.load();
    for (int i = 0; i < 4; ++i)
        small.zoomOutEvent();
    // Four steps down give 1 - 4 * 0.2 = 0.2; a fifth would reach 0 and leave no picture to see.
    EXPECT_NEAR(small.currentScale(), 0.2, 1e-9);
    small.zoomOutEvent();
    EXPECT_NEAR(small.currentScale(), 0.2, 1e-9) << "the fifth reduction changes nothing";
    EXPECT_TRUE(small.imageView()->image().isNull()) << "no address: nothing shown";
}

TEST(LearnChatImageControllerTest, OpensOnlyForPicturesAndTheCloseControlClosesTheWindow)
{
    auto text = line(0);
    EXPECT_EQ(LearnChatImageController::openForMessage(text), nullptr);
    auto picture = std::make_shared<LearnMessage>();
    picture->type = MessageType::Image;
    picture->image = QImage(20, 20, QImage::Format_RGB32);
    // Guarded pointers, since the viewer goes away with its window and a plain pointer would
    // dangle.
    QPointer<LearnChatImageController> viewer = LearnChatImageController::openForMessage(picture);
    ASSERT_TRUE(viewer);
    QPointer<QWidget> window = viewer->window();
    EXPECT_EQ(window->size(), QSize(730, 550));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    viewer->zoomInEvent();
    QTest::mouseClick(viewer->close(), Qt::LeftButton, {}, QPoint(10, 10));
    // A null pointer shows that the window was destroyed, not just hidden; this may happen after
    // the click returns, hence the wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return window.isNull(); }));
}

} // namespace
