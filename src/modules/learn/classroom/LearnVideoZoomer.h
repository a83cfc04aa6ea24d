#pragma once
// One participant's video enlarged in a window of its own (a drag window without title bar,
// centred, at the zoom view's size). At most one such window; a new enlargement reuses an open one.
// When that window closes, the video goes back to its tile through the video column.

#include "general/views/LearnDragWindow.h"
#include "general/views/LearnWindowDelegate.h"
#include "modules/learn/classroom/PVVideoZoomingController.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class LearnIMUtil;

class LearnVideoZoomer : public QObject, public LearnWindowDelegate
{
    Q_OBJECT
public:
    // `restore`: the video column's restore (videoZoomOut), run when the window closes.
    LearnVideoZoomer(LearnIMUtil *im, std::function<void()> restore, QObject *parent = nullptr);
    ~LearnVideoZoomer() override;

    void videoZoomInView(QWidget *view, const QString &uid);
    void remoteVideoZoomout();

    // The open window, none after it closed.
    LearnDragWindow *videoZoomingWindow() const { return m_window; }
    // The last zoom view; it stays after its window closed, until the next one replaces it.
    PVVideoZoomingController *videoZoomingViewController() const { return m_viewController; }

    // LearnWindowDelegate (the enlarged-video window)
    void windowWillClose(QWidget *window) override;

private:
    LearnIMUtil *m_im;
    std::function<void()> m_restore;
    QPointer<LearnDragWindow> m_window;
    // Every window made so far that still exists; the previous one goes when a new one comes.
    QPointer<LearnDragWindow> m_lastWindow;
    QPointer<PVVideoZoomingController> m_viewController;
};
