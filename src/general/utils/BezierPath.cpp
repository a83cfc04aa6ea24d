/*
 * Rebuilds a painter path from its element list and carries the fill rule over.
 */
#include "general/utils/BezierPath.h"

QPainterPath BezierPath::cgPath(const QPainterPath &path)
{
    QPainterPath out;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::LineToElement:
            out.lineTo(e.x, e.y);
            break;
        case QPainterPath::CurveToElement:
            // A cubic takes three elements: this one is the first control point, the next two are
            // the second control point and the end. They are used together, so i skips two more.
            if (i + 2 < count) {
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element end = path.elementAt(i + 2);
                out.cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
                i += 2;
            } else {
                out.moveTo(e.x, e.y);
            }
            break;
        case QPainterPath::MoveToElement:
        // A curve data element met without its curve start also lands here and becomes a move.
        default:
            out.moveTo(e.x, e.y);
            break;
        }
    }
    // (Setting a fill rule on an empty path would add an element to it.)
    if (count > 0 && path.fillRule() != out.fillRule())
        out.setFillRule(path.fillRule());
    return out;
}
