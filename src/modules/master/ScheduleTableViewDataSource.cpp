/*
 * Translates between days and the flat rows a list view understands. numberOfRowsInSection defines
 * the layout; the total count and the lookup of a row both build on it, so a change there moves
 * them together.
 */
#include "modules/master/ScheduleTableViewDataSource.h"

#include "general/utils/logger/Log.h"

ScheduleTableViewDataSource::ScheduleTableViewDataSource(QObject *parent) : QAbstractListModel(parent) {}

void ScheduleTableViewDataSource::setDates(const std::optional<QList<ScheduleDate>> &dates)
{
    beginResetModel();
    // The days go in before the count, which is taken from them, and both before endResetModel,
    // after which attached views ask again.
    m_dates = dates;
    // The view asks for its row count often; it is counted (and logged) once per list.
    m_rowCount = numberOfRows();
    endResetModel();
}

qint64 ScheduleTableViewDataSource::numberOfSections() const
{
    return m_dates ? m_dates->size() : 0;
}

qint64 ScheduleTableViewDataSource::numberOfRowsInSection(qint64 section) const
{
    if (!m_dates || section < 0 || section >= m_dates->size())
        return 0;
    const int daySlots = m_dates->at(section).timesCount();
    // Three slots give 4 rows and no slot gives 2, so a day always has at least two rows.
    return daySlots == 0 ? 2 : daySlots + 1;
}

std::optional<NSIndexPath> ScheduleTableViewDataSource::indexPathForRow(qint64 row) const
{
    if (row < 0)
        return std::nullopt;
    qint64 total = 0;
    const qint64 sections = numberOfSections();
    for (qint64 section = 0; section < sections; ++section) {
        const qint64 rows = numberOfRowsInSection(section);
        total += rows;
        // With sections of 4 and 2 rows, row 5 passes the first total of 4 and falls under 6,
        // giving section 1 and row 5 - (6 - 2) = 1.
        if (row < total)
            return NSIndexPath{section, row - (total - rows)};
    }
    return std::nullopt;
}

qint64 ScheduleTableViewDataSource::numberOfRows() const
{
    qint64 total = 0;
    const qint64 sections = numberOfSections();
    for (qint64 section = 0; section < sections; ++section)
        total += numberOfRowsInSection(section);
    logDebug(QStringLiteral("number of rows = %1").arg(total));
    return total;
}

int ScheduleTableViewDataSource::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rowCount);
}

QVariant ScheduleTableViewDataSource::data(const QModelIndex &, int) const
{
    // Rows show cell views made by the table's delegate, not model data.
    return {};
}
