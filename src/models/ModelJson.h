#pragma once
// Readers the record parsers share on top of the Dictionary accessors: nested objects, lists of
// objects taken all or nothing, and the one-byte kind codes.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace ModelJson {

// The object held by `value`; none for anything else (absent, null, a list, a text...).
std::optional<QJsonObject> object(const QJsonValue &value);

// The value under `key` when it is an object.
std::optional<QJsonObject> object(const QJsonObject &json, const QString &key);

// The elements of a list every element of which is an object, in order; none when the value is
// no list or holds one element of another kind. An empty list is a present, empty list.
std::optional<QList<QJsonObject>> objectList(const QJsonValue &value);

// A one-byte code ("source", "sdk_type"): the number under `key` with its fraction cut off.
// A number that does not fit in 0...255 is no code, never a wrapped-around one.
std::optional<quint8> byteCode(const QJsonObject &json, const QString &key);

// Builds one record per element of an all-or-nothing list of objects.
template <typename Record> std::optional<QList<Record>> records(const QJsonValue &value)
{
    const auto objects = objectList(value);
    if (!objects)
        return std::nullopt;
    QList<Record> result;
    result.reserve(objects->size());
    for (const QJsonObject &element : *objects)
        result.append(Record(element));
    return result;
}

} // namespace ModelJson
