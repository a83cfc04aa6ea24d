/*
 * Watches a view's mouse events through an event filter: a left press arms the recogniser, and the
 * matching release disarms it and runs the action if the pointer is still inside. Being a child of
 * the view, the recogniser is deleted with it.
 */
#include "modules/learn/participants/LearnClickGesture.h"

#include <QMouseEvent>
#include <QWidget>

LearnClickGesture *LearnClickGesture::attach(QWidget *view, QObject *context, std::function<void()> action)
{
    if (!view)
        return nullptr;
    return new LearnClickGesture(view, context, std::move(action));
}

LearnClickGesture::LearnClickGesture(QWidget *view, QObject *context, std::function<void()> action)
    : QObject(view)
    , m_context(context)
    , m_action(std::move(action))
{
    view->installEventFilter(this);
}

bool LearnClickGesture::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<QWidget *>(watched);
    if (!view)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const bool doubled = event->type() == QEvent::MouseButtonDblClick;
        // Qt sends the second press of a double click as its own event type. With one click
        // required both presses arm, so a double click runs the action twice; with two, only the
        // second does.
        m_pressed = m_clicks == 1 || doubled;
        mouse->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            return false;
        m_pressed = false;
        mouse->accept();
        if (view->rect().contains(mouse->position().toPoint()) && m_context && m_action)
            m_action();
        return true;
    }
    default:
        return false;
    }
}
