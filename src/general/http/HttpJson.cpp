#include "general/http/HttpJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include <cmath>
#include <limits>

namespace httpjson {

namespace {

std::optional<double> numberOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QJsonValue::String: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

template <class T>
std::optional<T> integral(const QJsonValue &value)
{
    // Integers beyond 2^53 are stored as doubles by QJsonValue; a JSON integer that fits
    // exactly is read through toInteger() so it loses nothing.
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        const double t = std::trunc(d);
        // Bounds as doubles: [min, max + 1) holds exactly the values that fit.
        const double lo = static_cast<double>(std::numeric_limits<T>::min());
        const double hi = -lo; // 2^(bits-1)
        if (t < lo || t >= hi)
            return std::nullopt;
        const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
        if (exact != std::numeric_limits<qint64>::min() && static_cast<double>(exact) == t)
            return static_cast<T>(exact);
        return static_cast<T>(t);
    }
    const std::optional<double> d = numberOf(value);
    if (!d || !std::isfinite(*d))
        return std::nullopt;
    if (value.isString()) {
        // A text integer is read exactly when it is one.
        bool ok = false;
        const qlonglong exact = value.toString().trimmed().toLongLong(&ok);
        if (ok) {
            if (exact < std::numeric_limits<T>::min() || exact > std::numeric_limits<T>::max())
                return std::nullopt;
            return static_cast<T>(exact);
        }
    }
    const double t = std::trunc(*d);
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    if (t < lo || t >= -lo)
        return std::nullopt;
    return static_cast<T>(t);
}

} // namespace

std::optional<double> number(const QJsonObject &object, const QString &key)
{
    return numberOf(object.value(key));
}

std::optional<qint64> int64(const QJsonObject &object, const QString &key)
{
    return integral<qint64>(object.value(key));
}

std::optional<int> int32(const QJsonObject &object, const QString &key)
{
    return integral<int>(object.value(key));
}

std::optional<QString> string(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        if (std::trunc(d) == d && std::fabs(d) < 9.007199254740992e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    return std::nullopt;
}

std::optional<QJsonValue> parseAny(const QByteArray &body)
{
    // Wrapping the body in an array lets the parser accept any single top-level value.
    QByteArray wrapped;
    wrapped.reserve(body.size() + 2);
    wrapped.append('[').append(body).append(']');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QString formValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 9.007199254740992e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    default:
        return value.toString();
    }
}

QByteArray formEncode(const QVariantMap &parameters)
{
    QByteArray out;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (!out.isEmpty())
            out.append('&');
        out.append(QUrl::toPercentEncoding(it.key()));
        out.append('=');
        out.append(QUrl::toPercentEncoding(formValue(it.value())));
    }
    return out;
}

} // namespace httpjson
