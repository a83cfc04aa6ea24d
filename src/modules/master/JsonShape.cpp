/*
 * Turns a JSON value into a short text of its structure, giving field names and types without the
 * values. describe() opens a top-level object one level deep and leaves anything else to kind().
 */
#include "modules/master/JsonShape.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace JsonShape {

namespace {
QString kind(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().isEmpty() ? QStringLiteral("empty string") : QStringLiteral("string");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Array:
        // Only the length is told: an array of three gives "[3 items]".
        return QStringLiteral("[%1 items]").arg(value.toArray().size());
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Null:
        return QStringLiteral("null");
    // Reads as "nil", like an absent value in describe(), while a JSON null stays "null".
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nil");
}
} // namespace

QString describe(const std::optional<QJsonValue> &value)
{
    if (!value)
        return QStringLiteral("nil");
    if (!value->isObject())
        return kind(*value);
    // An object with a = 5 and b = "" becomes {"a": number, "b": empty string}; an empty one
    // becomes {}.
    QStringList entries;
    const QJsonObject object = value->toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        entries.append(QStringLiteral("\"%1\": %2").arg(it.key(), kind(it.value())));
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace JsonShape
