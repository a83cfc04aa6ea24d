#pragma once
// An answer described by its keys and the kinds of its values, never the values themselves, for
// log lines about answers that may carry addresses with tokens.

#include <QJsonValue>
#include <QString>

#include <optional>

namespace JsonShape {

// "nil"; "string", "number", "bool", "null"; "[3 items]"; {"url": string, "x": number}.
QString describe(const std::optional<QJsonValue> &value);

} // namespace JsonShape
