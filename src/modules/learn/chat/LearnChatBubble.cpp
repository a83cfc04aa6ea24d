/*
 * Paints one antialiased rounded rectangle in the colour given at construction and lets mouse
 * events through to whatever lies beneath it.
 */
#include "modules/learn/chat/LearnChatBubble.h"

#include <QPainter>
#include <QPainterPath>

LearnChatBubble::LearnChatBubble(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LearnChatBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, m_color);
}
