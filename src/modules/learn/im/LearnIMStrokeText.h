#pragma once
// Strokes written and read as text directly, byte for byte as the JSON writer writes them and
// as the JSON reader reads them: strokes are most of a lesson's traffic, and their JSON comes
// twice over (the detail inside the envelope). Whatever is not in the senders' own shape is left
// to the JSON writer and reader.

#include "modules/learn/im/LearnIMWireStroke.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>

namespace LearnIMWire::StrokeText {

// Text the JSON writer copies as it is, without escapes.
bool isPlain(const QString &text);
void appendNumber(std::string &text, qint64 value);
// The detail of an element whose owner is plain; `inString` writes it as it stands inside a
// JSON string (quotes and line breaks escaped).
void writeDetail(std::string &text, const StrokeElement &element, bool inString);
// The detail read straight from its text; `handled` false leaves the text to the JSON reader.
std::optional<StrokeElement> readDetail(QStringView text, bool *handled);
// A stroke message's whole envelope; false when the text is not in the senders' shape. With
// `unread`, an envelope in that shape whose detail is not is kept there (and false answered).
bool readEnvelope(QStringView text, StrokeMessage *message, std::optional<UnreadStroke> *unread = nullptr);

} // namespace LearnIMWire::StrokeText
