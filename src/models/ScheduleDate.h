#pragma once
// One day of the teacher's timetable with its time slots, as the timetable query lists them.

#include "models/ResourcePair.h"
#include "models/ScheduleTime.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

struct ScheduleDate
{
    // The day, seconds since 1970 as decimal text ("timestamp").
    std::optional<QString> date;
    // The day's slots ("data"), in the answer's order.
    std::optional<QList<ScheduleTime>> times;

    ScheduleDate() = default;
    // From a day object; any other value gives a day with both fields absent.
    explicit ScheduleDate(const QJsonValue &json);

    // The days of a timetable answer's "data" list, one per element; none when it is no list.
    static std::optional<QList<ScheduleDate>> listFromJson(const QJsonValue &json);

    // "yyyy-MM-dd" in `zone`; "- - -" without a date, "" when it is no number.
    QString dateText(const QTimeZone &zone = QTimeZone::systemTimeZone()) const;
    int timesCount() const;
    // The position of the first booked slot.
    std::optional<int> firstBookedIndex() const;
    // Every slot's download pairs, in slot order; never absent.
    QList<ResourcePair> resourcePaths() const;
    bool isDownloaded() const;
};
