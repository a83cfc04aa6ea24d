/*
 * Copies the slider's value and range into its cell on each paint, then has the cell draw the line
 * first and the knob over it.
 */
#include "general/views/LearnSlider.h"

#include <QPainter>

LearnSlider::LearnSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    m_cell.controlView = this;
    setMinimumHeight(12);
}

void LearnSlider::paintEvent(QPaintEvent *)
{
    m_cell.doubleValue = value();
    m_cell.minValue = minimum();
    m_cell.maxValue = maximum();
    QPainter painter(this);
    const QRectF bounds(rect());
    m_cell.drawBarInside(painter, bounds, false);
    m_cell.drawKnob(painter, bounds);
}
