#pragma once
// One item of a courseware page's drawing layer: a freehand stroke or a block of text. Its
// lasting geometry is in page fractions (from the page's top-left corner); the painted form (a
// polyline or a text rectangle, in layer coordinates) follows the page frame. A stroke's polyline
// is built only when it is painted, so that a stroke holds 16 bytes a point.

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>

enum class DrawType { LINE, TEXT };

class LearnSingleDraw
{
public:
    QColor color = QColor::fromRgbF(1, 0, 0, 1);
    // LINE: every point of the stroke; TEXT: the top-left and bottom-right corners.
    QList<QPointF> points;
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
