/*
 * Shows a centred label over an optional fill. The setters store each value and pass it on: text,
 * font and title colour to the label, the fill to a repaint, the top offset to the SuperviewPin.
 */
#include "general/views/CanvasView.h"

#include "general/views/SuperviewPin.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

CanvasView::CanvasView(QWidget *parent) : QWidget(parent), m_label(new QLabel(this))
{
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    m_label->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->addWidget(m_label);
}

void CanvasView::setDetail(const std::optional<QString> &detail)
{
    m_detail = detail;
    m_label->setText(detail.value_or(QString()));
}

void CanvasView::setFont(const QFont &font)
{
    m_font = font;
    m_label->setFont(font);
}

void CanvasView::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    // Changes a copy of the label's palette, so its other colours are kept.
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, color);
    m_label->setPalette(palette);
}

void CanvasView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void CanvasView::setTopConstraint(int offset)
{
    m_topConstraint = offset;
    // Without a pin the offset is only stored and nothing moves.
    if (SuperviewPin *pin = SuperviewPin::of(this))
        pin->apply();
}

void CanvasView::paintEvent(QPaintEvent *)
{
    // Until a colour is set nothing is filled here.
    if (!m_backgroundColor)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), *m_backgroundColor);
}
