/*
 * Converts loosely typed JSON values into typed optionals. Reads by key find the member through
 * value(), which turns absent and null alike into none, and pass it to the overload for a single
 * value. The integer, floating-point and boolean reads share number() and differ only in the last
 * step on JsonNumber.
 */
#include "general/utils/Dictionary.h"

#include <QLocale>
#include <QVariant>

#include <cmath>

namespace {
// 2^63 is exact as a double, while the largest qint64, 2^63 - 1, would round up to it.
constexpr double kTwoPow63 = 9223372036854775808.0;

bool isWholeInInt64Range(double d)
{
    // The upper bound is exclusive because 2^63 is one past the largest qint64; -2^63 is itself
    // valid. Casting a double outside this range is undefined, so number() asks here before its
    // cast.
    return std::isfinite(d) && std::trunc(d) == d && d >= -kTwoPow63 && d < kTwoPow63;
}
} // namespace

std::optional<QJsonValue> Dictionary::value(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return std::nullopt;
    const QJsonValue v = it.value();
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return v;
}

std::optional<QString> Dictionary::string(const QJsonValue &value)
{
    // Texts leave before number() can parse them; otherwise 007 would come back as 7.
    if (value.isString())
        return value.toString();
    if (const auto n = number(value))
        return n->description();
    return std::nullopt;
}

std::optional<JsonNumber> Dictionary::number(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return JsonNumber::fromInteger(value.toBool() ? 1 : 0);
    case QJsonValue::Double: {
        // Qt keeps integers that fit 64 bits as integers; everything else is a double.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong)
            return JsonNumber::fromInteger(v.toLongLong());
        const double d = value.toDouble();
        // A whole value held as a double, such as 3.0, becomes the integer 3; 3.5 stays a double.
        if (isWholeInInt64Range(d))
            return JsonNumber::fromInteger(static_cast<qint64>(d));
        return JsonNumber::fromDouble(d);
    }
    case QJsonValue::String:
        return numberFromText(value.toString());
    default:
        return std::nullopt;
    }
}

std::optional<JsonNumber> Dictionary::numberFromText(const QString &text)
{
    // QLocale forgives surrounding white space; a service value with it is no number.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    QLocale c = QLocale::c();
    // Without this option 1,234 would be read as 1234.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    // Tried first because a double cannot hold every 64-bit integer: 9007199254740993 would lose
    // its last digit. Texts such as 12.7 or -3e2 fail here and stay doubles, even when whole.
    const qlonglong integer = c.toLongLong(text, &ok);
    if (ok)
        return JsonNumber::fromInteger(integer);
    const double d = c.toDouble(text, &ok);
    // Infinities and NaN are refused, so a result from text is finite.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return JsonNumber::fromDouble(d);
}

std::optional<QString> Dictionary::string(const QJsonObject &object, const QString &key)
{
    const auto v = value(object, key);
    return v ? string(*v) : std::nullopt;
}

std::optional<JsonNumber> Dictionary::number(const QJsonObject &object, const QString &key)
{
    const auto v = value(object, key);
    return v ? number(*v) : std::nullopt;
}

std::optional<qint64> Dictionary::intValue(const QJsonObject &object, const QString &key)
{
    const auto n = number(object, key);
    return n ? n->integerValue() : std::nullopt;
}

std::optional<double> Dictionary::doubleValue(const QJsonObject &object, const QString &key)
{
    const auto n = number(object, key);
    return n ? std::optional<double>(n->doubleValue()) : std::nullopt;
}

std::optional<float> Dictionary::floatValue(const QJsonObject &object, const QString &key)
{
    const auto n = number(object, key);
    return n ? std::optional<float>(n->floatValue()) : std::nullopt;
}

std::optional<bool> Dictionary::boolValue(const QJsonObject &object, const QString &key)
{
    // Texts are parsed as numbers here too: 0 sent as text is false, while the word true is no
    // number and gives none.
    const auto n = number(object, key);
    return n ? std::optional<bool>(n->boolValue()) : std::nullopt;
}
