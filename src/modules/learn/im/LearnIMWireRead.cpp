/*
 * Turns JSON text into an object and pulls typed values out of it by key, with the reverse
 * direction in toText and writePoints. A missing key yields an undefined value, which fails the
 * same kind test as a value of the wrong kind, so both come back as an empty optional. The caller
 * then decides whether to reject the message or fall back to a default. No state is kept between
 * calls.
 */
#include "modules/learn/im/LearnIMWireRead.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace LearnIMWire {

std::optional<int64_t> readInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // Whole numbers that fit are read exactly; others lose their fraction.
    if (const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
        exact != std::numeric_limits<qint64>::min())
        return exact;
    const double number = value.toDouble();
    // The cast below is undefined outside the int64_t range, so the limit sits a little under 2^63
    // (about 9.223e18). The smallest qint64 doubles as the "not exact" marker above and also ends
    // here as absent. A fraction is cut toward zero: 2.7 gives 2 and -2.7 gives -2.
    if (!std::isfinite(number) || number >= 9.2e18 || number <= -9.2e18)
        return std::nullopt;
    return static_cast<int64_t>(std::trunc(number));
}

std::optional<double> readNumber(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<QString> readString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QJsonObject> readObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QList<uint64_t>> readPoints(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<uint64_t> list;
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isDouble())
            return std::nullopt;
        // The fraction goes before the range test, so 4294967295.5 still passes as 4294967295 and
        // -0.5 becomes 0. One element out of range discards the whole list, while an empty array
        // is a valid empty list.
        const double number = std::trunc(element.toDouble());
        if (!(number >= 0.0 && number <= 4294967295.0))
            return std::nullopt;
        list.append(static_cast<uint64_t>(number));
    }
    return list;
}

QJsonArray writePoints(const QList<uint64_t> &points)
{
    QJsonArray array;
    for (uint64_t point : points)
        array.append(static_cast<qint64>(point));
    return array;
}

QString toText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

namespace {

// The reader takes only an object or an array, after an optional byte order mark and white
// space: any other first character is its "illegal value", found here without converting a
// text that may be a megabyte.
bool mayBeDocument(QStringView text)
{
    qsizetype i = !text.isEmpty() && text.front() == QChar(0xFEFF) ? 1 : 0;
    while (i < text.size()) {
        const char16_t c = text.at(i).unicode();
        if (c == u'{' || c == u'[')
            return true;
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
        ++i;
    }
    return false;
}

} // namespace

std::optional<QJsonObject> objectFromText(QStringView text, bool *parsed, QString *error)
{
    QJsonParseError parseError;
    QJsonDocument document;
    if (mayBeDocument(text))
        document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    else
        parseError.error = QJsonParseError::IllegalValue;
    // A default-built parse error means NoError, so the flag is also right after a successful
    // parse. `error` is written only when parsing fails; for a top-level array it keeps the
    // caller's value.
    const bool ok = parseError.error == QJsonParseError::NoError;
    if (parsed)
        *parsed = ok;
    if (!ok) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}
} // namespace LearnIMWire
