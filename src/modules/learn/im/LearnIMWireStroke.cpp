#include "modules/learn/im/LearnIMWireStroke.h"

#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMWireRead.h"

#include <charconv>
#include <cmath>

namespace LearnIMWire {

namespace {
const QString kClassid = QStringLiteral("classid");
const QString kPage = QStringLiteral("page");
const QString kColor = QStringLiteral("color");
const QString kPtArray = QStringLiteral("ptArray");
const QString kObjectDetail = QStringLiteral("objectdetail");

void appendNumber(QString &text, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(QLatin1StringView(digits, end - digits));
}

// Text that the JSON writer copies as it is, without escapes.
bool isPlain(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7E || u == u'"' || u == u'\\' || u == u'/')
            return false;
    }
    return true;
}

// Reads strokes as the senders write them straight from the text: the detail (an object with one
// "element" object of integers, an owner and an array of integers) and the whole envelope of a
// stroke message. Anything else, including what would be a parse error, is left to the JSON
// reader.
class StrokeScanner {
public:
    explicit StrokeScanner(QStringView text) : s_(text) {}

    // A stroke message's envelope; false when the text is not one in the expected shape.
    bool readEnvelope(StrokeMessage *message)
    {
        if (!eat(u'{'))
            return false;
        unsigned seen = 0;
        do {
            const auto key = string();
            if (!key || !eat(u':'))
                return false;
            unsigned bit = 0;
            bool ok = false;
            int64_t number = 0;
            if (*key == u"data") {
                bit = 1;
                ok = readData(message);
            } else if (*key == u"type") {
                bit = 2;
                ok = integer(&number) && number == rawMessageTypeCode(StrokeMessage::kType);
            } else if (*key == u"sender") {
                bit = 4;
                ok = string().has_value();
            } else if (*key == u"sequence" || *key == u"src" || *key == u"version") {
                bit = *key == u"sequence" ? 8 : *key == u"src" ? 16 : 32;
                ok = integer(&number);
            }
            if (!ok || (seen & bit))
                return false;
            seen |= bit;
        } while (eat(u','));
        if ((seen & 3) != 3 || !eat(u'}'))
            return false;
        skipSpace();
        return i_ == s_.size();
    }

    std::optional<StrokeElement> read(bool *handled)
    {
        *handled = false;
        StrokeElement element;
        if (!eat(u'{') || string() != u"element" || !eat(u':') || !readElement(&element) || !eat(u'}'))
            return std::nullopt;
        skipSpace();
        if (i_ != s_.size())
            return std::nullopt;
        *handled = true;
        return element;
    }

private:
    bool readData(StrokeMessage *message)
    {
        if (!eat(u'{'))
            return false;
        unsigned seen = 0;
        std::optional<int64_t> atPage;
        do {
            const auto key = string();
            if (!key || !eat(u':'))
                return false;
            unsigned bit = 0;
            bool ok = false;
            if (*key == u"classid") {
                bit = 1;
                const auto classId = string();
                ok = classId.has_value();
                if (ok)
                    message->classId = classId->toString();
            } else if (*key == u"objecttype") {
                bit = 2;
                int64_t objectType = 0;
                ok = integer(&objectType) && objectType == 1;
            } else if (*key == u"objectdetail") {
                bit = 4;
                QString detail;
                bool handled = false;
                ok = escapedString(&detail);
                if (ok) {
                    auto element = StrokeScanner(detail).read(&handled);
                    ok = handled && element.has_value();
                    if (ok)
                        message->element = std::move(*element);
                }
            } else if (*key == u"atPage") {
                bit = 8;
                int64_t page = 0;
                ok = integer(&page);
                atPage = page;
            }
            if (!ok || (seen & bit))
                return false;
            seen |= bit;
        } while (eat(u','));
        message->atPage = atPage.value_or(message->element.page);
        return (seen & 7) == 7 && eat(u'}');
    }

    bool readElement(StrokeElement *element)
    {
        if (!eat(u'{'))
            return false;
        unsigned seen = 0;
        do {
            const auto key = string();
            if (!key || !eat(u':'))
                return false;
            unsigned bit = 0;
            bool ok = false;
            if (*key == u"color") {
                bit = 1;
                ok = integer(&element->color);
            } else if (*key == u"page") {
                bit = 2;
                ok = integer(&element->page);
            } else if (*key == u"ptArray") {
                bit = 4;
                ok = points(&element->ptArray);
            } else if (*key == u"owner") {
                bit = 8;
                const auto owner = string();
                ok = owner.has_value();
                if (ok)
                    element->owner = owner->toString();
            } else if (*key == u"size") {
                bit = 16;
                ok = integer(&element->size);
            } else if (*key == u"type" || *key == u"version") {
                bit = *key == u"type" ? 32 : 64;
                int64_t ignored = 0;
                ok = integer(&ignored);
            }
            // Unknown or repeated keys go to the JSON reader.
            if (!ok || (seen & bit))
                return false;
            seen |= bit;
        } while (eat(u','));
        return (seen & 7) == 7 && eat(u'}');
    }

