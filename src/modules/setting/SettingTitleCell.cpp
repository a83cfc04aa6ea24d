#include "modules/setting/SettingTitleCell.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

SettingTitleCell::SettingTitleCell(QWidget *parent) : QWidget(parent), titleLabel_(new QLabel(this))
{
    setFixedHeight(int(normalHeight));
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setFont(ViewStyle::pingFang(14));
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 12, 0);
    layout->addWidget(titleLabel_);
    textColor_ = Color::initWithRgb(0x2f3244);
    applyTextColor();
}

void SettingTitleCell::setState(SettingTitleState state)
{
    state_ = state;
    if (state == SettingTitleState::selected)
        selectedStyle();
    else
        normalStyle();
}

void SettingTitleCell::selectedStyle()
{
    background_ = Color::initWithRgb(0xf06450);
    textColor_ = Qt::white;
    applyTextColor();
    update();
}

void SettingTitleCell::normalStyle()
{
    background_ = Qt::transparent;
    textColor_ = Color::initWithRgb(0x2f3244);
    applyTextColor();
    update();
}

void SettingTitleCell::applyTextColor()
{
    titleLabel_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(textColor_.name()));
}

void SettingTitleCell::paintEvent(QPaintEvent *)
{
    if (background_.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}
