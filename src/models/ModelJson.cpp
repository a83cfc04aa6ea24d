/*
 * Tests the kind of a JSON value before converting it, because Qt's toObject and toArray answer an
 * empty container for a value of another kind, which would pass for real but empty data.
 */
#include "models/ModelJson.h"

#include "general/utils/Dictionary.h"

#include <QJsonArray>

namespace ModelJson {

std::optional<QJsonObject> object(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QJsonObject> object(const QJsonObject &json, const QString &key)
{
    return object(json.value(key));
}

std::optional<QList<QJsonObject>> objectList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<QJsonObject> result;
    result.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One stray element discards what was gathered so far: [{}, 1] gives none, not a list of
        // one.
        if (!element.isObject())
            return std::nullopt;
        result.append(element.toObject());
    }
    return result;
}

std::optional<quint8> byteCode(const QJsonObject &json, const QString &key)
{
    const auto number = Dictionary::number(json, key);
    if (!number)
        return std::nullopt;
    const auto integer = number->integerValue();
    // The range is tested before the cast, which would turn 256 into 0.
    if (!integer || *integer < 0 || *integer > 255)
        return std::nullopt;
    return static_cast<quint8>(*integer);
}

} // namespace ModelJson
