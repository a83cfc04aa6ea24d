#pragma once

#include <QString>
#include <QTimeZone>

class QFont;

// Digests, the e-mail test, date texts of a Unix time given as text, and text measures.
class String
{
public:
    String() = delete;

    // MD5 / SHA-1 of the text's UTF-8 bytes (all of them, a U+0000 included), lower-case hex.
    static QString md5(const QString &text);
    static QString sha1(const QString &text);

    // Whether the whole text looks like an address: local part, "@", domain, a final dot and a
    // top-level part of 2 to 4 letters.
    static bool isEmail(const QString &text);

    // `seconds` (a Unix time in decimal notation, C locale, fraction and exponent allowed)
    // formatted with the Unicode date pattern `pattern` in `zone` (the current zone by default).
    // A text that is not wholly a finite number, or a moment Qt cannot represent, gives "".
    // A fraction of a second formats the whole second that contains it.
    static QString dateString(const QString &seconds, const QString &pattern,
                              const QTimeZone &zone = QTimeZone::systemTimeZone());
    // The same with a zone id such as "Asia/Shanghai"; an unknown id falls back to the current
    // zone (and says so in the log).
    static QString dateString(const QString &seconds, const QString &pattern, const QString &zoneId);

    // The width of `text` in `font` laid out on lines of `height` (no wrapping), and its height
    // wrapped at `width`. Unrounded; callers round when they need whole pixels.
    static qreal width(const QString &text, qreal height, const QFont &font);
    static qreal height(const QString &text, qreal width, const QFont &font);
};
