#pragma once
// Helpers shared by the widget tests of the shared controls.

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "support/TestSupport.h"

namespace viewstest {

// Shows `window` and makes it the active window, so that hover crossings count.
inline bool showActive(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    return QTest::qWaitForWindowExposed(&window)
           && testsupport::waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
}

// The pointer crossing into and out of `widget`.
inline void enter(QWidget *widget)
{
    QEnterEvent event(QPointF(1, 1), widget->mapTo(widget->window(), QPointF(1, 1)),
                      widget->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(widget, &event);
}

inline void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

} // namespace viewstest
