#pragma once
// Reading values of the service's JSON answers and writing form parameters. A number comes from
// a JSON number, a boolean or a text that reads as a number; an integer outside its type's range
// (or not finite) reads as absent rather than being converted.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace httpjson {

std::optional<double> number(const QJsonObject &object, const QString &key);
std::optional<qint64> int64(const QJsonObject &object, const QString &key);
std::optional<int> int32(const QJsonObject &object, const QString &key);
// A text, or a number written in decimal (an integral number without fraction).
std::optional<QString> string(const QJsonObject &object, const QString &key);

// Parses a body holding any one JSON value (object, array, text, number, true/false, null).
std::optional<QJsonValue> parseAny(const QByteArray &body);

// "k=v&k2=v2", each key and value percent-encoded so that "+", "&", "=", quotes and non-ASCII
// text come back unchanged after form decoding.
QByteArray formEncode(const QVariantMap &parameters);
// A parameter value as the text that is sent: numbers in plain decimal.
QString formValue(const QVariant &value);

} // namespace httpjson
