#pragma once
// One item of a courseware page's drawing layer: a freehand stroke or a block of text. Its
// lasting geometry is its stroke: the stroke as it came off the wire (or as the teacher drew it),
// points in page fractions from the page's top-left corner, kept as it is. The painted form (a
// polyline or a text rectangle, in layer coordinates) follows the page frame; a stroke's polyline
// is built only when it is painted, so that a stroke holds 16 bytes a point.

#include "modules/learn/im/LearnIMWireStroke.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

enum class DrawType { LINE, TEXT };

class LearnSingleDraw
{
public:
    LearnSingleDraw() { stroke.color = QColor::fromRgbF(1, 0, 0, 1); }
    // A received or replayed stroke of `uid`, taken as it is.
    static std::shared_ptr<LearnSingleDraw> line(const QString &uid, LearnIMWire::Stroke stroke);

    // Colour and points (LINE: every point of the stroke; TEXT: the top-left and bottom-right
    // corners), as page fractions.
    LearnIMWire::Stroke stroke;
    // The size of the page a stroke is painted on (its layer's page frame).
    QSizeF pageSize;
    QString uid;
    DrawType type = DrawType::LINE;
    QString text;
    QRectF textRect;
    double fontSize = 14;
    bool enableDraw = true;
    double scale = 1;

    // Rebuilds the painted form for a page frame of this size (its origin is not used); hidden
    // items are left alone. A text keeps its size, only its corner follows the page.
    void updatePathWithPdfFrame(const QRectF &pdfFrame);
    // A stroke's points on its page, in layer coordinates, and the same as a path.
    QPolygonF polyline() const;
    QPainterPath path() const;
};

using LearnSingleDrawRef = std::shared_ptr<LearnSingleDraw>;
