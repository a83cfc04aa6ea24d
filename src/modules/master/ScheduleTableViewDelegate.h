#pragma once
// What each row of the timetable is: its height, its cell view (date, slot in its state, or empty
// day), whether it can be chosen, and what choosing it means. Every store of a slot into
// selectedIndexPath announces the slot's lesson at once with "SelectedScheduleTimeChangedNotification",
// whose object is {kSelectedScheduleLessonID: id} ("" for a slot without id).

#include "models/ScheduleDate.h"
#include "modules/master/NSIndexPath.h"

#include <QList>
#include <QStyledItemDelegate>

#include <optional>

class ScheduleTableView;

class ScheduleTableViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ScheduleTableViewDelegate(QObject *parent = nullptr);

    const std::optional<QList<ScheduleDate>> &dates() const { return m_dates; }
    void setDates(const std::optional<QList<ScheduleDate>> &dates) { m_dates = dates; }

    const std::optional<NSIndexPath> &selectedIndexPath() const { return m_selectedIndexPath; }
    // Stores the place and announces its slot (again, when it is the same).
    void setSelectedIndexPath(const std::optional<NSIndexPath> &indexPath);
    // Stores the place without announcing it: the highlight follows a lesson that a background
    // load moved, or goes when the lesson is gone.
    void setSelectedIndexPathQuietly(const std::optional<NSIndexPath> &indexPath) { m_selectedIndexPath = indexPath; }

    // The slot at a place, when the place names one.
    std::optional<ScheduleTime> slotAt(const NSIndexPath &indexPath) const;

    double heightOfRow(ScheduleTableView *tableView, int row) const;
    QWidget *viewForRow(ScheduleTableView *tableView, int row) const;
    bool shouldSelectRow(ScheduleTableView *tableView, int row) const;
    void tableViewSelectionIsChanging(ScheduleTableView *tableView);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    std::optional<QList<ScheduleDate>> m_dates;
    std::optional<NSIndexPath> m_selectedIndexPath;
};
