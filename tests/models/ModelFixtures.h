#pragma once
// The recorded service answers under tests/models/fixtures/ and small JSON builders.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace modelfixtures {

// The whole answer file, parsed; fails the calling test when it cannot be read.
QJsonObject answer(const QString &fileName);

// The envelope's "data" of an answer file.
QJsonValue data(const QString &fileName);

// A JSON object from compact text (single quotes stand for double quotes, to keep tables short).
QJsonObject object(const char *json);

// A JSON value from compact text, same quoting rule; the text may be any JSON value.
QJsonValue value(const char *json);

} // namespace modelfixtures
