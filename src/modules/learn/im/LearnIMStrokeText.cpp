/*
 * Writes and reads strokes as JSON text without building a JSON document. Writing appends a fixed,
 * indented layout with its keys in alphabetical order. Reading walks the envelope, then its data
 * object, then the detail, which is itself JSON held in a string and gets a scanner of its own.
 * Any departure from the expected shape makes the whole read answer false, so the caller can use
 * the JSON reader; the output objects may be partly filled by then and must not be used.
 */
#include "modules/learn/im/LearnIMStrokeText.h"

#include "modules/learn/im/LearnIMTextScanner.h"

#include <charconv>

namespace LearnIMWire::StrokeText {

void appendNumber(std::string &text, qint64 value)
{
    // The longest qint64, with its minus sign, takes 20 characters, so the conversion can't run
    // out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

// Accepts printable ASCII except the quote, the backslash and the slash. An empty text is plain.
// writeDetail relies on this to copy the owner byte for byte.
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
namespace {
class StrokeScanner : public TextScanner
{
public:
    using TextScanner::TextScanner;

    // A stroke message's envelope; false when the text is not one in the expected shape. With
    // `unread`, an envelope in the shape whose detail is not is kept there for the JSON reader.
    bool readEnvelope(StrokeMessage *message, std::optional<UnreadStroke> *unread)
    {
        UnreadStroke left;
        bool detailLeft = false;
        std::optional<int64_t> atPage;
        // The place for an unread detail is passed down only if the caller gave one, so detailLeft
        // can become true only when `unread` may be written.
        const bool read = envelope(rawMessageTypeCode(StrokeMessage::kType),
                                   [&] { return readData(message, &atPage, unread ? &left : nullptr, &detailLeft); });
        if (!read)
            return false;
        if (detailLeft) {
            // Copied after the whole envelope was read, since the class id and page may come
            // before or after the detail.
            left.classId = message->classId;
            left.atPage = atPage;
            *unread = std::move(left);
            // Answers false although the envelope matched; the caller tells this from a plain
            // mismatch by the value now in `unread`.
            return false;
        }
        // A message without its own page takes the element's: with no "atPage" and an element page
        // of 7, atPage is 7.
        message->atPage = atPage.value_or(message->element.page);
        return true;
    }

    std::optional<StrokeElement> read(bool *handled)
    {
        *handled = false;
        StrokeElement element;
        // "element" must be the only key, since the closing brace has to follow its value at once.
        if (!eat(u'{') || string() != u"element" || !eat(u':') || !readElement(&element) || !eat(u'}'))
            return std::nullopt;
        // White space may follow, and must be allowed: writeDetail ends its text with a line
        // break.
        if (!atEnd())
            return std::nullopt;
        *handled = true;
        return element;
    }

private:
    bool readData(StrokeMessage *message, std::optional<int64_t> *atPage, UnreadStroke *left, bool *detailLeft)
    {
        // Bits: class id 1, object type 2, detail 4, page 8. The scanner refuses a bit it has
        // already seen, which is how a repeated key fails.
        unsigned seen = 0;
        const bool read = object(&seen, [&](QStringView key) -> unsigned {
            if (key == u"classid") {
                const auto classId = string();
                if (!classId)
                    return 0;
                message->classId = classId->toString();
                return 1;
            }
            if (key == u"objecttype") {
                int64_t objectType = 0;
                // Another object type answers 0, which ends the scan and leaves the message to the
                // JSON reader.
                return integer(&objectType) && objectType == 1 ? 2 : 0;
            }
            if (key == u"objectdetail")
                return readDetail(message, left, detailLeft) ? 4 : 0;
            if (key == u"atPage") {
                int64_t page = 0;
                if (!integer(&page))
                    return 0;
                *atPage = page;
                return 8;
            }
            return 0;
        });
        // The first three keys are required, the page is optional: 7 and 15 pass, while 11, with
        // the detail missing, does not.
        return read && (seen & 7) == 7;
    }

    bool readDetail(StrokeMessage *message, UnreadStroke *left, bool *detailLeft)
    {
        qsizetype start = -1;
        qsizetype length = 0;
        QString unescaped;
        if (!stringSpan(&start, &length, &unescaped))
            return false;
        bool handled = false;
        // A start of -1 means the string held escapes and its text is in `unescaped`; otherwise
        // the detail is viewed in place.
        const QStringView detail = start < 0 ? QStringView(unescaped) : m_s.sliced(start, length);
        auto element = StrokeScanner(detail).read(&handled);
        if (handled) {
            message->element = std::move(*element);
            return true;
        }
        if (!left)
            return false;
        // Kept as a span of the text, so that a megabyte is not copied.
        left->detailStart = start;
        // Start and length count from the beginning of the envelope text, so they are of use only
        // together with that same text.
        left->detailLength = length;
        // Moved only now, because `detail` may have been a view into this string.
        left->unescapedDetail = std::move(unescaped);
        *detailLeft = true;
        // Counts as read, so that the rest of the envelope is still checked.
        return true;
    }

    bool readElement(StrokeElement *element)
    {
        // Color, page and points hold the low three bits and are required. Owner, size, type and
        // version are optional; if one is absent, the element keeps its default.
        unsigned seen = 0;
        // Unknown or repeated keys go to the JSON reader.
        const bool read = object(&seen, [&](QStringView key) -> unsigned {
            int64_t ignored = 0;
            if (key == u"color")
                return integer(&element->color) ? 1 : 0;
            if (key == u"page")
                return integer(&element->page) ? 2 : 0;
            if (key == u"ptArray")
                return points(&element->ptArray) ? 4 : 0;
            if (key == u"owner") {
                const auto owner = string();
                if (!owner)
                    return 0;
                element->owner = owner->toString();
                return 8;
            }
            if (key == u"size")
                return integer(&element->size) ? 16 : 0;
            // These must be whole numbers, but their values are not kept or compared.
            if (key == u"type" || key == u"version")
                return !integer(&ignored) ? 0 : key == u"type" ? 32 : 64;
            return 0;
        });
        return read && (seen & 7) == 7;
    }

    bool points(QList<uint64_t> *list)
    {
        if (!eat(u'['))
            return false;
        // An estimate from the text left: 1200 characters reserve 100 points. Written on indented
        // lines a point takes more than 12 characters, so the list rarely has to grow.
        list->reserve((m_s.size() - m_i) / 12);
        // An empty array has to be caught here, as the loop below needs at least one number.
        if (eat(u']'))
            return true;
        do {
            int64_t point = 0;
            // A point must fit in 32 unsigned bits; one outside that range sends the whole stroke
            // to the JSON reader.
            if (!integer(&point) || point < 0 || point > 4294967295LL)
                return false;
            list->append(static_cast<uint64_t>(point));
        } while (eat(u','));
        return eat(u']');
    }
};
} // namespace

void writeDetail(std::string &text, const StrokeElement &element, bool inString)
{
    // Inside a JSON string, line breaks and quotes become two characters each. Nothing else in the
    // layout needs escaping, given a plain owner.
    const char *const br = inString ? "\\n" : "\n";
    const char *const quote = inString ? "\\\"" : "\"";
    auto key = [&](const char *indent, const char *name) {
        text.append(indent);
        text.append(quote);
        text.append(name);
        text.append(quote);
        text.append(": ");
    };
    text.append("{");
    text.append(br);
    key("    ", "element");
    text.append("{");
    text.append(br);
    key("        ", "color");
    appendNumber(text, element.color);
    text.append(",");
    text.append(br);
    key("        ", "owner");
    text.append(quote);
    // Added as a C string, which would end at a zero character; a plain owner holds none and loses
    // nothing in Latin-1.
    text.append(element.owner.toLatin1().constData());
    text.append(quote);
    text.append(",");
    text.append(br);
    key("        ", "page");
    appendNumber(text, element.page);
    text.append(",");
    text.append(br);
    key("        ", "ptArray");
    text.append("[");
    text.append(br);
    for (qsizetype i = 0; i < element.ptArray.size(); ++i) {
        text.append("            ");
        appendNumber(text, static_cast<qint64>(element.ptArray[i]));
        // No comma after the last point: 1 and 2 give the lines "1," and "2". With no points the
        // closing bracket follows on the next line.
        if (i + 1 < element.ptArray.size())
            text.append(",");
        text.append(br);
    }
    text.append("        ],");
    text.append(br);
    key("        ", "size");
    appendNumber(text, element.size);
    text.append(",");
    text.append(br);
    key("        ", "type");
    text.append("1,");
    text.append(br);
    key("        ", "version");
    text.append("2");
    text.append(br);
    text.append("    }");
    text.append(br);
    text.append("}");
    text.append(br);
}

std::optional<StrokeElement> readDetail(QStringView text, bool *handled)
{
    return StrokeScanner(text).read(handled);
}

bool readEnvelope(QStringView text, StrokeMessage *message, std::optional<UnreadStroke> *unread)
{
    return StrokeScanner(text).readEnvelope(message, unread);
}

} // namespace LearnIMWire::StrokeText
