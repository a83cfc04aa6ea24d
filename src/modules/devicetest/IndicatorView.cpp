#include "modules/devicetest/IndicatorView.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace IndicatorUX {
QColor backgroundColor() { return Color::initWithRgb(0xff8278); }
namespace label {
QColor textColor() { return Color::initWithRgb(0xffffff); }
QFont font() { return ViewStyle::pingFang(12); }
} // namespace label
} // namespace IndicatorUX

IndicatorView::IndicatorView(QWidget *parent) : QWidget(parent), titleLabel_(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(IndicatorUX::label::font());
    titleLabel_->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, IndicatorUX::label::textColor());
    titleLabel_->setPalette(palette);
}

QSizeF IndicatorView::sizeWith(const QString &text)
{
    const QFontMetricsF metrics(IndicatorUX::label::font());
    const qreal width = metrics.boundingRect(QRectF(0, 0, 1e9, IndicatorUX::label::height), 0, text).width();
    return {width + 2 * IndicatorUX::label::inset, IndicatorUX::height};
}

void IndicatorView::setTitle(const QString &title)
{
    title_ = title;
    titleLabel_->setText(title);
    update();
}

QSize IndicatorView::sizeHint() const
{
    const QSizeF size = sizeWith(title_);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void IndicatorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Centred on the bubble, which takes the top label-height of the view.
    titleLabel_->setGeometry(0, 0, width(), int(IndicatorUX::label::height));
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
    arrow.moveTo((w - IndicatorUX::arrowWidth) / 2, bubble - 0.5);
    arrow.lineTo(w / 2, h);
    arrow.lineTo((w + IndicatorUX::arrowWidth) / 2, bubble - 0.5);
    arrow.closeSubpath();
    path = path.united(arrow);
    painter.fillPath(path, IndicatorUX::backgroundColor());
}
