#pragma once
// The date row heading each day of the timetable.

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>


class ScheduleDateCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *identifier = "schedule_date_cell";
    static constexpr double normalHeight = 20.0;

    explicit ScheduleDateCell(QWidget *parent = nullptr);

    QLabel *dateLabel() const { return m_dateLabel; }
    const std::optional<QString> &timeStamp() const { return m_timeStamp; }
    // The day in Unix seconds; rewrites the date ("yyyy-MM-dd" in the computer's zone, "-- -- --"
    // without one, empty when it is no number) on every store.
    void setTimeStamp(const std::optional<QString> &timeStamp);

private:
    QPointer<QLabel> m_dateLabel;
    std::optional<QString> m_timeStamp;
};
