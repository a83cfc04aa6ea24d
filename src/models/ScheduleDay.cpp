/*
 * Reads one day's lesson count and tells whether that day is today.
 */
#include "models/ScheduleDay.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"
#include "models/ModelTime.h"

ScheduleDay::ScheduleDay(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    date_time = Dictionary::string(*dict, QStringLiteral("date_time"));
    class_num = Dictionary::intValue(*dict, QStringLiteral("class_num"));
}

bool ScheduleDay::isToday(const QDateTime &now) const
{
    if (!date_time)
        return false;
    const auto moment = ModelTime::moment(*date_time);
    if (!moment)
        return false;
    // ModelTime::moment answers in UTC, whose date can differ from the local one. At UTC+8, 17:00
    // UTC on the 1st is already the 2nd.
    return moment->toLocalTime().date() == now.toLocalTime().date();
}
