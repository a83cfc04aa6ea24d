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

// Whether a lesson is over at `now`: a present status decides alone (3 is finished); else a
// start that is absent or no number counts as over; else the lesson ends `length` minutes
// (fraction kept; none or no number: zero) after its start, and is over strictly after that.
bool isFinished(const std::optional<qint64> &status, const std::optional<QString> &beginTime,
                const std::optional<QString> &lengthMinutes, const QDateTime &now);

} // namespace ModelTime
