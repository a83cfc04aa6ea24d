/*
 * Listens to key presses across the application through an event filter on qApp, and turns arrow
 * keys into calls of previous and next while the owner's window is active and no text field has
 * focus.
 */
#include "modules/learn/board/LearnPagingKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cstdio>

LearnPagingKeys::LearnPagingKeys(QWidget *owner) : QObject(owner), m_owner(owner) {}

LearnPagingKeys::~LearnPagingKeys()
{
    remove();
}

bool LearnPagingKeys::isTextField(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget);
}

void LearnPagingKeys::install()
{
    if (m_installed)
        return;
    std::puts("add monitor");
    m_installed = true;
    qApp->installEventFilter(this);
}

void LearnPagingKeys::remove()
{
    if (!m_installed)
        return;
    std::puts("remove monitor");
    m_installed = false;
    qApp->removeEventFilter(this);
}

bool LearnPagingKeys::eventFilter(QObject *watched, QEvent *event)
{
    // An application-wide filter sees the events of all objects, so the cheap type test comes
    // first. m_owner reads null once the widget is destroyed, which must be checked before
    // window() is called.
    if (event->type() != QEvent::KeyPress || !m_owner || !m_owner->window()->isActiveWindow())
        return QObject::eventFilter(watched, event);
    if (isTextField(QApplication::focusWidget()))
        return QObject::eventFilter(watched, event);
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Consumed even when no callback is set, so the focused widget does not act on the key
        // too.
        if (previous)
            previous();
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (next)
            next();
        return true;
    case Qt::Key_Space:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
