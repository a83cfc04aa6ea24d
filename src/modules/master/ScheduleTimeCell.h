#pragma once
// The timetable row of one time slot: its start time and "Booked" or "Open", coloured after one
// of four looks. The texts follow the slot, the colours the state; neither changes the other.

#include "models/ScheduleTime.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>


enum class ScheduleTimeState { closed, open, booked, selected };

class ScheduleTimeCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *identifier = "schedule_time_cell";
    static constexpr double normalHeight = 50.0;

    explicit ScheduleTimeCell(QWidget *parent = nullptr);

    QLabel *timeLabel() const { return m_timeLabel; }
    QLabel *stateLabel() const { return m_stateLabel; }

    ScheduleTimeState state() const { return m_state; }
    // Applies the state's look, also when it is the current one.
    void setState(ScheduleTimeState state);
    const std::optional<ScheduleTime> &time() const { return m_time; }
    // Fills the labels from the slot; none leaves them as they are.
    void setTime(const std::optional<ScheduleTime> &time);

    QColor backgroundColor() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyLook(const QColor &background, const QColor &text);

    QPointer<QLabel> m_timeLabel;
    QPointer<QLabel> m_stateLabel;
    ScheduleTimeState m_state = ScheduleTimeState::open;
    std::optional<ScheduleTime> m_time;
    QColor m_background = Qt::transparent;
};
