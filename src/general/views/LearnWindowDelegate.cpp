/*
 * Attaches an event filter to a window as its direct child and forwards activation, deactivation
 * and accepted closes to a delegate. setDelegate finds that child or creates it, then swaps the
 * delegate it holds. After the delegate is cleared the filter stays installed and lets events
 * pass.
 */
#include "general/views/LearnWindowDelegate.h"

#include "general/utils/WeakDelegate.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Relay declares no Q_OBJECT, so a child lookup cannot tell it by type; this name identifies it.
constexpr const char *kRelayName = "LearnWindowDelegateRelay";

// Watches the window's events and passes them to the delegate. A child of the window, so it goes
// with it.
class Relay : public QObject
{
public:
    explicit Relay(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(kRelayName));
        window->installEventFilter(this);
    }

    WeakDelegate<LearnWindowDelegate> delegate;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        LearnWindowDelegate *d = delegate.get();
        if (!d)
            return false;
        switch (event->type()) {
        case QEvent::WindowActivate:
            d->windowDidBecomeKey(m_window);
            break;
        case QEvent::WindowDeactivate:
            d->windowDidResignKey(m_window);
            break;
        case QEvent::Close:
            // The window's own handler decides first; only an accepted close is announced.
            if (!m_closing) {
                // While this is set, a further close event arriving from inside the handler passes
                // through the filter unannounced.
                m_closing = true;
                // event() is protected in QWidget but public in QObject, hence the cast; virtual
                // dispatch still reaches the window's override. A direct call also bypasses event
                // filters, this one included.
                static_cast<QObject *>(m_window.data())->event(event); // the window's own close handling
                m_closing = false;
                // The delegate is fetched again because the close handler may have destroyed it.
                if (event->isAccepted() && delegate.get())
                    delegate->windowWillClose(m_window);
                // The window has already handled the event; returning true keeps Qt from
                // delivering it a second time.
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_closing = false;
};

Relay *relayOf(const QWidget *window)
{
    // The search stays with direct children, so the relay of a widget nested in this window is not
    // taken for the window's own.
    return window ? window->findChild<Relay *>(QLatin1String(kRelayName), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void LearnWindowDelegate::setDelegate(QWidget *window, LearnWindowDelegate *delegate)
{
    if (!window)
        return;
    Relay *relay = relayOf(window);
    if (!relay) {
        if (!delegate)
            return;
        relay = new Relay(window);
    }
    relay->delegate = delegate;
}

LearnWindowDelegate *LearnWindowDelegate::delegate(const QWidget *window)
{
    Relay *relay = relayOf(window);
    return relay ? relay->delegate.get() : nullptr;
}
