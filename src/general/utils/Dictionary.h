#pragma once

#include "general/utils/JsonNumber.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Typed reads of one key of a JSON object that never fail: each gives the value converted to the
// asked type, or none when the key is absent, holds null, holds another kind (array, object) or
// holds a text that is not a number.
//
//   auto code = Dictionary::intValue(answer, "errorCode");
//   auto message = Dictionary::string(answer, "errorMsg").value_or(QString());
//
// Numbers sent as text ("12", "12.7", "-3e2") are read in the C locale whatever the user's
// locale is: a service answer does not change meaning with the desktop's language. Surrounding
// white space and group separators make a text no number.
class Dictionary
{
public:
    Dictionary() = delete;

    // The stored value; none for an absent key or null.
    static std::optional<QJsonValue> value(const QJsonObject &object, const QString &key);
    // A text as stored (leading zeros and all); a number or boolean as its description
    // (JsonNumber::description); none for anything else.
    static std::optional<QString> string(const QJsonObject &object, const QString &key);
    // Whole JSON numbers and booleans become integers, numbers with a fraction doubles, numeric
    // texts their parsed value. A whole number beyond the 64-bit range stays a double.
    static std::optional<JsonNumber> number(const QJsonObject &object, const QString &key);
    // The integer part (cut toward zero); none also when the number has no 64-bit integer form.
    static std::optional<qint64> intValue(const QJsonObject &object, const QString &key);
    static std::optional<double> doubleValue(const QJsonObject &object, const QString &key);
    static std::optional<float> floatValue(const QJsonObject &object, const QString &key);
    // Zero is false, any other number true.
    static std::optional<bool> boolValue(const QJsonObject &object, const QString &key);

    // The same conversions for a value already looked up (an element of an array, say).
    static std::optional<QString> string(const QJsonValue &value);
    static std::optional<JsonNumber> number(const QJsonValue &value);

    // A number written as text, in the C locale; none unless the whole text is one finite number.
    static std::optional<JsonNumber> numberFromText(const QString &text);
};
