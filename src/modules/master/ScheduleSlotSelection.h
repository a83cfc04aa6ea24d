#pragma once
// Which time slot of the timetable is chosen. After every load the chosen slot is found again by
// its lesson id (a slot without id by its place). When it is gone, a foreground load chooses the
// first booked slot of the first day (row 1 when there is none) and announces it; a background
// load announces nothing.

#include "models/ScheduleDate.h"
#include "modules/master/NSIndexPath.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ScheduleTableView;
class ScheduleTableViewDataSource;
class ScheduleTableViewDelegate;

class ScheduleSlotSelection : public QObject
{
    Q_OBJECT
public:
    ScheduleSlotSelection(ScheduleTableViewDataSource *dataSource, ScheduleTableViewDelegate *delegate,
                          ScheduleTableView *tableView, QObject *parent);

    // Hands the days to the table and chooses the slot; `announce`: a foreground load's answer.
    void setDates(const std::optional<QList<ScheduleDate>> &dates, bool announce);

private:
    // The flat row of a place, -1 when the table has none.
    int flatRow(const NSIndexPath &indexPath) const;
    std::optional<NSIndexPath> findSlot(const std::optional<QList<ScheduleDate>> &dates,
                                        const std::optional<QString> &lessonId,
                                        const std::optional<NSIndexPath> &previous) const;

    ScheduleTableViewDataSource *m_dataSource;
    ScheduleTableViewDelegate *m_delegate;
    QPointer<ScheduleTableView> m_tableView;
};
