#include "modules/learn/im/LearnIMStrokeText.h"

#include <charconv>

namespace LearnIMWire::StrokeText {

void appendNumber(std::string &text, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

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
class StrokeScanner
{
public:
    explicit StrokeScanner(QStringView text) : m_s(text) {}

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
        return m_i == m_s.size();
    }

    std::optional<StrokeElement> read(bool *handled)
    {
        *handled = false;
        StrokeElement element;
        if (!eat(u'{') || string() != u"element" || !eat(u':') || !readElement(&element) || !eat(u'}'))
            return std::nullopt;
        skipSpace();
        if (m_i != m_s.size())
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
        while (m_i < m_s.size()) {
            const char16_t c = m_s[m_i].unicode();
            if (c != u' ' && c != u'\n' && c != u'\r' && c != u'\t')
                return;
            ++m_i;
        }
    }
    bool eat(char16_t c)
    {
        skipSpace();
        if (m_i >= m_s.size() || m_s[m_i].unicode() != c)
            return false;
        ++m_i;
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
        const qsizetype start = m_i;
        while (m_i < m_s.size() && isLiteral(m_s[m_i].unicode()))
            ++m_i;
        if (m_i >= m_s.size() || m_s[m_i] != u'"')
            return std::nullopt;
        return m_s.sliced(start, m_i++ - start);
    }
    // A string with the escapes the writer uses; \u escapes are left to the reader.
    bool escapedString(QString *out)
    {
        if (!eat(u'"'))
            return false;
        // Unescaping only shortens: write into a buffer of the rest's size, then cut it.
        QString text(m_s.size() - m_i, Qt::Uninitialized);
        char16_t *begin = reinterpret_cast<char16_t *>(text.data());
        char16_t *to = begin;
        const char16_t *from = m_s.utf16() + m_i;
        const char16_t *const end = m_s.utf16() + m_s.size();
        while (from < end) {
            const char16_t c = *from;
            if (isLiteral(c)) {
                *to++ = c;
                ++from;
                continue;
            }
            if (c == u'"') {
                m_i = from + 1 - m_s.utf16();
                text.truncate(to - begin);
                *out = std::move(text);
                return true;
            }
            if (c != u'\\' || from + 1 >= end)
                return false;
            switch (from[1]) {
            case u'n':
                *to++ = u'\n';
                break;
            case u'"':
                *to++ = u'"';
                break;
            case u'\\':
                *to++ = u'\\';
                break;
            case u'/':
                *to++ = u'/';
                break;
            case u't':
                *to++ = u'\t';
                break;
            case u'r':
                *to++ = u'\r';
                break;
            case u'b':
                *to++ = u'\b';
                break;
            case u'f':
                *to++ = u'\f';
                break;
            default:
                return false;
            }
            from += 2;
        }
        return false;
    }
    // A whole number of at most 18 digits, so that it is exact; fractions and exponents are not.
    bool integer(int64_t *value)
    {
        skipSpace();
        const bool negative = m_i < m_s.size() && m_s[m_i] == u'-';
        if (negative)
            ++m_i;
        const qsizetype start = m_i;
        int64_t number = 0;
        while (m_i < m_s.size() && m_s[m_i] >= u'0' && m_s[m_i] <= u'9' && m_i - start < 18)
            number = number * 10 + (m_s[m_i++].unicode() - u'0');
        const qsizetype length = m_i - start;
        if (length == 0 || (length > 1 && m_s[start] == u'0'))
            return false;
        if (m_i < m_s.size()) {
            const char16_t next = m_s[m_i].unicode();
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
        list->reserve((m_s.size() - m_i) / 12);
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

    QStringView m_s;
    qsizetype m_i = 0;
};
} // namespace

void writeDetail(std::string &text, const StrokeElement &element, bool inString)
{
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

bool readEnvelope(QStringView text, StrokeMessage *message)
{
    return StrokeScanner(text).readEnvelope(message);
}

} // namespace LearnIMWire::StrokeText
