#pragma once

#include <QSizeF>
#include <QString>

class LearnUtility
{
public:
    LearnUtility() = delete;

    // The size of `text` in the system font of `fontSize` points, wrapped at `maxWidth`.
    // The height is not limited.
    static QSizeF calcSizeWithStr(const QString &text, qreal maxWidth, qreal fontSize);
};
