#pragma once
// Lays the timetable's days over the flat rows of a one-column view: each day is a section of a
// date row followed by one row per slot, or by one empty-day row when the day has no slot.
// Nothing is cached; every question walks the days anew.

#include "models/ScheduleDate.h"
#include "modules/master/NSIndexPath.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

class ScheduleTableViewDataSource : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ScheduleTableViewDataSource(QObject *parent = nullptr);

    const std::optional<QList<ScheduleDate>> &dates() const { return m_dates; }
    // Replaces the days; the views showing them start afresh.
    void setDates(const std::optional<QList<ScheduleDate>> &dates);

    qint64 numberOfSections() const;
    qint64 numberOfRowsInSection(qint64 section) const;
    // The flat row's section and row; none past the last row (and for a negative row).
    std::optional<NSIndexPath> indexPathForRow(qint64 row) const;
    // The row count; logs it at debug level.
    qint64 numberOfRows() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::optional<QList<ScheduleDate>> m_dates;
    qint64 m_rowCount = 0;
};
