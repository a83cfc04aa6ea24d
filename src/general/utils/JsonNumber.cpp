/*
 * Keeps a number together with the kind it was made from. The factories fill the double for each
 * kind and the integer only for integers and booleans; the readers choose between the two fields
 * by kind. Equality compares the kind too, so the integer 1 and the double 1.0 differ.
 */
#include "general/utils/JsonNumber.h"

#include <QLocale>

#include <cmath>

namespace {
// 2^63 as a double; every double below it (and at or above -2^63) converts to qint64 exactly.
constexpr double kTwoPow63 = 9223372036854775808.0;
} // namespace

JsonNumber JsonNumber::fromInteger(qint64 value)
{
    JsonNumber n;
    n.m_kind = Kind::Integer;
    n.m_integer = value;
    // Rounded beyond 2^53: 9007199254740993 becomes 9007199254740992 here, while m_integer stays
    // exact.
    n.m_double = double(value);
    return n;
}

JsonNumber JsonNumber::fromDouble(double value)
{
    JsonNumber n;
    n.m_kind = Kind::Double;
    n.m_double = value;
    return n;
}

JsonNumber JsonNumber::fromFloat(float value)
{
    JsonNumber n;
    n.m_kind = Kind::Float;
    n.m_double = double(value);
    return n;
}

JsonNumber JsonNumber::fromBoolean(bool value)
{
    JsonNumber n;
    n.m_kind = Kind::Boolean;
    n.m_integer = value ? 1 : 0;
    n.m_double = value ? 1.0 : 0.0;
    return n;
}

std::optional<qint64> JsonNumber::integerValue() const
{
    if (m_kind == Kind::Integer || m_kind == Kind::Boolean)
        return m_integer;
    const double whole = std::trunc(m_double);
    // The upper bound is excluded because 2^63 is one more than the largest qint64; -2^63 itself
    // fits. Cutting toward zero turns -2.75 into -2.
    if (!std::isfinite(whole) || whole < -kTwoPow63 || whole >= kTwoPow63)
        return std::nullopt;
    return static_cast<qint64>(whole);
}

double JsonNumber::doubleValue() const
{
    return m_double;
}

float JsonNumber::floatValue() const
{
    return static_cast<float>(m_double);
}

bool JsonNumber::boolValue() const
{
    if (m_kind == Kind::Integer || m_kind == Kind::Boolean)
        return m_integer != 0;
    // NaN compares unequal to zero and so reads as true.
    return m_double != 0.0;
}

QString JsonNumber::description() const
{
    switch (m_kind) {
    case Kind::Integer:
        return QString::number(m_integer);
    case Kind::Boolean:
        return m_integer ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::Double:
        // With 17 digits 0.1 would read 0.10000000000000001; 16 give 0.1.
        return QLocale::c().toString(m_double, 'g', 16);
    case Kind::Float:
        // A float 0.1 widened to double is about 0.10000000149, so digits past the seventh would
        // show the widening.
        return QLocale::c().toString(m_double, 'g', 7);
    }
    return {};
}
