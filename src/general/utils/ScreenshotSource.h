#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QtGlobal>

// One window on screen as the window system lists it.
struct ScreenWindowInfo
{
    quint32 windowId = 0;
    QString applicationName;
    QRectF frame; // global display space, top-left origin
    int level = 0;
};

// Where screen pictures come from. Rectangles are in the global display space: origin at the
// top-left corner of the primary screen, y growing downwards, in the program's coordinates (as
// the pointer and the program's windows have them, not in screen pixels where the screen is
// scaled). Tests install their own source through LearnLegacyUtil::setScreenshotSource.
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
    // The windows below the window `windowId` within `rect`, whoever owns them: that window and
    // every window in front of it are left out. None where the window system cannot picture that.
    virtual QImage captureScreenBelowWindow(quint32 windowId, const QRectF &rect) = 0;
    // The windows on screen, the front-most first; none where the window system cannot list them.
    virtual QList<ScreenWindowInfo> onScreenWindows() const { return {}; }
};
