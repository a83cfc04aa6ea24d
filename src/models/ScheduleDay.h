#pragma once
// The number of booked lessons on one day.

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

struct ScheduleDay
{
    // The day, seconds since 1970 as decimal text.
    std::optional<QString> date_time;
    std::optional<qint64> class_num;

    ScheduleDay() = default;
    explicit ScheduleDay(const QJsonValue &json);

    // Whether `date_time` falls on the local calendar day of `now`; false when it does not read
    // as a number of seconds.
    bool isToday(const QDateTime &now = QDateTime::currentDateTime()) const;
};
