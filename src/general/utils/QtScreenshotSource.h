#pragma once

#include "general/utils/ScreenshotSource.h"

class QScreen;

// Screen pictures through QScreen::grabWindow (X11). The screen below a given window comes from the
// X Composite extension: made, the source has the server keep every top-level window's contents off
// screen (automatic redirection, the screen looks the same), and paints the windows below the given
// one from them, bottom to top. Made early, so that windows covered later are whole in the
// picture; a window covered when the source was made is whole once its owner has repainted it.
// Without Composite (or another platform than X11) that picture is none. captureWindow reads the
// window's own contents from the same off-screen copy, whatever covers it; without one it grabs
// from the screen, and a window covered there gives no picture.
// The window list comes from the window manager's _NET_CLIENT_LIST_STACKING, else (no window
// manager, as under Xvfb) from the root window's mapped children; X11 lists bottom to top. The X
// server counts screen pixels: its frames are turned into the program's coordinates, and the
// rectangles asked for into screen pixels, by the scale Qt gives each screen.
class QtScreenshotSource : public ScreenshotSource
{
public:
    QtScreenshotSource();

    QRectF mainScreenFrame() const override;
    QImage captureScreen(const QRectF &rect) override;
    QImage captureWindow(quint32 windowId, const QRectF &rect) override;
    QImage captureScreenBelowWindow(quint32 windowId, const QRectF &rect) override;
    QList<ScreenWindowInfo> onScreenWindows() const override;

    // A window's picture (0: the whole screen), in screen pixels, read through an X connection of
    // the calling thread's own: a thread other than the window's takes it while the window's thread
    // goes on. Null without an X server or when the window is not on screen. Any thread.
    static QImage grabWindowOnThisThread(quint32 windowId);

private:
    // The window's part of `rect` from its off-screen copy; none without one.
    QImage redirectedContents(quint32 windowId, const QRectF &rect, const QScreen *screen) const;

    [[maybe_unused]] bool m_composited = false;
};
