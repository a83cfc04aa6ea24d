/*
 * Hashes text, tests e-mail shape, formats Unix times and measures text, with no state kept
 * between calls but a constant pattern. The dateString overload taking a zone id only resolves the
 * zone and hands on to the other, which parses strictly and leaves the layout to DatePattern.
 * Input it cannot use comes back as an empty text, not as an error.
 */
#include "general/utils/String.h"

#include "general/utils/DatePattern.h"
#include "general/utils/logger/Log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

QString String::md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString String::sha1(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool String::isEmail(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}")));
    return pattern.match(text).hasMatch();
}

QString String::dateString(const QString &seconds, const QString &pattern, const QTimeZone &zone)
{
    if (seconds.isEmpty() || seconds.front().isSpace() || seconds.back().isSpace())
        return {};
    QLocale c = QLocale::c();
    // Otherwise "1,234" would be read as 1234.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(seconds, &ok);
    if (!ok || !std::isfinite(value))
        return {};
    // Whole milliseconds, rounded down, so the second shown is the one containing the moment.
    const double msecs = std::floor(value * 1000.0);
    // Far beyond any date Qt can show; keeps the conversion to qint64 defined.
    constexpr double kLimit = 8.0e18;
    // Also catches a product that overflowed: "1e308" is finite, but times 1000 it is infinite.
    if (msecs < -kLimit || msecs > kLimit)
        return {};
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(qint64(msecs), QTimeZone::utc());
    if (!moment.isValid())
        return {};
    return DatePattern::format(moment, pattern, zone);
}

QString String::dateString(const QString &seconds, const QString &pattern, const QString &zoneId)
{
    QTimeZone zone(zoneId.toUtf8());
    if (!zone.isValid()) {
        logWarning(QStringLiteral("unknown time zone ") + zoneId + QStringLiteral(", using the local one"));
        zone = QTimeZone::systemTimeZone();
    }
    return dateString(seconds, pattern, zone);
}

namespace {
// Half of INT_MAX, about 1.07e9, so even twice this extent still fits an int.
constexpr qreal kUnlimited = std::numeric_limits<int>::max() / 2.0;
}

qreal String::width(const QString &text, qreal height, const QFont &font)
{
    // Without Qt::TextSingleLine a newline in the text still starts a new line.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, kUnlimited, height), 0, text).width();
}

qreal String::height(const QString &text, qreal width, const QFont &font)
{
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, kUnlimited), Qt::TextWordWrap, text).height();
}
