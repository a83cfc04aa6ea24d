#include "modules/learn/classroom/LearnVideoZoomer.h"

#include "general/views/LearnDragWindow.h"
#include "modules/learn/classroom/PVVideoZoomingController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

LearnVideoZoomer::LearnVideoZoomer(LearnIMUtil *im, std::function<void()> restore, QObject *parent)
    : QObject(parent)
    , m_im(im)
    , m_restore(std::move(restore))
{
}

LearnVideoZoomer::~LearnVideoZoomer()
{
    if (m_lastWindow) {
        LearnWindowDelegate::setDelegate(m_lastWindow, nullptr);
        delete m_lastWindow;
    }
}

void LearnVideoZoomer::videoZoomInView(QWidget *view, const QString &uid)
{
    if (!m_window) {
        // The window of the previous enlargement (closed by now) and its zoom view go.
        if (m_lastWindow) {
            LearnWindowDelegate::setDelegate(m_lastWindow, nullptr);
            m_lastWindow->deleteLater();
        }
        // No title bar and no close button; it can be minimised, resized by its edges and moved
        // by a drag anywhere in it.
        auto *window =
            new LearnDragWindow(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
        window->setResizableByEdges(true);
        window->setObjectName(QStringLiteral("videoZoomingWindow"));
        window->setWindowTitle(QStringLiteral("Video"));
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_viewController = new PVVideoZoomingController(*m_im, window);
        layout->addWidget(m_viewController);
        window->resize(PVVideoZoomingController::kWidth, PVVideoZoomingController::kHeight);
        m_window = window;
        m_lastWindow = window;
        window->show();
        LearnWindowDelegate::setDelegate(window, this);
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    m_viewController->setUid(uid);
    m_window->raise();
    m_window->activateWindow();
    m_viewController->setVideoView(view);
}

void LearnVideoZoomer::remoteVideoZoomout()
{
    if (m_viewController)
        m_viewController->zoomOutEvent();
}

void LearnVideoZoomer::windowWillClose(QWidget *window)
{
    // Cleared first, so that the restore's second close of this window comes back no more.
    LearnWindowDelegate::setDelegate(window, nullptr);
    m_window = nullptr;
    if (m_restore)
        m_restore();
}
