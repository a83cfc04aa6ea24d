/*
 * Converts strokes between three forms: the board's Stroke, the packed StrokeElement, and the
 * StrokeMessage that carries the element as JSON text inside JSON. Outgoing strokes go through
 * pack, then toData or the direct toEnvelopeText; incoming ones through fromEnvelopeText or
 * fromData, then unpack. Both directions have a quick text path from StrokeText and a slower one
 * through Qt's JSON classes, and the two must agree on keys, order and layout. fromData and
 * fromParts share the same ending, so the detail is interpreted in one place.
 */
#include "modules/learn/im/LearnIMWireStroke.h"

#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMStrokeText.h"
#include "modules/learn/im/LearnIMWireRead.h"

#include <cmath>
#include <string>

namespace LearnIMWire {

namespace {
// Keys used by both the writing and the reading functions, kept once so that the two sides cannot
// drift apart.
const QString kClassid = QStringLiteral("classid");
const QString kPage = QStringLiteral("page");
const QString kColor = QStringLiteral("color");
const QString kPtArray = QStringLiteral("ptArray");
const QString kObjectDetail = QStringLiteral("objectdetail");
} // namespace

using StrokeText::appendNumber;
using StrokeText::isPlain;
using StrokeText::writeDetail;

// ---- strokes ---------------------------------------------------------------------------------

QJsonObject StrokeElement::toJson() const
{
    // The qint64 casts pick one QJsonValue constructor; where int64_t is a `long`, passing it
    // directly would be ambiguous.
    return {{QStringLiteral("version"), 2},
            {kColor, qint64(color)},
            {kPage, qint64(page)},
            {QStringLiteral("type"), 1},
            {QStringLiteral("size"), qint64(size)},
            {QStringLiteral("owner"), owner},
            {kPtArray, writePoints(ptArray)}};
}

// Page, colour and points must be present and well formed. Owner and size fall back to an empty
// string and 3, also when their value has the wrong JSON kind. The version and type that toJson
// writes are not checked.
std::optional<StrokeElement> StrokeElement::fromJson(const QJsonObject &element)
{
    const auto page = readInteger(element, kPage);
    const auto color = readInteger(element, kColor);
    auto ptArray = readPoints(element, kPtArray);
    if (!page || !color || !ptArray)
        return std::nullopt;
    return StrokeElement{*page, *color, std::move(*ptArray),
                         readString(element, QStringLiteral("owner")).value_or(QString()),
                         readInteger(element, QStringLiteral("size")).value_or(3)};
}

QString StrokeElement::toDetail() const
{
    // Strokes are most of a lesson's traffic: their detail is written directly, as the indented
    // JSON writer writes it. An owner that needs escapes goes through the writer itself.
    if (!isPlain(owner))
        return toText(QJsonObject{{QStringLiteral("element"), toJson()}});
    // All ASCII here: built as bytes, turned into text once.
    std::string text;
    // Room for one point per line: 12 spaces of indent, up to 10 digits, a comma and a newline
    // make 24 bytes. This is only a size hint; the string grows if it needs more.
    text.reserve(220 + size_t(ptArray.size()) * 24);
    writeDetail(text, *this, false);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::optional<StrokeElement> StrokeElement::fromDetail(QStringView detail, bool *parsed)
{
    bool handled = false;
    auto quick = StrokeText::readDetail(detail, &handled);
    // Once the quick reader reports the text as handled, its answer is final even when it is
    // empty. Only unhandled text is parsed as JSON, and then objectFromText sets `parsed`.
    if (handled) {
        if (parsed)
            *parsed = true;
        return quick;
    }
    const auto document = objectFromText(detail, parsed);
    if (!document)
        return std::nullopt;
    const auto element = readObject(*document, QStringLiteral("element"));
    if (!element)
        return std::nullopt;
    return fromJson(*element);
}

StrokeElement Stroke::pack() const
{
    StrokeElement element;
    element.page = page;
    element.color = LearnIMEncoding::packColor(color);
    element.ptArray.reserve(points.size());
    for (const QPointF &point : points)
        element.ptArray.append(LearnIMEncoding::packPoint(point.x(), point.y()));
    element.owner = owner;
    // The wire holds whole widths, with halves rounded away from zero: 2.5 is sent as 3 and
    // unpacks as 3.0. A packed and unpacked stroke may therefore differ from the one drawn.
    element.size = static_cast<int64_t>(std::lround(width));
    return element;
}

Stroke Stroke::unpack(const StrokeElement &element)
{
    Stroke stroke;
    stroke.page = element.page;
    stroke.color = LearnIMEncoding::unpackColor(static_cast<uint64_t>(element.color));
    stroke.width = static_cast<double>(element.size);
    stroke.points.reserve(element.ptArray.size());
    for (uint64_t point : element.ptArray)
        stroke.points.append(LearnIMEncoding::unpackPoint(point));
    stroke.owner = element.owner;
    return stroke;
}

QJsonObject StrokeMessage::toData() const
{
    return {{kClassid, classId},
            {QStringLiteral("atPage"), qint64(atPage)},
            {QStringLiteral("objecttype"), 1},
            {kObjectDetail, element.toDetail()}};
}

std::optional<StrokeMessage> StrokeMessage::fromData(const QJsonObject &data, bool *detailParsed)
{
    // Set before any early return, so false means only that the detail text itself was not JSON. A
    // missing class id or a wrong object type leaves it true.
    if (detailParsed)
        *detailParsed = true;
    auto classId = readString(data, kClassid);
    const auto objectType = readInteger(data, QStringLiteral("objecttype"));
    const auto detail = readString(data, kObjectDetail);
    // An empty optional also compares unequal to 1, so a missing objecttype is refused along with
    // a different one.
    if (!classId || objectType != 1 || !detail)
        return std::nullopt;
    return fromParts(std::move(*classId), readInteger(data, QStringLiteral("atPage")), *detail, detailParsed);
}

std::optional<StrokeMessage> StrokeMessage::fromParts(QString classId, std::optional<int64_t> atPage,
                                                      QStringView detail, bool *detailParsed)
{
    auto element = StrokeElement::fromDetail(detail, detailParsed);
    if (!element)
        return std::nullopt;
    // Without an atPage the message takes the page of its element: an element on page 4 gives
    // atPage 4.
    const int64_t page = atPage.value_or(element->page);
    return StrokeMessage{std::move(classId), page, std::move(*element)};
}

std::optional<QString> StrokeMessage::toEnvelopeText(const QString &sender, int64_t sequence) const
{
    // These three strings are copied between quotes without escaping, the owner as part of the
    // detail, so each must be plain.
    if (!isPlain(classId) || !isPlain(sender) || !isPlain(element.owner))
        return std::nullopt;
    std::string text;
    text.reserve(400 + size_t(element.ptArray.size()) * 26);
    // QJsonObject keeps its keys sorted, so the literal pieces follow that order at both levels; a
    // new key has to go in its sorted place for the text to match the JSON writer's.
    text.append("{\n    \"data\": {\n        \"atPage\": ");
    appendNumber(text, atPage);
    text.append(",\n        \"classid\": \"");
    text.append(classId.toLatin1().constData());
    text.append("\",\n        \"objectdetail\": \"");
    // Here the detail lands inside a quoted JSON string, where its own quotes and line breaks need
    // escapes, hence true where toDetail passes false.
    writeDetail(text, element, true);
    text.append("\",\n        \"objecttype\": 1\n    },\n    \"sender\": \"");
    text.append(sender.toLatin1().constData());
    text.append("\",\n    \"sequence\": ");
    appendNumber(text, sequence);
    text.append(",\n    \"src\": 6,\n    \"type\": 300,\n    \"version\": 2\n}\n");
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::optional<StrokeMessage> StrokeMessage::fromEnvelopeText(const QString &text, std::optional<UnreadStroke> *unread)
{
    StrokeMessage message;
    if (!StrokeText::readEnvelope(text, &message, unread))
        return std::nullopt;
    return message;
}

} // namespace LearnIMWire
