#pragma once
// Where a one-line text stands in a taller field: a box of the given size in the middle of the
// field's bounds. A width of 0 means the field's full width, starting 10 from the left.

#include <QRectF>

class VerticalAlignTextFieldCell
{
public:
    qreal width = 0;
    qreal height = 20;

    QRectF drawingRectForBounds(const QRectF &bounds) const
    {
        const qreal x = width == 0 ? 10 : (bounds.width() - width) / 2;
        const qreal y = (bounds.height() - height) / 2;
        const qreal w = width == 0 ? bounds.width() : width;
        return QRectF(x, y, w, height + 2);
    }
};
