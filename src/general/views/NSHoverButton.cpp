/*
 * Paints the button in layers, each over the one before: background, image, title and, while
 * pressed, a dark veil. The setters store a value and schedule a repaint, and the drawing works
 * everything else out from the current size.
 */
#include "general/views/NSHoverButton.h"

#include "general/views/ViewDecorations.h"

#include <QPainter>
#include <QPainterPath>

NSHoverButton::NSHoverButton(QWidget *parent) : HoverControl<QPushButton>(parent)
{
    setFlat(true);
    setCursor(Qt::ArrowCursor);
    // Tab can reach the button, but clicking it does not take the focus from another widget.
    setFocusPolicy(Qt::TabFocus);
}

void NSHoverButton::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void NSHoverButton::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void NSHoverButton::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

// Takes the larger of title and image in each direction, with room added around the title alone: a
// title of 60 by 16 counts as 84 by 28, and next to a 40 by 40 image the hint is 84 by 40.
QSize NSHoverButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text()) + QSize(24, 12);
    const QSize picture = m_image.deviceIndependentSize().toSize();
    return text.expandedTo(picture);
}

void NSHoverButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    if (m_background.isValid()) {
        QPainterPath path;
        path.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
        painter.fillPath(path, m_background);
    }
    if (!m_image.isNull()) {
        QSizeF size = m_image.deviceIndependentSize();
        // Images are shrunk but not enlarged: 200 by 100 in a 50 by 50 button becomes 50 by 25,
        // drawn at (0, 12.5).
        if (size.width() > width() || size.height() > height())
            size.scale(bounds.size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawPixmap(target, m_image, QRectF(m_image.rect()));
    }
    if (!text().isEmpty()) {
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::ButtonText));
        const Qt::Alignment horizontal = ViewDecorations::titleAlignment(this);
        painter.drawText(bounds.adjusted(4, 0, -4, 0), int(horizontal | Qt::AlignVCenter), text());
    }
    // Drawn last so that it darkens image and title too, with the background's radius so that both
    // outlines match.
    if (isDown()) {
        QPainterPath path;
        path.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
        painter.fillPath(path, QColor(0, 0, 0, 40));
    }
}
