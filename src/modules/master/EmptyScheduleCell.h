#pragma once
// The row under the date of a day without slots: one fixed, localised line.

#include <QLabel>
#include <QPointer>
#include <QWidget>


class EmptyScheduleCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *identifier = "empty_schedule_cell";
    static constexpr double normalHeight = 20.0;

    explicit EmptyScheduleCell(QWidget *parent = nullptr);

    QLabel *emptyLabel() const { return m_emptyLabel; }

private:
    QPointer<QLabel> m_emptyLabel;
};
