#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A number read out of a JSON answer, remembering the kind it was made from, so that its text
// form matches what the service sent (12 stays "12", 2.75 stays "2.75", true reads "1").
class JsonNumber
{
public:
    enum class Kind { Integer, Double, Float, Boolean };

    static JsonNumber fromInteger(qint64 value);
    static JsonNumber fromDouble(double value);
    static JsonNumber fromFloat(float value);
    static JsonNumber fromBoolean(bool value);

    Kind kind() const { return m_kind; }

    // The value as a signed 64-bit integer, cut toward zero. A floating value that is not finite
    // or lies outside the 64-bit range has no integer form: the result is none, never the
    // undefined result of a plain conversion.
    std::optional<qint64> integerValue() const;
    double doubleValue() const;
    float floatValue() const;
    // Zero is false, anything else (fractions included) true.
    bool boolValue() const;

    // Integers as decimal digits, booleans as 1 or 0, floating values in the shortest general
    // form with at most 16 significant digits (7 for single precision): 1.0 reads "1".
    // Always in the C locale.
    QString description() const;

    bool operator==(const JsonNumber &other) const = default;

private:
    JsonNumber() = default;

    Kind m_kind = Kind::Integer;
    qint64 m_integer = 0;
    double m_double = 0.0;
};
