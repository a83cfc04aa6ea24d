/*
 * Formats a moment in one walk over the pattern: literal text is copied, and each run of one
 * letter goes to field(), where the letter picks the value and the run length its width or style.
 * format() converts the moment to the shown zone first, so all fields read the same local date,
 * time and offset. The locale supplies names, AM/PM texts and the first weekday, while padded
 * numbers use plain ASCII digits.
 */
#include "general/utils/DatePattern.h"

#include <cstdlib>

namespace {

// Pads to at least the width and never cuts: 7 at width 2 gives 07, 2024 at width 3 stays 2024.
// The minus sign is not counted, so -5 at width 2 gives -05.
QString padded(qint64 value, int width)
{
    QString digits = QString::number(std::llabs(value));
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

// "+0800", "+08:00", "+08" and friends; `hoursOnlyWhenWhole` drops ":mm"/"mm" for whole hours.
QString offsetText(int offsetSeconds, bool colon, bool hoursOnlyWhenWhole)
{
    // The sign is taken before abs() drops it. With a colon, -12600 seconds is 210 minutes and
    // gives -03:30; seconds short of a full minute are lost.
    const QChar sign = offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int total = std::abs(offsetSeconds) / 60;
    const int hours = total / 60;
    const int minutes = total % 60;
    QString out = sign + padded(hours, 2);
    if (hoursOnlyWhenWhole && minutes == 0)
        return out;
    if (colon)
        out += QLatin1Char(':');
    return out + padded(minutes, 2);
}

// The long form gives GMT+08:00. The short one leaves the hour unpadded and drops zero minutes:
// GMT+8, but GMT+5:30.
QString gmtText(int offsetSeconds, bool longForm)
{
    if (offsetSeconds == 0)
        return QStringLiteral("GMT");
    if (longForm)
        return QStringLiteral("GMT") + offsetText(offsetSeconds, true, false);
    const QChar sign = offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int total = std::abs(offsetSeconds) / 60;
    QString out = QStringLiteral("GMT") + sign + QString::number(total / 60);
    if (total % 60)
        out += QLatin1Char(':') + padded(total % 60, 2);
    return out;
}

QString monthText(const QLocale &locale, int month, int count, bool standalone)
{
    // One or two letters give the number, three the short name, four the full name, and five or
    // more the narrow one.
    if (count <= 2)
        return padded(month, count);
    const QLocale::FormatType type = count == 3   ? QLocale::ShortFormat
                                     : count == 4 ? QLocale::LongFormat
                                                  : QLocale::NarrowFormat;
    return standalone ? locale.standaloneMonthName(month, type) : locale.monthName(month, type);
}

QString dayText(const QLocale &locale, int dayOfWeek, int count, bool standalone)
{
    // Days have no numeric form here, so one to three letters, and more than five, give the short
    // name.
    const QLocale::FormatType type = count == 4   ? QLocale::LongFormat
                                     : count == 5 ? QLocale::NarrowFormat
                                                  : QLocale::ShortFormat;
    return standalone ? locale.standaloneDayName(dayOfWeek, type) : locale.dayName(dayOfWeek, type);
}

QString field(QChar letter, int count, const QDateTime &local, const QTimeZone &zone, const QLocale &locale)
{
    const QDate date = local.date();
    const QTime time = local.time();
    const int offset = local.offsetFromUtc();
    switch (letter.unicode()) {
    case 'G': {
        const bool ad = date.year() > 0;
        if (count == 4)
            return ad ? QStringLiteral("Anno Domini") : QStringLiteral("Before Christ");
        if (count == 5)
            return ad ? QStringLiteral("A") : QStringLiteral("B");
        return ad ? QStringLiteral("AD") : QStringLiteral("BC");
    }
    case 'y':
    case 'u':
    case 'Y': {
        // Y asks for the ISO week's year, which can differ near New Year: 2024-12-30 is in week 1
        // of 2025. Only u keeps the minus sign of a year before 1.
        int year = date.year();
        if (letter == QLatin1Char('Y'))
            date.weekNumber(&year);
        if (letter != QLatin1Char('u') && year < 0)
            year = -year; // the era tells BC apart
        // Exactly two letters cut the year to its last two digits, 2024 to 24; other lengths only
        // pad.
        if (count == 2)
            return padded(std::abs(year) % 100, 2);
        return padded(year, count);
    }
    case 'Q':
    case 'q': {
        // August gives (8 - 1) / 3 + 1 = 3. The quarter texts below are English in every locale.
        const int quarter = (date.month() - 1) / 3 + 1;
        if (count <= 2)
            return padded(quarter, count);
        if (count == 3)
            return QStringLiteral("Q") + QString::number(quarter);
        static const char *const names[] = {"1st quarter", "2nd quarter", "3rd quarter", "4th quarter"};
        return QString::fromLatin1(names[quarter - 1]);
    }
    case 'M':
        return monthText(locale, date.month(), count, false);
    case 'L':
        return monthText(locale, date.month(), count, true);
    case 'w':
        return padded(date.weekNumber(), count);
    case 'W':
    case 'F':
        return padded((date.day() - 1) / 7 + 1, count);
    case 'd':
        return padded(date.day(), count);
    case 'D':
        return padded(date.dayOfYear(), count);
    case 'E':
        return dayText(locale, date.dayOfWeek(), count, false);
    case 'e':
    case 'c':
        if (count <= 2) {
            // Counts from the locale's first weekday. With Sunday (7) first, Monday (1) gives (1 -
            // 7 + 7) % 7 + 1 = 2; adding 7 keeps the remainder from going negative.
            const int first = int(locale.firstDayOfWeek());
            return padded((date.dayOfWeek() - first + 7) % 7 + 1, count);
        }
        return dayText(locale, date.dayOfWeek(), count, letter == QLatin1Char('c'));
    case 'a':
        return time.hour() < 12 ? locale.amText() : locale.pmText();
    case 'h':
        // Hours 0 and 12 both show as 12 here and as 0 under K. Midnight is 0 under H and 24 under
        // k.
        return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count);
    case 'H':
        return padded(time.hour(), count);
    case 'K':
        return padded(time.hour() % 12, count);
    case 'k':
        return padded(time.hour() == 0 ? 24 : time.hour(), count);
    case 'm':
        return padded(time.minute(), count);
    case 's':
        return padded(time.second(), count);
    case 'S': {
        // The fraction is cut, not rounded: 987 ms with one letter gives 9. QTime holds no more
        // than milliseconds, so longer runs get zeros: 45 ms with five letters gives 04500.
        QString fraction = padded(time.msec(), 3);
        if (count < 3)
            return fraction.left(count);
        return fraction + QString(count - 3, QLatin1Char('0'));
    }
    case 'A':
        return padded(time.msecsSinceStartOfDay(), count);
    case 'z':
        if (count == 4)
            return zone.displayName(local, QTimeZone::LongName, locale);
        return zone.abbreviation(local);
    case 'v':
        return count == 4 ? zone.displayName(local, QTimeZone::LongName, locale) : zone.abbreviation(local);
    case 'V':
        return count == 2 ? QString::fromUtf8(zone.id()) : zone.abbreviation(local);
    case 'Z':
        // Four letters give GMT+08:00, five give +08:00 or Z at zero offset, other lengths give
        // +0800.
        if (count == 4)
            return gmtText(offset, true);
        if (count == 5)
            return offset == 0 ? QStringLiteral("Z") : offsetText(offset, true, false);
        return offsetText(offset, false, false);
    case 'O':
        return gmtText(offset, count == 4);
    case 'X':
    case 'x':
        // Only the capital writes a zero offset as Z; x gives +00 for one letter. One letter drops
        // the minutes of whole hours (+08), two or four give +0800, other lengths +08:00.
        if (letter == QLatin1Char('X') && offset == 0)
            return QStringLiteral("Z");
        if (count == 1)
            return offsetText(offset, false, true);
        if (count == 2 || count == 4)
            return offsetText(offset, false, false);
        return offsetText(offset, true, false);
    default:
        return QString(count, letter);
    }
}

} // namespace

QString DatePattern::format(const QDateTime &moment, const QString &pattern, const QTimeZone &zone,
                            const QLocale &locale)
{
    const QTimeZone shownZone = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    const QDateTime local = moment.toTimeZone(shownZone);
    // Stops here so that field() can count on a real date and time.
    if (!local.isValid())
        return {};

    QString out;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // A doubled quote outside quoted text is one literal quote and opens nothing, so it is
            // tested before the quote is taken as an opening one.
            if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            ++i;
            // Copies up to the closing quote, so letters in here never reach field(). A doubled
            // quote does not end the text: 'o''clock' gives o'clock. Without a closing quote the
            // rest of the pattern is literal.
            while (i < n) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern.at(i++);
            }
            continue;
        }
        // Only ASCII letters form fields; accented and non-Latin letters are copied below.
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            qsizetype j = i;
            // The run ends where the letter changes, so yyyyMMdd splits into three fields without
            // separators.
            while (j < n && pattern.at(j) == c)
                ++j;
            out += field(c, int(j - i), local, shownZone, locale);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}
