/*
 * Turns a progress value into a percentage text and two pie sectors that together make a full
 * disc. setProgress does the computing and paintEvent just fills the stored paths, which keep the
 * geometry the view had at that call.
 */
#include "general/views/PieChartView.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

PieChartView::PieChartView(QWidget *parent) : QWidget(parent), m_titleLabel(new QLabel(this))
{
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_titleLabel->setFont(ViewStyle::pingFang(10));
    QPalette palette = m_titleLabel->palette();
    palette.setColor(QPalette::WindowText, Color::initWithRgb(0x2F3244));
    m_titleLabel->setPalette(palette);
    // The layout centres the label again when the view's size or the text changes.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_titleLabel, 0, 0, Qt::AlignCenter);
}

void PieChartView::setTitleFont(const std::optional<QFont> &font)
{
    m_titleFont = font;
    // No font means the application's default font, not the one set in the constructor.
    m_titleLabel->setFont(font.value_or(QFont()));
}

void PieChartView::setTitleColor(const std::optional<QColor> &color)
{
    m_titleColor = color;
    QPalette palette = m_titleLabel->palette();
    // No colour likewise means black, not the constructor's colour.
    palette.setColor(QPalette::WindowText, color.value_or(QColor(Qt::black)));
    m_titleLabel->setPalette(palette);
}

void PieChartView::setProgress(float progress)
{
    m_progress = progress;
    m_limatedProgress = std::max(0.0f, std::min(1.0f, progress));
    // The conversion to int drops the fraction, so 0.999 reads 99%.
    m_titleLabel->setText(QString::number(int(m_limatedProgress * 100.0f)) + QLatin1Char('%'));
    // The sectors follow the clamped value: a raw value outside 0–1 would wrap the arcs round.
    const float done = 360.0f * m_limatedProgress;
    // Angles grow counter-clockwise from 3 o'clock, so 90 is the top and a negative sweep runs
    // clockwise. At 0.25, `done` is 90: the normal sector runs from 90 to 0, and the highlight
    // goes on from 0 through the remaining 270 degrees.
    m_startAngle = 90.0 - double(done);
    m_highlightPath = sectorPath(m_startAngle, -(360.0 - double(done)));
    m_normalPath = sectorPath(90.0, -double(done));
    update();
}

QPainterPath PieChartView::sectorPath(double start, double sweep) const
{
    const qreal w = width(), h = height();
    const QPointF centre(w / 2, h / 2);
    const qreal radius = std::min(w, h) / 2;
    QPainterPath path;
    // An empty path fills nothing: this is the normal sector at progress 0, the highlight at 1,
    // and both in a view without a size.
    if (sweep == 0 || radius <= 0)
        return path;
    // Starting at the centre makes the shape a wedge; the arc alone would close along a chord.
    path.moveTo(centre);
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), start, sweep);
    path.closeSubpath();
    return path;
}

void PieChartView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_normalPath, Color::initWithRgb(PieChartViewUX::normalColor, PieChartViewUX::normalAlpha));
    painter.fillPath(m_highlightPath, Color::initWithRgb(PieChartViewUX::highlightColor));
}
