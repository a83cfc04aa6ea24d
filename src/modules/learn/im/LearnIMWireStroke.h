#pragma once
// Strokes on the wire: the element inside a stroke message's "objectdetail" text, the stroke as
// the board draws it (packed only here), and the stroke message itself.

#include "modules/learn/im/RawMessageType.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace LearnIMWire {

// ---- the stroke element, as it travels inside "objectdetail" ----
struct StrokeElement
{
    int64_t page = 1;        // required
    int64_t color = 0;       // required, packed
    QList<uint64_t> ptArray; // required, packed
    QString owner;
    int64_t size = 3;
    QJsonObject toJson() const;
    static std::optional<StrokeElement> fromJson(const QJsonObject &element);
    // The detail text: the pretty-printed {"element": ...}.
    QString toDetail() const;
    // Nothing when the detail is incomplete; `parsed` says whether it was JSON at all.
    static std::optional<StrokeElement> fromDetail(QStringView detail, bool *parsed = nullptr);
    bool operator==(const StrokeElement &other) const
    {
        // The points one by one: Qt's comparison of two empty lists hands memcmp a null pointer.
        return page == other.page && color == other.color && owner == other.owner && size == other.size
               && ptArray.size() == other.ptArray.size()
               && std::equal(ptArray.cbegin(), ptArray.cend(), other.ptArray.cbegin());
    }
};

// A stroke as the board draws it: positions as fractions of the page's width and height from its
// top-left corner, the colour, the pen width and the 1-based page. Packing happens only here.
struct Stroke
{
    int64_t page = 1;
    QColor color;
    double width = 3.0;
    QList<QPointF> points;
    QString owner;

    StrokeElement pack() const;
    static Stroke unpack(const StrokeElement &element);
    bool operator==(const Stroke &) const = default;
};

// A stroke message's envelope in the senders' shape whose detail is not: what reading its
// "data" needs besides. The detail is a span of the envelope's text, or, when it held escapes,
// kept unescaped here.
struct UnreadStroke
{
    QString classId;
    std::optional<int64_t> atPage;
    qsizetype detailStart = -1;
    qsizetype detailLength = 0;
    QString unescapedDetail;

    QStringView detail(QStringView envelopeText) const
    {
        return detailStart < 0 ? QStringView(unescapedDetail) : envelopeText.sliced(detailStart, detailLength);
    }
};

// ---- type 300: a drawn stroke ----
struct StrokeMessage
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_WHITEBOARD_LINE_SEND;
    QString classId;       // required
    int64_t atPage = 1;    // written, not read: the element's page is the one used
    StrokeElement element; // required
    QJsonObject toData() const;
    static std::optional<StrokeMessage> fromData(const QJsonObject &data, bool *detailParsed = nullptr);
    // A whole envelope of a stroke message as the senders write it, read straight from its text;
    // nothing for any other text, which the JSON reader then reads (strokes are most of the
    // traffic, and their JSON twice over).
    // With `unread`, an envelope in the senders' shape whose detail is not is kept there, so that
    // only the detail goes to the JSON reader (fromParts).
    static std::optional<StrokeMessage> fromEnvelopeText(const QString &text,
                                                         std::optional<UnreadStroke> *unread = nullptr);
    // What fromData reads once the class id, the page and the detail are out of "data".
    static std::optional<StrokeMessage> fromParts(QString classId, std::optional<int64_t> atPage, QStringView detail,
                                                  bool *detailParsed = nullptr);
    // The whole envelope's text as the indented JSON writer writes it, written directly; nothing
    // when a text field needs escapes (the writer itself then writes it).
    std::optional<QString> toEnvelopeText(const QString &sender, int64_t sequence) const;
    bool operator==(const StrokeMessage &) const = default;
};

} // namespace LearnIMWire
