/*
 * Scales an item's page fractions to a page frame's size, giving the coordinates at which it is
 * painted.
 */
#include "modules/learn/board/LearnSingleDraw.h"

void LearnSingleDraw::updatePathWithPdfFrame(const QRectF &pdfFrame)
{
    if (!enableDraw)
        return;
    const double w = pdfFrame.width();
    const double h = pdfFrame.height();
    if (type == DrawType::TEXT) {
        if (points.isEmpty())
            return;
        // On a frame of 800 by 600, a first point of (0.25, 0.5) puts the corner at (200, 300).
        textRect.moveTopLeft(QPointF(points.first().x() * w, points.first().y() * h));
        return;
    }
    path.clear();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF p(points[i].x() * w, points[i].y() * h);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
}
