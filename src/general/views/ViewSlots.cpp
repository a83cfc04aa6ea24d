/*
 * Keeps a controller's named views in a child object and counts on each view the slots that hold
 * it. The count is a dynamic property of the view, so tables of different controllers share it. A
 * view is deleted once it has neither parent nor slot: release() tests this when a slot lets go,
 * removeFromSuperview() when the parent does.
 */
#include "general/views/ViewSlots.h"

namespace {
const char *const kHolds = "pemvoSlotHolds";
const char *const kSlotsName = "pemvoViewSlots";

// A view never stored has no such property and reads as 0.
int holds(const QWidget *view)
{
    return view->property(kHolds).toInt();
}
} // namespace

ViewSlots::ViewSlots(QWidget *controller) : QObject(controller)
{
    setObjectName(QString::fromLatin1(kSlotsName));
}

ViewSlots::~ViewSlots()
{
    // The views end with their controller, also one that stands in the controller's window (an
    // overlay left there would keep covering the window).
    for (const QPointer<QWidget> &view : std::as_const(m_views)) {
        // The pointer is null when the view was deleted elsewhere.
        if (!view)
            continue;
        view->setProperty(kHolds, 0);
        view->hide();
        view->deleteLater();
    }
}

ViewSlots *ViewSlots::of(const QWidget *controller, bool create)
{
    if (!controller)
        return nullptr;
    auto *found = controller->findChild<ViewSlots *>(QString::fromLatin1(kSlotsName), Qt::FindDirectChildrenOnly);
    if (!found && create)
        found = new ViewSlots(const_cast<QWidget *>(controller));
    return found;
}

QWidget *ViewSlots::view(const QWidget *controller, const QString &key)
{
    ViewSlots *table = of(controller, false);
    return table ? table->m_views.value(key).data() : nullptr;
}

void ViewSlots::setView(QWidget *controller, const QString &key, QWidget *view)
{
    ViewSlots *table = of(controller, true);
    if (!table)
        return;
    QPointer<QWidget> previous = table->m_views.value(key);
    // Storing the same view again must not raise its count, or it would never drop to zero.
    if (previous == view)
        return;
    if (view) {
        view->setProperty(kHolds, holds(view) + 1);
        table->m_views.insert(key, view);
    } else {
        table->m_views.remove(key);
    }
    if (previous)
        release(previous);
}

void ViewSlots::release(QWidget *view)
{
    const int remaining = holds(view) - 1;
    view->setProperty(kHolds, remaining);
    // A view still in a parent survives its last slot; removeFromSuperview() deletes it later.
    if (remaining <= 0 && !view->parentWidget())
        view->deleteLater();
}

void ViewSlots::removeFromSuperview(QWidget *view)
{
    if (!view || !view->parentWidget())
        return;
    view->hide();
    view->setParent(nullptr);
    if (holds(view) <= 0)
        view->deleteLater();
}
