/*
 * Turns optional strings and floats into text for log lines.
 */
#include "modules/master/LogText.h"

namespace LogText {

QString optional(const std::optional<QString> &text)
{
    if (!text)
        return QStringLiteral("nil");
    QString escaped = *text;
    // Backslashes are doubled first, since the reverse order would double those just added before
    // quotes.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("Optional(\"%1\")").arg(escaped);
}

QString floatText(float value)
{
    QString text = QString::number(double(value), 'g', 6);
    // The check for 'n' keeps "nan" and "inf" from gaining ".0".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace LogText
