/*
 * Requests the timetable for a span of days, counted from local midnight or from a given time.
 */
#include "general/http/ScheduleHttpServices.h"

#include "general/http/HttpSession.h"

qint64 ScheduleHttpServices::startOfDay(const QDateTime &now, const QTimeZone &zone)
{
    // The zone decides the date: 20:00 UTC at UTC+8 is 04:00 the next day, which began at 16:00
    // UTC.
    const QDate day = now.toTimeZone(zone).date();
    return day.startOfDay(zone).toSecsSinceEpoch();
}

void ScheduleHttpServices::getSchedule()
{
    const HttpSession &session = HttpSession::shared();
    getScheduleBy(startOfDay(session.now_(), session.timeZone_()));
}

void ScheduleHttpServices::getScheduleBy(qint64 date)
{
    getRequestWithUrlString(name(), Parameters{{QStringLiteral("date"), QString::number(date)},
                                               {QStringLiteral("days"), QString::number(days)}});
}
