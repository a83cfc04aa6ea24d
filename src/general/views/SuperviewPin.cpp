/*
 * Recomputes a view's geometry whenever its parent is resized, by filtering the parent's events.
 * pin() also applies the frame at once; the pin is a child of the view and dies with it.
 */
#include "general/views/SuperviewPin.h"

#include <QEvent>

SuperviewPin::SuperviewPin(QWidget *view, Frame frame)
    : QObject(view)
    , m_view(view)
    , m_parent(view->parentWidget())
    , m_frame(std::move(frame))
{
    setObjectName(QStringLiteral("pemvoSuperviewPin"));
    if (m_parent)
        m_parent->installEventFilter(this);
}

SuperviewPin::~SuperviewPin()
{
    if (m_parent)
        m_parent->removeEventFilter(this);
}

SuperviewPin *SuperviewPin::pin(QWidget *view, Frame frame)
{
    // Deleted first, so that its event filter goes and of() finds the new pin.
    delete of(view);
    auto *created = new SuperviewPin(view, std::move(frame));
    created->apply();
    return created;
}

SuperviewPin *SuperviewPin::of(const QWidget *view)
{
    return view->findChild<SuperviewPin *>(QStringLiteral("pemvoSuperviewPin"), Qt::FindDirectChildrenOnly);
}

void SuperviewPin::apply()
{
    // After the view moves to another parent, the remembered parent's bounds no longer apply and
    // the geometry is left alone.
    if (m_view && m_parent && m_view->parentWidget() == m_parent)
        m_view->setGeometry(m_frame(m_parent->rect()));
}

bool SuperviewPin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_parent && event->type() == QEvent::Resize)
        apply();
    return false;
}
