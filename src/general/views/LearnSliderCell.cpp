/*
 * Reduces a value and its range to a fraction from 0 to 1 and derives the knob and both line parts
 * from it. The done and the remaining rectangle meet at the same x, so together they span the bar.
 */
#include "general/views/LearnSliderCell.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

double LearnSliderCell::fraction() const
{
    const double range = maxValue - minValue;
    // Written as a negation so that a NaN range is caught too: a plain comparison with 0 would let
    // it through.
    if (!(std::abs(range) > 0) || !std::isfinite(range))
        return 0;
    const double f = (doubleValue - minValue) / range;
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

QRectF LearnSliderCell::knobRect(const QRectF &knob) const
{
    const qreal width = controlView ? controlView->width() : 0;
    // The knob is 10 wide, so its left edge travels over the width less 10 and stays inside at
    // both ends: width 110 and fraction 0.5 give x = 50. `knob` supplies just the vertical centre.
    return QRectF(fraction() * (width - 10), knob.center().y() - 5, 10, 10);
}

QRectF LearnSliderCell::doneBarRect(const QRectF &bar) const
{
    const qreal w = bar.width() * fraction();
    return QRectF(bar.left(), bar.center().y() - 1, w, 2);
}

QRectF LearnSliderCell::restBarRect(const QRectF &bar) const
{
    const qreal w = bar.width() * fraction();
    return QRectF(bar.left() + w, bar.center().y() - 1, bar.width() - w, 2);
}

void LearnSliderCell::drawKnob(QPainter &painter, const QRectF &knob) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(knobRect(knob), 5, 5);
    painter.fillPath(path, Color::initWithRgb(0xF06450));
    painter.restore();
}

void LearnSliderCell::drawBarInside(QPainter &painter, const QRectF &bar, bool) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath done;
    done.addRoundedRect(doneBarRect(bar), 1, 1);
    painter.fillPath(done, Color::initWithRgb(0xFF8278));
    QPainterPath rest;
    rest.addRoundedRect(restBarRect(bar), 1, 1);
    painter.fillPath(rest, Color::initWithRgb(0x999999));
    painter.restore();
}
