#pragma once

#include "general/utils/ScreenshotSource.h"

// Screen pictures through QScreen::grabWindow (X11). Qt cannot composite "the windows below a
// given window", so captureScreenBelowWindow captures the screen as it is: a caller that must
// not appear in the picture hides its window first.
class QtScreenshotSource : public ScreenshotSource
{
public:
    QRectF mainScreenFrame() const override;
    QImage captureScreen(const QRectF &rect) override;
    QImage captureWindow(quint32 windowId, const QRectF &rect) override;
    QImage captureScreenBelowWindow(quint32 windowId, const QRectF &rect) override;
};
