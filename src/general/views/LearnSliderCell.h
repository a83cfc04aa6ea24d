#pragma once
// How a slider draws itself: a thin two-coloured line (coral up to the value, grey after it)
// under a small round coral-red knob.

#include <QPointer>
#include <QRectF>

class QPainter;
class QWidget;

class LearnSliderCell
{
public:
    double doubleValue = 0;
    double minValue = 0;
    double maxValue = 1;
    // The control the cell draws for; its width places the knob.
    QPointer<QWidget> controlView;

    // The value's place in the range, 0 to 1; 0 for an empty range.
    double fraction() const;
    QRectF knobRect(const QRectF &knob) const;
    // The done and the remaining part of the line in `bar`.
    QRectF doneBarRect(const QRectF &bar) const;
    QRectF restBarRect(const QRectF &bar) const;

    void drawKnob(QPainter &painter, const QRectF &knob) const;
    void drawBarInside(QPainter &painter, const QRectF &bar, bool flipped) const;
};
