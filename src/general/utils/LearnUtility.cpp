#include "general/utils/LearnUtility.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <limits>

QSizeF LearnUtility::calcSizeWithStr(const QString &text, qreal maxWidth, qreal fontSize)
{
    QFont font = QGuiApplication::font();
    if (fontSize > 0)
        font.setPointSizeF(fontSize);
    const QFontMetricsF metrics(font);
    const QRectF limit(0, 0, maxWidth, std::numeric_limits<int>::max() / 2.0);
    return metrics.boundingRect(limit, Qt::TextWordWrap, text).size();
}
