/*
 * Turns decimal texts into numbers, moments and a finished flag. The other two functions parse
 * through `seconds`, so neither NaN nor infinity enters their arithmetic.
 */
#include "models/ModelTime.h"

#include "general/utils/Date.h"
#include "general/utils/Dictionary.h"

#include <cmath>

namespace ModelTime {

std::optional<double> seconds(const QString &text)
{
    const auto number = Dictionary::numberFromText(text);
    if (!number)
        return std::nullopt;
    const double value = number->doubleValue();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QDateTime> moment(const QString &text)
{
    const auto value = seconds(text);
    // Beyond a few hundred million years a date cannot hold it (and milliseconds would overflow).
    constexpr double limit = 1e13;
    if (!value || std::fabs(*value) > limit)
        return std::nullopt;
    // Rounds down rather than toward zero, so moments before 1970 also go to the earlier
    // millisecond: "-0.0005" is -0.5 ms and becomes -1.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(*value * 1000.0)), Qt::UTC);
}

bool isFinished(const std::optional<qint64> &status, const std::optional<QString> &beginTime,
                const std::optional<QString> &lengthMinutes, const QDateTime &now)
{
    if (status)
        return *status == 3;
    if (!beginTime)
        return true;
    const auto begin = seconds(*beginTime);
    if (!begin)
        return true;
    // With a start of "1000" and a length of "1.5" the end is 1000 + 90 = 1090, and at exactly
    // 1090 the lesson is not over yet.
    double end = *begin;
    if (lengthMinutes) {
        if (const auto minutes = seconds(*lengthMinutes))
            end = *begin + *minutes * 60.0;
    }
    return Date::unixTime(now) > end;
}

} // namespace ModelTime
