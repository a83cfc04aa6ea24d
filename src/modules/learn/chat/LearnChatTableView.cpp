/*
 * A scrolling list that keeps widgets only for the rows in view. reloadData() asks the data source
 * for the heights and turns them into running offsets, from which scrolling, hit testing and
 * placement are all worked out. Each layout pass moves rows that left the view into a pool by
 * identifier, then asks the source for those that entered; the source may take a pooled widget
 * back through makeViewWithIdentifier(). Mouse events on the viewport are turned into click
 * signals that carry a row number.
 */
#include "modules/learn/chat/LearnChatTableView.h"

#include "modules/learn/chat/LearnChatCell.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <utility>

LearnChatTableView::LearnChatTableView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(20);
    viewport()->setAutoFillBackground(false);
}

LearnChatTableView::~LearnChatTableView() = default;

void LearnChatTableView::reloadData()
{
    const int count = m_dataSource ? std::max(0, m_dataSource->numberOfRowsInTableView(this)) : 0;
    // One entry more than there are rows, so the last one is the total height: heights 40, 30 and
    // 50 give 0, 40, 70, 120. Even an empty list has the entry 0, which the code reading last()
    // relies on.
    m_offsets.resize(count + 1);
    m_offsets[0] = 0;
    for (int i = 0; i < count; ++i)
        m_offsets[i + 1] = m_offsets[i] + std::max(0, m_dataSource->heightOfRow(this, i));
    updateScrollRange();
    // Setting the range may have moved the bar and so laid out rows with cells still filled from
    // the old content; the refill replaces those too.
    layoutVisibleRows(true);
}

LearnChatCell *LearnChatTableView::makeViewWithIdentifier(const QString &identifier)
{
    auto it = m_pool.find(identifier);
    if (it == m_pool.end() || it->isEmpty())
        return nullptr;
    // The cell leaves the pool here, and the caller has to fill it again, as it still shows its
    // former record.
    return it->takeLast();
}

int LearnChatTableView::pooledViewCount() const
{
    int n = 0;
    for (const auto &list : m_pool)
        n += static_cast<int>(list.size());
    return n;
}

// Scrolls as little as possible and not at all for a row wholly in view. With offsets 0, 40, 70,
// 120 and a view 60 high at the top, row 2 ends at 120, so the bar goes to 60.
void LearnChatTableView::scrollRowToVisible(int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    QScrollBar *bar = verticalScrollBar();
    const int top = m_offsets[row];
    const int bottom = m_offsets[row + 1];
    const int viewHeight = viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewHeight)
        bar->setValue(bottom - viewHeight);
}

void LearnChatTableView::scrollToEnd()
{
    // In an empty list this asks for row -1, which is ignored.
    scrollRowToVisible(numberOfRows() - 1);
}

int LearnChatTableView::rowAtPoint(int y) const
{
    const int contentY = y + verticalScrollBar()->value();
    if (contentY < 0 || contentY >= m_offsets.last())
        return -1;
    // Finds the first offset beyond the point; the row is the one before it. With offsets 0, 40,
    // 70, 120, a point at 69 gives row 1 and one at 70 gives row 2. A row of height 0 is never
    // hit.
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), contentY);
    return static_cast<int>(it - m_offsets.begin()) - 1;
}

// Accepts the cell itself or a widget nested anywhere inside it; rows not in view have no cell and
// are not found.
int LearnChatTableView::rowForView(const QWidget *view) const
{
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it) {
        if (it.value() && (it.value() == view || it.value()->isAncestorOf(view)))
            return it.key();
    }
    return -1;
}

LearnChatCell *LearnChatTableView::viewAtRow(int row) const
{
    return m_visible.value(row);
}

QRect LearnChatTableView::rectOfRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    return QRect(0, m_offsets[row], viewport()->width(), m_offsets[row + 1] - m_offsets[row]);
}

void LearnChatTableView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, m_offsets.last() - viewport()->height()));
}

void LearnChatTableView::recycle(int row)
{
    QPointer<LearnChatCell> cell = m_visible.take(row);
    if (!cell)
        return;
    cell->hide();
    // The cell stays a hidden child of the viewport, so it needs no new parent when it is used
    // again.
    m_pool[cell->identifier()].append(cell);
}

