#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// Formats a moment with a Unicode date-field pattern ("yyyy-MM-dd HH:mm:ss", "EEE, d MMM",
// "h:mm a", "ZZZZZ"), the pattern language the service's date texts and the rest of the code
// use. Qt's own toString() reads several letters differently ("z" is milliseconds there, "h"
// depends on an AM/PM field, "E" and "D" do not exist), so the fields are produced here.
//
// Text between single quotes is literal ("''" is one quote); other non-letters are copied;
// letters that name no field are copied as they are. Month and day names come from `locale`.
class DatePattern
{
public:
    DatePattern() = delete;

    // `moment` shown in `zone` (the system zone when `zone` is not valid).
    static QString format(const QDateTime &moment, const QString &pattern, const QTimeZone &zone,
                          const QLocale &locale = QLocale());
};
