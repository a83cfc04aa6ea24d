/*
 * Passes moments to DatePattern; the three free functions fix the pattern and use the system zone
 * as it is at the call.
 */
#include "general/utils/Date.h"

#include "general/utils/DatePattern.h"

QString Date::dateString(const QDateTime &date, const QString &pattern, const QTimeZone &zone)
{
    return DatePattern::format(date, pattern, zone);
}

double Date::unixTime(const QDateTime &date)
{
    // Dividing as double keeps the fraction: 1500 ms gives 1.5. Moments before 1970 come out
    // negative.
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QString hourMinuteString(const QDateTime &date)
{
    return DatePattern::format(date, QStringLiteral("HH:mm"), QTimeZone::systemTimeZone());
}

QString dateMinuteString(const QDateTime &date)
{
    return DatePattern::format(date, QStringLiteral("yyyy-MM-dd HH:mm"), QTimeZone::systemTimeZone());
}

QString dateSecondString(const QDateTime &date)
{
    return DatePattern::format(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"), QTimeZone::systemTimeZone());
}
