/*
 * Paints the label's background and text itself in place of QLabel's own painting, taking the text
 * box from the cell.
 */
#include "general/views/VerticalAlignTextField.h"

#include <QPainter>
#include <QPainterPath>

VerticalAlignTextField::VerticalAlignTextField(QWidget *parent) : QLabel(parent) {}

void VerticalAlignTextField::setCell(const VerticalAlignTextFieldCell &cell)
{
    m_cell = cell;
    update();
}

void VerticalAlignTextField::setBackground(const QColor &color, qreal cornerRadius)
{
    m_background = color;
    m_cornerRadius = cornerRadius;
    update();
}

void VerticalAlignTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is invalid until setBackground() gives a valid one; until then nothing is filled.
    if (m_background.isValid()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.fillPath(path, m_background);
    }
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // With a cell of width 100 and height 20, a 200x40 field gives a 100x22 box at (50, 10).
    painter.drawText(m_cell.drawingRectForBounds(QRectF(rect())), int(alignment()), text());
}
