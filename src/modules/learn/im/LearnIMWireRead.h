#pragma once
// Strict reading of the signalling messages' JSON: a key holding another JSON kind counts as
// absent. And the one text form every message is written in.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace LearnIMWire {

std::optional<int64_t> readInteger(const QJsonObject &object, const QString &key);
std::optional<double> readNumber(const QJsonObject &object, const QString &key);
std::optional<QString> readString(const QJsonObject &object, const QString &key);
std::optional<QJsonObject> readObject(const QJsonObject &object, const QString &key);
// Packed points: every element a number within 32 bits, else the list is malformed.
std::optional<QList<uint64_t>> readPoints(const QJsonObject &object, const QString &key);
QJsonArray writePoints(const QList<uint64_t> &points);

// The pretty-printed JSON text of an object, as every message is written.
QString toText(const QJsonObject &object);
// The object of a JSON text; nothing for invalid JSON (`parsed` false) or a top level that is not
// an object (`parsed` true).
std::optional<QJsonObject> objectFromText(QStringView text, bool *parsed = nullptr, QString *error = nullptr);

} // namespace LearnIMWire
