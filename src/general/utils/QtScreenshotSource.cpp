#include "general/utils/QtScreenshotSource.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <memory>

namespace {

QScreen *screenFor(const QRectF &rect)
{
    if (QScreen *screen = QGuiApplication::screenAt(rect.center().toPoint()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

QRectF QtScreenshotSource::mainScreenFrame() const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? QRectF(screen->geometry()) : QRectF();
}

QImage QtScreenshotSource::captureScreen(const QRectF &rect)
{
    QScreen *screen = screenFor(rect);
    if (!screen || rect.isEmpty())
        return {};
    const QRect r = rect.toAlignedRect().translated(-screen->geometry().topLeft());
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

QImage QtScreenshotSource::captureWindow(quint32 windowId, const QRectF &rect)
{
    QScreen *screen = screenFor(rect);
    if (!screen || rect.isEmpty())
        return {};
    QPoint origin;
    if (std::unique_ptr<QWindow> foreign{QWindow::fromWinId(WId(windowId))})
        origin = foreign->mapToGlobal(QPoint(0, 0));
    const QRect r = rect.toAlignedRect().translated(-origin);
    return screen->grabWindow(WId(windowId), r.x(), r.y(), r.width(), r.height()).toImage();
}

QImage QtScreenshotSource::captureScreenBelowWindow(quint32, const QRectF &rect)
{
    return captureScreen(rect);
}
