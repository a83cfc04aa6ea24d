/*
 * Carries the chosen slot over from one list of days to the next. It stores no choice itself: the
 * delegate holds it as section and row, the table view as a flat row. setDates reads the old
 * choice while the delegate still has the old days, hands the new days to data source and
 * delegate, searches them through findSlot and writes the result back to both holders.
 */
#include "modules/master/ScheduleSlotSelection.h"

#include "modules/master/ScheduleTableView.h"
#include "modules/master/ScheduleTableViewDataSource.h"
#include "modules/master/ScheduleTableViewDelegate.h"

ScheduleSlotSelection::ScheduleSlotSelection(ScheduleTableViewDataSource *dataSource,
                                             ScheduleTableViewDelegate *delegate, ScheduleTableView *tableView,
                                             QObject *parent)
    : QObject(parent)
    , m_dataSource(dataSource)
    , m_delegate(delegate)
    , m_tableView(tableView)
{
}

// Adds up the rows of the sections before the place. With a first day of three slots (4 rows) and
// an empty second day (2 rows), {2, 1} becomes 4 + 2 + 1 = 7.
int ScheduleSlotSelection::flatRow(const NSIndexPath &indexPath) const
{
    qint64 row = 0;
    for (qint64 section = 0; section < indexPath.section; ++section)
        row += m_dataSource->numberOfRowsInSection(section);
    if (indexPath.row >= m_dataSource->numberOfRowsInSection(indexPath.section))
        return -1;
    return int(row + indexPath.row);
}

std::optional<NSIndexPath> ScheduleSlotSelection::findSlot(const std::optional<QList<ScheduleDate>> &dates,
                                                           const std::optional<QString> &lessonId,
                                                           const std::optional<NSIndexPath> &previous) const
{
    if (!dates)
        return std::nullopt;
    if (lessonId && !lessonId->isEmpty()) {
        for (qint64 section = 0; section < dates->size(); ++section) {
            const std::optional<QList<ScheduleTime>> &times = dates->at(section).times;
            for (qint64 index = 0; times && index < times->size(); ++index) {
                // Row 0 of a section is the date, so slot index 0 is row 1. If an id occurs twice,
                // the first match wins.
                if (times->at(index).id == lessonId)
                    return NSIndexPath{section, index + 1};
            }
        }
        return std::nullopt;
    }
    // A slot without id can only be recognised by its place.
    if (previous) {
        // The delegate already holds the new days here, so this looks at what now stands at the
        // old place; a slot that has an id there is not taken for the old one.
        const std::optional<ScheduleTime> slot = m_delegate->slotAt(*previous);
        if (slot && slot->id.value_or(QString()).isEmpty())
            return previous;
    }
    return std::nullopt;
}

void ScheduleSlotSelection::setDates(const std::optional<QList<ScheduleDate>> &dates, bool announce)
{
    // Copied, and its lesson id read, before the days are replaced: afterwards slotAt would answer
    // from the new list.
    const std::optional<NSIndexPath> previous = m_delegate->selectedIndexPath();
    std::optional<QString> previousLesson;
    bool hadSlot = false;
    if (previous) {
        if (const std::optional<ScheduleTime> slot = m_delegate->slotAt(*previous)) {
            previousLesson = slot->id.value_or(QString());
            hadSlot = true;
        }
    }

    m_dataSource->setDates(dates);
    m_delegate->setDates(dates);
    const std::optional<NSIndexPath> followed = hadSlot ? findSlot(dates, previousLesson, previous) : std::nullopt;
    if (announce && dates && !dates->isEmpty()) {
        if (followed) {
            m_delegate->setSelectedIndexPath(followed);
        } else {
            // A first booked index of 2 gives row 3. On a day without slots, row 1 is the
            // empty-day row, which is stored but not announced.
            const qint64 index = dates->first().firstBookedIndex().value_or(0);
            m_delegate->setSelectedIndexPath(NSIndexPath{0, index + 1});
        }
    } else {
        m_delegate->setSelectedIndexPathQuietly(followed);
    }
    const std::optional<NSIndexPath> &selected = m_delegate->selectedIndexPath();
    m_tableView->selectRow(selected ? flatRow(*selected) : -1);
}
