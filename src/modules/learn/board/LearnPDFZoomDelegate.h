#pragma once
// Follows the courseware's zoom: the new scale factor and the shown page's frame.

#include <QRectF>

class LearnPDFZoomDelegate
{
public:
    virtual ~LearnPDFZoomDelegate() = default;
    virtual void scale(double factor, const QRectF &pdfFrame) = 0;
};
