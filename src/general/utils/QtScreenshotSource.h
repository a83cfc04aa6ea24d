#pragma once

#include "general/utils/ScreenshotSource.h"

// Screen pictures through QScreen::grabWindow (X11). Qt cannot composite "the windows below a
// given window", so captureScreenBelowWindow captures the screen as it is: a caller that must
// not appear in the picture hides its window first. Without a compositor X11 keeps no pixels of
// covered windows, so a window covered on screen gives no picture of its own.
// The window list comes from the window manager's _NET_CLIENT_LIST_STACKING, else (no window
// manager, as under Xvfb) from the root window's mapped children; X11 lists bottom to top.
class QtScreenshotSource : public ScreenshotSource
{
public:
    QRectF mainScreenFrame() const override;
    QImage captureScreen(const QRectF &rect) override;
    QImage captureWindow(quint32 windowId, const QRectF &rect) override;
    QImage captureScreenBelowWindow(quint32 windowId, const QRectF &rect) override;
    QList<ScreenWindowInfo> onScreenWindows() const override;
};
