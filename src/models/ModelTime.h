#pragma once
// Reading the service's times and lengths, which arrive as decimal texts ("1702450800",
// "1.5"), always in the C locale.

#include <QDateTime>
#include <QString>

#include <optional>

namespace ModelTime {

// The whole text as one finite decimal number; none otherwise.
std::optional<double> seconds(const QString &text);

// The moment that many seconds after the start of 1970, when the text reads as a number of
// seconds that a date can hold.
std::optional<QDateTime> moment(const QString &text);

// Seconds since the start of 1970, with the fraction.
double secondsSince1970(const QDateTime &date);

} // namespace ModelTime
