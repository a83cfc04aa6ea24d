/*
 * Reads values out of JSON answers and writes parameters as form text, keeping no state between
 * calls. The readers hand the lookup to Dictionary and pass absence on as nullopt, while
 * formEncode() relies on formValue() for the text of each value.
 */
#include "general/http/HttpJson.h"

#include "general/utils/Dictionary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include <cmath>
#include <limits>

namespace httpjson {

std::optional<double> number(const QJsonObject &object, const QString &key)
{
    return Dictionary::doubleValue(object, key);
}

std::optional<qint64> int64(const QJsonObject &object, const QString &key)
{
    return Dictionary::intValue(object, key);
}

std::optional<int> int32(const QJsonObject &object, const QString &key)
{
    const std::optional<qint64> value = Dictionary::intValue(object, key);
    // Tested before the cast, because narrowing 4294967297 would yield 1 instead of absent.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<QString> string(const QJsonObject &object, const QString &key)
{
    return Dictionary::string(object, key);
}

std::optional<QJsonValue> parseAny(const QByteArray &body)
{
    // Wrapping the body in an array lets the parser accept any single top-level value.
    QByteArray wrapped;
    wrapped.reserve(body.size() + 2);
    wrapped.append('[').append(body).append(']');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    // The size test refuses an empty body, which wraps to "[]", and a body such as "1,2", which
    // would read as two elements.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QString formValue(const QVariant &value)
{
    switch (value.typeId()) {
    // QVariant's own text for a boolean would be "true" or "false".
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Whole numbers below 2^53 fit qint64 exactly, so 5.0 becomes "5". Others keep 17
        // significant digits, enough to restore the same double.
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
    // The map iterates in key order, so equal parameters give equal text; "a b" with "1&2" becomes
    // "a%20b=1%262".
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
