#pragma once

#include <QImage>
#include <QRectF>
#include <QtGlobal>

// Where screen pictures come from. Rectangles are in the global display space: origin at the
// top-left corner of the primary screen, y growing downwards. Tests install their own source
// through LearnLegacyUtil::setScreenshotSource.
class ScreenshotSource
{
public:
    virtual ~ScreenshotSource() = default;

    // The main screen's frame; an empty rectangle when there is no screen.
    virtual QRectF mainScreenFrame() const = 0;
    // Everything visible on screen within `rect`.
    virtual QImage captureScreen(const QRectF &rect) = 0;
    // Only the window `windowId`, within `rect`.
    virtual QImage captureWindow(quint32 windowId, const QRectF &rect) = 0;
    // The screen within `rect` without the window `windowId` and the windows in front of it.
    virtual QImage captureScreenBelowWindow(quint32 windowId, const QRectF &rect) = 0;
};
