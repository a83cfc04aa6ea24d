/*
 * A fixed-size widget that paints itself and turns a press and release of the left button into
 * clicked(). Painting reads m_opacity each time, so an animation only has to set the property and
 * the repaint follows.
 */
#include "modules/learn/classroom/LearnNewMessageBanner.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

LearnNewMessageBanner::LearnNewMessageBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("newMessageBanner"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    resize(kWidth, kHeight);
}

QString LearnNewMessageBanner::text() const
{
    return QStringLiteral("A new message");
}

void LearnNewMessageBanner::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void LearnNewMessageBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    QPainterPath box;
    // Half a pixel inwards, so that the 1 pixel border lies wholly inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(box, Color::initWithRgb(kBackground));
    painter.setPen(QPen(Color::initWithRgb(kBorder), 1));
    painter.drawPath(box);
    // The text sits a little right of and below the middle; a wide system font is made smaller
    // until the text fits the box with its offset.
    QFont font = ViewStyle::systemFont(14);
    // At the default width the limit is 120 - 2 * (5 + 6) = 98 pixels. Below 10 pixels the font
    // shrinks no further, even if the text is still too wide.
    while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(text()) > width() - 2 * (5 + 6))
        font.setPixelSize(font.pixelSize() - 1);
    const QSize textSize = QFontMetrics(font).size(Qt::TextSingleLine, text());
    // With width 120 the text's middle is at x = 65, so a 98 wide text ends at 114.
    const QRect textRect(QPoint(width() / 2 + 5 - textSize.width() / 2, height() / 2 + 2 - textSize.height() / 2),
                         textSize);
    painter.setFont(font);
    painter.setPen(Color::initWithRgb(kText));
    painter.drawText(textRect, Qt::AlignCenter, text());
}

void LearnNewMessageBanner::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void LearnNewMessageBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the box cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked();
}
