#include "models/ModelTime.h"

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
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(*value * 1000.0)),
                                          Qt::UTC);
}

double secondsSince1970(const QDateTime &date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace ModelTime
