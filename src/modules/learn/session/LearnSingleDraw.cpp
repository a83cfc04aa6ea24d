/*
 * Turns a stroke's page fractions into geometry on the page. A placement update records only the
 * page size for a stroke and moves the corner of a text; the polyline and then the path are
 * computed from that size on each call, so the stored points are not rescaled and zooming adds no
 * rounding error.
 */
#include "modules/learn/session/LearnSingleDraw.h"

std::shared_ptr<LearnSingleDraw> LearnSingleDraw::line(const QString &uid, LearnIMWire::Stroke stroke)
{
    auto item = std::make_shared<LearnSingleDraw>();
    item->uid = uid;
    item->stroke = std::move(stroke);
    return item;
}

void LearnSingleDraw::updatePathWithPdfFrame(const QRectF &pdfFrame)
{
    if (!enableDraw)
        return;
    const double w = pdfFrame.width();
    const double h = pdfFrame.height();
    if (type == DrawType::TEXT) {
        if (stroke.points.isEmpty())
            return;
        textRect.moveTopLeft(QPointF(stroke.points.first().x() * w, stroke.points.first().y() * h));
        return;
    }
    pageSize = pdfFrame.size();
}

// An item not yet placed has the default QSizeF of -1 by -1 and gives an empty polyline. On an 800
// by 600 page the point (0.5, 0.25) becomes (400, 150).
QPolygonF LearnSingleDraw::polyline() const
{
    QPolygonF line;
    // Only a stroke placed on a page has a polyline.
    if (type != DrawType::LINE || !(pageSize.width() >= 0) || !(pageSize.height() >= 0))
        return line;
    line.reserve(stroke.points.size());
    const double w = pageSize.width();
    const double h = pageSize.height();
    for (const QPointF &p : stroke.points)
        line.append(QPointF(p.x() * w, p.y() * h));
    return line;
}

QPainterPath LearnSingleDraw::path() const
{
    QPainterPath path;
    const QPolygonF line = polyline();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (i == 0)
            path.moveTo(line[i]);
        else
            path.lineTo(line[i]);
    }
    return path;
}
