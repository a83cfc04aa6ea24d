#pragma once
// How values are written into the panes' log lines.

#include <QString>

#include <optional>

namespace LogText {

// `Optional("text")` (quotes and backslashes escaped), or `nil`.
QString optional(const std::optional<QString> &text);
// A float as "%g" writes it, with ".0" when that shows neither point nor exponent: 1.0, 0.25.
QString floatText(float value);

} // namespace LogText
