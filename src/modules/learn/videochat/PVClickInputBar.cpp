/*
 * Draws the strip and turns a click on it into clicked(): the constructor sets up the style, the
 * shadow and an inert label once, LearnClickGesture reports the click, and each resize places the
 * label anew.
 */
#include "modules/learn/videochat/PVClickInputBar.h"

#include "general/views/ViewStyle.h"
#include "modules/learn/participants/LearnClickGesture.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

PVClickInputBar::PVClickInputBar(QWidget *parent) : QWidget(parent), m_textField(new QLabel(this))
{
    setObjectName(QStringLiteral("clickInputBar"));
    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#clickInputBar { background: #f5f5f5; }"
                                 "#clickInputBar > QLabel { background: white; color: #cccccc;"
                                 " border: 1px solid #e4e4e4; border-radius: 8px; padding-left: 2px; }"));
    setCursor(Qt::IBeamCursor);
    // A soft shadow along the strip's top edge, where it meets the list above it.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, -1);
    shadow->setBlurRadius(4);
    shadow->setColor(QColor(0x32, 0x28, 0x28, qRound(0.3 * 255)));
    setGraphicsEffect(shadow);

    m_textField->setObjectName(QStringLiteral("clickInputField"));
    m_textField->setText(QStringLiteral("Click on the input"));
    m_textField->setFont(ViewStyle::systemFont(12));
    m_textField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    // Mouse events pass through the label to the strip, so a click on the field counts too.
    m_textField->setAttribute(Qt::WA_TransparentForMouseEvents);
    LearnClickGesture::attach(this, this, [this] { emit clicked(); });
    resize(280, kHeight);
}

void PVClickInputBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At 280 by 40 the field sits at (10, 5) and is 260 wide; qMax prevents a negative width on a
    // strip narrower than 20.
    m_textField->setGeometry(kFieldInset, (height() - kFieldHeight) / 2, qMax(0, width() - 2 * kFieldInset),
                             kFieldHeight);
}