    void skipSpace()
    {
        while (i_ < s_.size()) {
            const char16_t c = s_[i_].unicode();
            if (c != u' ' && c != u'\n' && c != u'\r' && c != u'\t')
                return;
            ++i_;
        }
    }
    bool eat(char16_t c)
    {
        skipSpace();
        if (i_ >= s_.size() || s_[i_].unicode() != c)
            return false;
        ++i_;
        return true;
    }
    // Characters a string may hold here as they are; surrogates are left to the reader, which
    // reads the text as UTF-8.
    static bool isLiteral(char16_t c) { return c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF); }

    // A string without escapes.
    std::optional<QStringView> string()
    {
        if (!eat(u'"'))
            return std::nullopt;
        const qsizetype start = i_;
        while (i_ < s_.size() && isLiteral(s_[i_].unicode()))
            ++i_;
        if (i_ >= s_.size() || s_[i_] != u'"')
            return std::nullopt;
        return s_.sliced(start, i_++ - start);
    }
    // A string with the escapes the writer uses; \u escapes are left to the reader.
    bool escapedString(QString *out)
    {
        if (!eat(u'"'))
            return false;
        out->reserve(s_.size() - i_);
        while (i_ < s_.size()) {
            const qsizetype run = i_;
            while (i_ < s_.size() && isLiteral(s_[i_].unicode()))
                ++i_;
            out->append(s_.sliced(run, i_ - run));
            if (i_ >= s_.size())
                return false;
            if (s_[i_] == u'"') {
                ++i_;
                return true;
            }
            if (s_[i_] != u'\\' || i_ + 1 >= s_.size())
                return false;
            switch (s_[i_ + 1].unicode()) {
            case u'n': out->append(u'\n'); break;
            case u'"': out->append(u'"'); break;
            case u'\\': out->append(u'\\'); break;
            case u'/': out->append(u'/'); break;
            case u't': out->append(u'\t'); break;
            case u'r': out->append(u'\r'); break;
            case u'b': out->append(u'\b'); break;
            case u'f': out->append(u'\f'); break;
            default: return false;
            }
            i_ += 2;
        }
        return false;
    }
    // A whole number of at most 18 digits, so that it is exact; fractions and exponents are not.
    bool integer(int64_t *value)
    {
        skipSpace();
        const bool negative = i_ < s_.size() && s_[i_] == u'-';
        if (negative)
            ++i_;
        const qsizetype start = i_;
        int64_t number = 0;
        while (i_ < s_.size() && s_[i_] >= u'0' && s_[i_] <= u'9' && i_ - start < 18)
            number = number * 10 + (s_[i_++].unicode() - u'0');
        const qsizetype length = i_ - start;
        if (length == 0 || (length > 1 && s_[start] == u'0'))
            return false;
        if (i_ < s_.size()) {
            const char16_t next = s_[i_].unicode();
            if ((next >= u'0' && next <= u'9') || next == u'.' || next == u'e' || next == u'E')
                return false;
        }
        *value = negative ? -number : number;
        return true;
    }
    bool points(QList<uint64_t> *list)
    {
        if (!eat(u'['))
            return false;
        list->reserve((s_.size() - i_) / 12);
        if (eat(u']'))
            return true;
        do {
            int64_t point = 0;
            if (!integer(&point) || point < 0 || point > 4294967295LL)
                return false;
            list->append(static_cast<uint64_t>(point));
        } while (eat(u','));
        return eat(u']');
    }

    QStringView s_;
    qsizetype i_ = 0;
};

// A font size as the integer the message carries; a size with no integer form is sent as the
// size receivers assume when none is given.
} // namespace

// ---- strokes ---------------------------------------------------------------------------------

QJsonObject StrokeElement::toJson() const
{
    return {{QStringLiteral("version"), 2}, {kColor, qint64(color)},        {kPage, qint64(page)},
            {QStringLiteral("type"), 1},                     {QStringLiteral("size"), qint64(size)},
            {QStringLiteral("owner"), owner}, {kPtArray, writePoints(ptArray)}};
}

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
    QString text;
    text.reserve(220 + ptArray.size() * 24);
    text.append(QLatin1StringView("{\n    \"element\": {\n        \"color\": "));
    appendNumber(text, color);
    text.append(QLatin1StringView(",\n        \"owner\": \""));
    text.append(owner);
    text.append(QLatin1StringView("\",\n        \"page\": "));
    appendNumber(text, page);
    text.append(QLatin1StringView(",\n        \"ptArray\": [\n"));
    for (qsizetype i = 0; i < ptArray.size(); ++i) {
        text.append(QLatin1StringView("            "));
        appendNumber(text, static_cast<qint64>(ptArray[i]));
        text.append(i + 1 < ptArray.size() ? QLatin1StringView(",\n") : QLatin1StringView("\n"));
    }
    text.append(QLatin1StringView("        ],\n        \"size\": "));
    appendNumber(text, size);
    text.append(QLatin1StringView(",\n        \"type\": 1,\n        \"version\": 2\n    }\n}\n"));
    return text;
}

std::optional<StrokeElement> StrokeElement::fromDetail(const QString &detail, bool *parsed)
{
    bool handled = false;
    auto quick = StrokeScanner(detail).read(&handled);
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
    if (detailParsed)
        *detailParsed = true;
    auto classId = readString(data, kClassid);
    const auto objectType = readInteger(data, QStringLiteral("objecttype"));
    const auto detail = readString(data, kObjectDetail);
    if (!classId || objectType != 1 || !detail)
        return std::nullopt;
    auto element = StrokeElement::fromDetail(*detail, detailParsed);
    if (!element)
        return std::nullopt;
    const int64_t atPage = readInteger(data, QStringLiteral("atPage")).value_or(element->page);
    return StrokeMessage{std::move(*classId), atPage, std::move(*element)};
}


std::optional<StrokeMessage> StrokeMessage::fromEnvelopeText(const QString &text)
{
    StrokeMessage message;
    if (!StrokeScanner(text).readEnvelope(&message))
        return std::nullopt;
    return message;
}

} // namespace LearnIMWire
