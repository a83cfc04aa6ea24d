#include "modules/learn/participants/LearnCloseButton.h"

#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"

#include <QEnterEvent>
#include <QGuiApplication>

LearnCloseButton::LearnCloseButton(QWidget *parent)
    : QWidget(parent)
    , m_holder(new NSImageView(this))
    , m_close(new NSImageView(this))
{
    m_holder->setGeometry(kHolderFrame);
    m_holder->setImage(ViewStyle::namedImage(QStringLiteral("close_back"), kHolderFrame.size()));
    m_holder->setObjectName(QStringLiteral("close_back"));
    m_close->setImage(ViewStyle::namedImage(QStringLiteral("close_x"), kCloseFrame.size()));
    m_close->setObjectName(QStringLiteral("close_x"));
    m_close->hide();
    m_close->setGeometry(kCloseFrame);
    // The pictures only decorate: presses belong to the control (and its owner's recogniser).
    m_holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_close->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LearnCloseButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        m_close->show();
}

void LearnCloseButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Hiding is always right once the pointer is gone, so the cross never stays behind.
    m_close->hide();
}
