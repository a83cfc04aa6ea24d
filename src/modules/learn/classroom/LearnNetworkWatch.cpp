/*
 * For as long as it lives, this object observes reachability notifications and filters them down
 * to those sent by the one monitor that the supplied function returns. An accepted one shows or
 * removes the no-network view, and a recovery also runs the reconnect callback.
 */
#include "modules/learn/classroom/LearnNetworkWatch.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/Reachability.h"
#include "general/views/ViewController.h"

#include <QWidget>

LearnNetworkWatch::LearnNetworkWatch(QWidget *view, std::function<Reachability *()> sharedReachability,
                                     std::function<void()> reconnect, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_shared(std::move(sharedReachability))
    , m_reconnect(std::move(reconnect))
{
    NotificationCenter::instance().addObserver(NotificationName::ReachabilityChanged, this,
                                               [this](const Notification &n) { reachabilityDidChange(n); });
}

LearnNetworkWatch::~LearnNetworkWatch()
{
    // The registered handler captures this, so it has to be gone before the object is.
    NotificationCenter::instance().removeObserver(this);
}

void LearnNetworkWatch::reachabilityDidChange(const Notification &notification)
{
    auto *sender = qobject_cast<Reachability *>(notification.object.value<QObject *>());
    // Asked for on each notification rather than kept, so the comparison uses the monitor current
    // now.
    Reachability *shared = m_shared ? m_shared() : nullptr;
    if (!sender || !shared || sender != shared || !m_view)
        return;
    if (sender->isReachable()) {
        ViewController::dismissNoNetworkCanvasView(m_view);
        if (m_reconnect)
            m_reconnect();
    } else {
        ViewController::showNoNetworkCanvasViewWithAnimated(m_view, true);
    }
}
