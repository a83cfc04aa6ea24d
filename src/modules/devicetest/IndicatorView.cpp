/*
 * Measures, lays out and paints a callout whose title is a child label drawn over a bubble and
 * pointer painted by the view itself. The same font serves for measuring and for the label, so the
 * computed width matches the text shown. The view's size is set by whoever places it, from
 * sizeWith or sizeHint, and the label follows in resizeEvent.
 */
#include "modules/devicetest/IndicatorView.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace IndicatorUX {
QColor backgroundColor()
{
    return Color::initWithRgb(0xff8278);
}
namespace label {
QColor textColor()
{
    return Color::initWithRgb(0xffffff);
}
QFont font()
{
    return ViewStyle::pingFang(12);
}
} // namespace label
} // namespace IndicatorUX

IndicatorView::IndicatorView(QWidget *parent) : QWidget(parent), m_titleLabel(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(IndicatorUX::label::font());
    m_titleLabel->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = m_titleLabel->palette();
    palette.setColor(QPalette::WindowText, IndicatorUX::label::textColor());
    m_titleLabel->setPalette(palette);
}

QSizeF IndicatorView::sizeWith(const QString &text)
{
    const QFontMetricsF metrics(IndicatorUX::label::font());
    // The huge width leaves the measurement unconstrained by the view. A text 50 wide gives 50 + 2
    // * 7 = 64 by 40, and an empty one leaves just the insets, 14.
    const qreal width = metrics.boundingRect(QRectF(0, 0, 1e9, IndicatorUX::label::height), 0, text).width();
    return {width + 2 * IndicatorUX::label::inset, IndicatorUX::height};
}

void IndicatorView::setTitle(const QString &title)
{
    m_title = title;
    m_titleLabel->setText(title);
    update();
}

QSize IndicatorView::sizeHint() const
{
    // Rounded up, since cutting the fraction could clip the last character: 63.2 becomes 64.
    const QSizeF size = sizeWith(m_title);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void IndicatorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Centred on the bubble, which takes the top label-height of the view.
    m_titleLabel->setGeometry(0, 0, width(), int(IndicatorUX::label::height));
}

void IndicatorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    const qreal bubble = IndicatorUX::label::height;
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, bubble), IndicatorUX::cornerRadius, IndicatorUX::cornerRadius);
    QPainterPath arrow;
    // The pointer starts half a point inside the bubble, so that the shapes overlap and no seam
    // shows between them. At 64 by 40 its base runs from 26 to 38 and its tip is at (32, 40).
    arrow.moveTo((w - IndicatorUX::arrowWidth) / 2, bubble - 0.5);
    arrow.lineTo(w / 2, h);
    arrow.lineTo((w + IndicatorUX::arrowWidth) / 2, bubble - 0.5);
    arrow.closeSubpath();
    path = path.united(arrow);
    painter.fillPath(path, IndicatorUX::backgroundColor());
}
