/*
 * Turns flat rows into heights and painted cells, and clicks into an announced choice. Each row
 * number first goes through the data source to become a section and row, which is then looked up
 * in the delegate's own copy of the days; both must therefore be given the same list. For
 * painting, viewForRow fills a shared cell and paint draws it at once into the row's rectangle. A
 * click arrives through shouldSelectRow and then tableViewSelectionIsChanging, which stores the
 * place and has the table repainted.
 */
#include "modules/master/ScheduleTableViewDelegate.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "modules/master/EmptyScheduleCell.h"
#include "modules/master/ScheduleDateCell.h"
#include "modules/master/ScheduleTableView.h"
#include "modules/master/ScheduleTableViewDataSource.h"
#include "modules/master/ScheduleTimeCell.h"

#include <QLayout>
#include <QPainter>

namespace {
const QString kNoDataSource = QStringLiteral("tableview 需要实现ScheduleTableViewDataSource");
} // namespace

ScheduleTableViewDelegate::ScheduleTableViewDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Slots occupy rows 1 to the slot count, so row 3 reads index 2. The date row, the empty-day row
// and places outside the days give none.
std::optional<ScheduleTime> ScheduleTableViewDelegate::slotAt(const NSIndexPath &indexPath) const
{
    if (!m_dates || indexPath.section < 0 || indexPath.section >= m_dates->size())
        return std::nullopt;
    const std::optional<QList<ScheduleTime>> &times = m_dates->at(indexPath.section).times;
    if (!times || indexPath.row < 1 || indexPath.row > times->size())
        return std::nullopt;
    return times->at(indexPath.row - 1);
}

void ScheduleTableViewDelegate::setSelectedIndexPath(const std::optional<NSIndexPath> &indexPath)
{
    // Stored before the notification is posted, so an observer that asks for the selected place
    // gets the new one. A null place clears the choice without a notification, and a place without
    // a slot is kept but not announced.
    m_selectedIndexPath = indexPath;
    if (!indexPath)
        return;
    const std::optional<ScheduleTime> slot = slotAt(*indexPath);
    if (!slot)
        return;
    const QString lessonId = slot->id.value_or(QString());
    logInfo(QStringLiteral("选择lessonTime = %1, lessonid = %2").arg(slot->begin_time.value_or(QString()), lessonId));
    const QVariantMap object{{QString(kSelectedScheduleLessonID), lessonId}};
    NotificationCenter::instance().post(NotificationName::SelectedScheduleTimeChanged, object);
}

double ScheduleTableViewDelegate::heightOfRow(ScheduleTableView *tableView, int row) const
{
    ScheduleTableViewDataSource *dataSource = tableView ? tableView->dataSource() : nullptr;
    if (!dataSource) {
        logDebug(kNoDataSource);
        return 0;
    }
    const std::optional<NSIndexPath> place = dataSource->indexPathForRow(row);
    // The section comes from the data source's days but indexes this object's copy. The two are
    // replaced one after the other, so the bound is checked against the copy.
    if (!place || !m_dates || place->section >= m_dates->size())
        return 0;
    if (place->row == 0)
        return ScheduleDateCell::normalHeight;
    if (m_dates->at(place->section).timesCount() > 0)
        return ScheduleTimeCell::normalHeight;
    return EmptyScheduleCell::normalHeight;
}

