/*
 * Draws one settings row as a label over a background that the widget fills itself. setState picks
 * a style method, which stores both colours, restyles the label and requests a repaint; paintEvent
 * then uses the stored background.
 */
#include "modules/setting/SettingTitleCell.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

SettingTitleCell::SettingTitleCell(QWidget *parent) : QWidget(parent), m_titleLabel(new QLabel(this))
{
    setFixedHeight(int(normalHeight));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(ViewStyle::pingFang(14));
    // Mouse events pass through the label to the cell under it, so the title does not intercept
    // clicks.
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 12, 0);
    layout->addWidget(m_titleLabel);
    m_textColor = Color::initWithRgb(0x2f3244);
    applyTextColor();
}

void SettingTitleCell::setState(SettingTitleState state)
{
    m_state = state;
    if (state == SettingTitleState::selected)
        selectedStyle();
    else
        normalStyle();
}

void SettingTitleCell::selectedStyle()
{
    m_background = Color::initWithRgb(0xf06450);
    m_textColor = Qt::white;
    applyTextColor();
    update();
}

void SettingTitleCell::normalStyle()
{
    m_background = Qt::transparent;
    m_textColor = Color::initWithRgb(0x2f3244);
    applyTextColor();
    update();
}

void SettingTitleCell::applyTextColor()
{
    // name() gives the colour as "#rrggbb", for example "#ffffff" for the selected state.
    m_titleLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(m_textColor.name()));
}

void SettingTitleCell::paintEvent(QPaintEvent *)
{
    // The normal state has alpha 0, so nothing is filled and whatever lies behind the row shows.
    if (m_background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}
