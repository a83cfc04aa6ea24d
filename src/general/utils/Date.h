#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// Date texts with Unicode date patterns (see DatePattern) and the Unix time of a moment.
class Date
{
public:
    Date() = delete;

    static QString dateString(const QDateTime &date, const QString &pattern,
                              const QTimeZone &zone = QTimeZone::systemTimeZone());
    // Seconds since 1970-01-01 00:00:00 UTC, fraction included.
    static double unixTime(const QDateTime &date);
};

// The moment in the current zone as "HH:mm", "yyyy-MM-dd HH:mm" and "yyyy-MM-dd HH:mm:ss".
// Each call formats with its own pattern; nothing is shared between calls or threads.
QString hourMinuteString(const QDateTime &date);
QString dateMinuteString(const QDateTime &date);
QString dateSecondString(const QDateTime &date);
