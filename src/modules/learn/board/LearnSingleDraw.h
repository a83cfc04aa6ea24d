#pragma once
// One item of a courseware page's drawing layer: a freehand stroke or a block of text. Its
// lasting geometry is in page fractions (from the page's top-left corner); the painted form (a
// polyline or a text rectangle, in layer coordinates) is rebuilt from it for every page frame.

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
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
    QPainterPath path;
    // A local stroke's packed points, as they are sent.
    QList<uint64_t> intPoints;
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
};

using LearnSingleDrawRef = std::shared_ptr<LearnSingleDraw>;
