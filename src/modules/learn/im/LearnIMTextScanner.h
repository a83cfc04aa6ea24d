#pragma once
// Reads the common messages straight from their text, for the strict subset of JSON the senders
// write: strings without \u escapes or surrogates, whole numbers of at most 18 digits, each key
// once. Whatever falls outside it is left to the JSON reader (the readers answer false), so
// what is read here always reads the same through the JSON reader.

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace LearnIMWire {

class TextScanner
{
public:
    explicit TextScanner(QStringView text) : m_s(text) {}

    // A whole envelope: "type" (which must be `typeCode`) and "data" (read by `readData`, which
    // starts at the value's first character) required, the writer's "sender", "sequence", "src"
    // and "version" allowed, and nothing after it but white space.
    template <class ReadData> bool envelope(int64_t typeCode, ReadData &&readData)
    {
        unsigned seen = 0;
        const bool read = object(&seen, [&](QStringView key) -> unsigned {
            int64_t number = 0;
            if (key == u"data")
                return readData() ? 1 : 0;
            if (key == u"type")
                return integer(&number) && number == typeCode ? 2 : 0;
            if (key == u"sender")
                return string() ? 4 : 0;
            if (key == u"sequence" || key == u"src" || key == u"version")
                return !integer(&number) ? 0 : key == u"sequence" ? 8 : key == u"src" ? 16 : 32;
            return 0;
        });
        return read && (seen & 3) == 3 && atEnd();
    }

    // An object whose values `readValue(key)` reads: it answers the key's bit once the value is
    // read, or 0 for an unknown key or a value not as expected. Each key once; `*seen` gets the bits.
    template <class ReadValue> bool object(unsigned *seen, ReadValue &&readValue)
    {
        if (!eat(u'{'))
            return false;
        *seen = 0;
        do {
            const auto key = string();
            if (!key || !eat(u':'))
                return false;
            const unsigned bit = readValue(*key);
            if (bit == 0 || (*seen & bit))
                return false;
            *seen |= bit;
        } while (eat(u','));
        return eat(u'}');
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
    bool atEnd()
    {
        skipSpace();
        return m_i == m_s.size();
    }
    // Characters a string may hold here as they are; surrogates are left to the reader, which
    // reads the text as UTF-8.
    static bool isLiteral(char16_t c) { return c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF); }

    // The first character from `p` that is not a literal one, eight at a time where the
    // processor allows: a text may be a megabyte of one string.
    static const char16_t *skipLiterals(const char16_t *p, const char16_t *end)
    {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i control = _mm_set1_epi16(0x1F);
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i backslash = _mm_set1_epi16(u'\\');
        const __m128i surrogate = _mm_set1_epi16(short(0xD800));
        const __m128i surrogateMask = _mm_set1_epi16(short(0xF800));
        while (end - p >= 8) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // c <= 0x1F (unsigned), a quote, a backslash, or (c - 0xD800) & 0xF800 == 0.
            const __m128i bad = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(c, control), zero), _mm_cmpeq_epi16(c, quote)),
                _mm_or_si128(_mm_cmpeq_epi16(c, backslash),
                             _mm_cmpeq_epi16(_mm_and_si128(_mm_sub_epi16(c, surrogate), surrogateMask), zero)));
            if (_mm_movemask_epi8(bad))
                break;
            p += 8;
        }
#endif
        while (p < end && isLiteral(*p))
            ++p;
        return p;
    }

    // A string without escapes.
    std::optional<QStringView> string()
    {
        if (!eat(u'"'))
            return std::nullopt;
        const char16_t *const first = m_s.utf16() + m_i;
        const char16_t *const stop = skipLiterals(first, m_s.utf16() + m_s.size());
        m_i = stop - m_s.utf16();
        if (m_i >= m_s.size() || m_s[m_i] != u'"')
            return std::nullopt;
        ++m_i;
        return QStringView(first, stop);
    }
    // A string's place in the text when it holds no escape (`*start` >= 0, `*length`); else
    // unescaped into `unescaped` (`*start` -1).
    bool stringSpan(qsizetype *start, qsizetype *length, QString *unescaped)
    {
        skipSpace();
        if (m_i >= m_s.size() || m_s[m_i] != u'"')
            return false;
        const char16_t *const first = m_s.utf16() + m_i + 1;
        const char16_t *const stop = skipLiterals(first, m_s.utf16() + m_s.size());
        if (stop < m_s.utf16() + m_s.size() && *stop == u'"') {
            *start = first - m_s.utf16();
            *length = stop - first;
            m_i = stop + 1 - m_s.utf16();
            return true;
        }
        *start = -1;
        *length = 0;
        return escapedString(unescaped);
    }
    // A string with the escapes the writer uses; \u escapes are left to the reader.
    bool escapedString(QString *out)
    {
        if (!eat(u'"'))
            return false;
        const char16_t *const first = m_s.utf16() + m_i;
        const char16_t *const end = m_s.utf16() + m_s.size();
        // Most strings hold no escape: find the end first and copy once.
        const char16_t *from = skipLiterals(first, end);
        if (from < end && *from == u'"') {
            *out = QStringView(first, from).toString();
            m_i = from + 1 - m_s.utf16();
            return true;
        }
        // Unescaping only shortens: write into a buffer of the rest's size, then cut it.
        QString text(end - first, Qt::Uninitialized);
        char16_t *begin = reinterpret_cast<char16_t *>(text.data());
        char16_t *to = begin;
        from = first;
        for (;;) {
            const char16_t *const stop = skipLiterals(from, end);
            std::copy(from, stop, to);
            to += stop - from;
            from = stop;
            if (from >= end)
                return false;
            if (*from == u'"') {
                m_i = from + 1 - m_s.utf16();
                text.truncate(to - begin);
                *out = std::move(text);
                return true;
            }
            if (*from != u'\\' || from + 1 >= end)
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

protected:
    QStringView m_s;
    qsizetype m_i = 0;
};

} // namespace LearnIMWire