void LearnChatTableView::layoutVisibleRows(bool refill)
{
    const int rows = numberOfRows();
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // An empty range: with no rows or no height, every shown row is recycled and the loop below
    // does not run.
    int first = -1, last = -2;
    if (rows > 0 && viewport()->height() > 0) {
        // With offsets 0, 40, 70, 120, a top of 50 and a bottom of 110, the first row is 1 and the
        // last is 2. The clamp covers a top at or past the end of the content.
        first = static_cast<int>(std::upper_bound(m_offsets.begin(), m_offsets.end(), top) - m_offsets.begin()) - 1;
        first = std::clamp(first, 0, rows - 1);
        last = first;
        while (last + 1 < rows && m_offsets[last + 1] < bottom)
            ++last;
    }
    // Rows that left the area (or all of them, when the content may have changed) go to the pool.
    const QList<int> shown = m_visible.keys();
    // Runs over a copy of the keys because recycle() removes entries from the map. Recycling comes
    // before fetching, so entering rows can reuse the cells of leaving ones.
    for (int row : shown) {
        if (refill || row < first || row > last)
            recycle(row);
    }
    if (!m_dataSource)
        return;
    const int width = viewport()->width();
    for (int row = first; row <= last; ++row) {
        LearnChatCell *cell = m_visible.value(row);
        if (!cell) {
            cell = m_dataSource->viewForRow(this, row);
            if (!cell)
                continue;
            if (cell->parentWidget() != viewport()) {
                cell->setParent(viewport());
            }
            // A row the source took from the pool is no longer pooled.
            for (auto &list : m_pool)
                list.removeOne(cell);
            m_visible.insert(row, cell);
        }
        // Positions are relative to the viewport: row 1 at offset 40 with a top of 50 lies at y =
        // -10.
        cell->setGeometry(0, m_offsets[row] - top, width, m_offsets[row + 1] - m_offsets[row]);
        // Needed for reused cells, which were hidden on their way into the pool.
        cell->show();
    }
}

void LearnChatTableView::resizeEvent(QResizeEvent *event)
{
    // A list that showed its last rows goes on showing them as it grows or shrinks.
    QScrollBar *bar = verticalScrollBar();
    // Read before the range changes, which could move the bar. It also holds when the whole
    // content fits, as value and maximum are both 0 then.
    const bool atEnd = bar->value() >= bar->maximum();
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    if (atEnd)
        bar->setValue(bar->maximum());
    // Called even if the bar did not move, because the cells must take the new width. The heights
    // are not asked for again here.
    layoutVisibleRows(false);
}

void LearnChatTableView::scrollContentsBy(int, int)
{
    // Cells are placed afresh from the offsets and the bar's value, so the scroll distances are
    // not needed.
    layoutVisibleRows(false);
}

int LearnChatTableView::rowOfDoubleClick(const QMouseEvent &event)
{
    // The first click's release may have moved the rows (a click hides the input bar and the list
    // grows), so the double click names the row that was under its first press.
    const std::optional<Press> press = std::exchange(m_press, std::nullopt);
    // Compared in screen coordinates, so a viewport that moved between the clicks does not count
    // as mouse movement. If the pointer went farther than the platform's double-click distance,
    // the row now under it is used.
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    if (press && (event.globalPosition() - press->globalPosition).manhattanLength() <= distance)
        return press->row;
    return rowAtPoint(event.position().toPoint().y());
}

bool LearnChatTableView::viewportEvent(QEvent *event)
{
    // Presses inside rows that the rows do not take arrive here too, so the release comes back.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The row is -1 when the press falls below the last row.
        m_press = Press{rowAtPoint(mouse->position().toPoint().y()), mouse->globalPosition()};
        event->accept();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Qt sends press, release, double click, release, so a double click emits clicked both
            // before and after doubleClicked.
            if (event->type() == QEvent::MouseButtonDblClick)
                emit doubleClicked(rowOfDoubleClick(*mouse));
            else
                emit clicked(rowAtPoint(mouse->position().toPoint().y()));
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}