// Returns a cell shared by the rows of its kind: the next call for the same kind overwrites its
// content, so it has to be painted before that. Null means there is nothing to paint.
QWidget *ScheduleTableViewDelegate::viewForRow(ScheduleTableView *tableView, int row) const
{
    ScheduleTableViewDataSource *dataSource = tableView ? tableView->dataSource() : nullptr;
    if (!dataSource) {
        logError(kNoDataSource);
        return nullptr;
    }
    const std::optional<NSIndexPath> place = dataSource->indexPathForRow(row);
    if (!place) {
        logError(QStringLiteral("indexPath 计算错误"));
        return nullptr;
    }
    if (!m_dates || place->section >= m_dates->size())
        return nullptr;
    const ScheduleDate &day = m_dates->at(place->section);
    if (place->row == 0) {
        auto *cell = qobject_cast<ScheduleDateCell *>(
            tableView->makeViewWithIdentifier(QString::fromLatin1(ScheduleDateCell::identifier)));
        if (cell)
            cell->setTimeStamp(day.date);
        return cell;
    }
    if (day.timesCount() > 0) {
        const std::optional<ScheduleTime> slot = slotAt(*place);
        if (!slot)
            return nullptr;
        auto *cell = qobject_cast<ScheduleTimeCell *>(
            tableView->makeViewWithIdentifier(QString::fromLatin1(ScheduleTimeCell::identifier)));
        if (!cell)
            return nullptr;
        // The cell still carries the previous row's slot and colours, so both text and state are
        // set on each use.
        cell->setTime(slot);
        // The order is the priority: the chosen slot looks selected even when it is finished, and
        // a finished slot looks closed even when it was booked.
        if (m_selectedIndexPath == place)
            cell->setState(ScheduleTimeState::selected);
        else if (slot->isFinished())
            cell->setState(ScheduleTimeState::closed);
        else if (slot->isBooked())
            cell->setState(ScheduleTimeState::booked);
        else
            cell->setState(ScheduleTimeState::open);
        return cell;
    }
    return qobject_cast<EmptyScheduleCell *>(
        tableView->makeViewWithIdentifier(QString::fromLatin1(EmptyScheduleCell::identifier)));
}

// Refuses date rows and rows the data source cannot place.
bool ScheduleTableViewDelegate::shouldSelectRow(ScheduleTableView *tableView, int row) const
{
    ScheduleTableViewDataSource *dataSource = tableView ? tableView->dataSource() : nullptr;
    if (!dataSource) {
        logDebug(kNoDataSource);
        return false;
    }
    const std::optional<NSIndexPath> place = dataSource->indexPathForRow(row);
    return place && place->row != 0;
}

void ScheduleTableViewDelegate::tableViewSelectionIsChanging(ScheduleTableView *tableView)
{
    ScheduleTableViewDataSource *dataSource = tableView ? tableView->dataSource() : nullptr;
    if (!dataSource)
        return;
    const int row = tableView->selectedRow();
    if (row < 0)
        return;
    const std::optional<NSIndexPath> place = dataSource->indexPathForRow(row);
    // A click on the slot already chosen ends here; setSelectedIndexPath would announce the same
    // lesson again.
    if (!place || m_selectedIndexPath == place)
        return;
    setSelectedIndexPath(place);
    // The highlight is decided while painting, so the old and the new row both need a repaint.
    tableView->reloadData();
}

// The width is the one offered by the view; only the height depends on the row. A widget that is
// not a ScheduleTableView casts to null and gives height 0.
QSize ScheduleTableViewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    auto *tableView = qobject_cast<ScheduleTableView *>(const_cast<QWidget *>(option.widget));
    return QSize(option.rect.width(), qRound(heightOfRow(tableView, index.row())));
}

void ScheduleTableViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    // The option hands out its widget as const, while fetching a cell may create one in the table.
    auto *tableView = qobject_cast<ScheduleTableView *>(const_cast<QWidget *>(option.widget));
    QWidget *cell = viewForRow(tableView, index.row());
    if (!cell || option.rect.isEmpty())
        return;
    cell->resize(option.rect.size());
    // The cell is never shown, so its layout is not run by a resize event.
    if (QLayout *layout = cell->layout())
        layout->setGeometry(QRect(QPoint(0, 0), option.rect.size()));
    painter->save();
    // The cell draws from its own origin, so the painter is moved to the row; without save and
    // restore the shift would add up from row to row.
    painter->translate(option.rect.topLeft());
    // Leaving out DrawWindowBackground keeps the widget's default background off the list. The
    // fill of a selected slot still appears, because the cell draws it in its paintEvent.
    cell->render(painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->restore();
}
