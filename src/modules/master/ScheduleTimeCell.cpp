/*
 * Shows a slot as two labels over an optional fill. setTime writes the texts and setState picks a
 * pair of colours, which applyLook puts into the label palettes and m_background; paintEvent then
 * draws the fill. As one cell serves many rows, a caller sets both before each painting.
 */
#include "modules/master/ScheduleTimeCell.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Made once and shared by every cell.
namespace ScheduleTimeConstant {
// Serves as the text colour of a booked slot and as the fill of the selected one.
const QColor &accentColor()
{
    static const QColor color = Color::initWithRgb(0xf06450);
    return color;
}
const QColor &normalColor()
{
    static const QColor color = Color::initWithRgb(0x2f3244);
    return color;
}
const QColor &closedTextColor()
{
    static const QColor color = Color::initWithRgb(0x999999);
    return color;
}
} // namespace ScheduleTimeConstant

QLabel *cellLabel(QWidget *parent, int size, Qt::Alignment alignment)
{
    auto *label = new QLabel(parent);
    // Plain text keeps QLabel from reading markup in a slot's text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ViewStyle::pingFang(size));
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace

ScheduleTimeCell::ScheduleTimeCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(identifier));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(28, 0, 28, 0);
    m_timeLabel = cellLabel(this, 18, Qt::AlignLeft);
    m_stateLabel = cellLabel(this, 14, Qt::AlignRight);
    // The stretch gives the time label all spare width and pushes the state label to the right
    // edge.
    layout->addWidget(m_timeLabel, 1);
    layout->addWidget(m_stateLabel);
    resize(320, int(normalHeight));
}

void ScheduleTimeCell::setTime(const std::optional<ScheduleTime> &time)
{
    m_time = time;
    if (!m_time)
        return;
    m_timeLabel->setText(m_time->timeText());
    // Depends on the booking alone, so a finished or selected slot still reads "Booked" or "Open".
    m_stateLabel->setText(m_time->isBooked() ? QStringLiteral("Booked") : QStringLiteral("Open"));
}

void ScheduleTimeCell::setState(ScheduleTimeState state)
{
    m_state = state;
    // Only the selected look has a visible fill; the others pass a transparent background, which
    // also removes the fill left by a selected row.
    switch (state) {
    case ScheduleTimeState::closed:
        applyLook(Qt::transparent, ScheduleTimeConstant::closedTextColor());
        break;
    case ScheduleTimeState::open:
        applyLook(Qt::transparent, ScheduleTimeConstant::normalColor());
        break;
    case ScheduleTimeState::booked:
        applyLook(Qt::transparent, ScheduleTimeConstant::accentColor());
        break;
    case ScheduleTimeState::selected:
        applyLook(ScheduleTimeConstant::accentColor(), Qt::white);
        break;
    }
}

void ScheduleTimeCell::applyLook(const QColor &background, const QColor &text)
{
    m_background = background;
    for (QLabel *label : {m_timeLabel.data(), m_stateLabel.data()}) {
        QPalette palette = label->palette();
        // QLabel draws its text with the WindowText role. The palette is copied, changed and set
        // again, which leaves its other colours as they were.
        palette.setColor(QPalette::WindowText, text);
        label->setPalette(palette);
    }
    update();
}

void ScheduleTimeCell::paintEvent(QPaintEvent *)
{
    // With a transparent look nothing is filled, so what lies behind the row shows through.
    if (m_background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}
