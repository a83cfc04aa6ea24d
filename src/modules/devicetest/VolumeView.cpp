/*
 * Keeps a level and paints it as a row of bars, lit from the left. setProgress stores the raw and
 * the clamped value and asks for a repaint; painting works out the lit bars from the clamped value
 * and the current width, so a resize needs no extra state.
 */
#include "modules/devicetest/VolumeView.h"

#include "general/utils/Color.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace VolumeViewUX {
QColor itemColor()
{
    return Color::initWithRgb(0xcccccc);
}
QColor activeItemColor()
{
    return Color::initWithRgb(0xff8278);
}
} // namespace VolumeViewUX

namespace {
constexpr qreal kPitch = VolumeViewUX::itemWidth + VolumeViewUX::itemSpacing;
}

VolumeView::VolumeView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void VolumeView::setProgress(float progress)
{
    m_progress = progress;
    m_limatedProgress = std::max(0.0f, std::min(1.0f, progress));
    update();
}

int VolumeView::barCount(qreal width)
{
    if (width <= 0)
        return 0;
    // Rounded up, because a bar cut off by the right edge still counts: a width of 20 gives 2.5,
    // so 3 bars, at 0, 8 and 16.
    return int(std::ceil(width / kPitch));
}

int VolumeView::litBarCount(float limatedProgress, qreal width)
{
    // Rounded down, so a bar lights once the level has covered its full pitch: 0.5 of 320 is 160,
    // and 160 / 8 lights 20 bars.
    return int(std::trunc(double(limatedProgress) * width / kPitch));
}

void VolumeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal w = width();
    const qreal h = height();
    const int lit = litBarCount(m_limatedProgress, w);
    const QColor active = VolumeViewUX::activeItemColor();
    const QColor idle = VolumeViewUX::itemColor();
    // Draws each bar whose left edge lies inside the view, the same number as barCount gives, and
    // none at zero width.
    for (int i = 0; w > kPitch * i; ++i) {
        QPainterPath bar;
        const qreal r = VolumeViewUX::itemWidth / 2;
        bar.addRoundedRect(QRectF(kPitch * i, 0, VolumeViewUX::itemWidth, h), r, r);
        painter.fillPath(bar, i < lit ? active : idle);
    }
}
