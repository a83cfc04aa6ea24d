/*
 * Hosts one participant's render view on a dark panel, with a zoom-out button floating above it.
 * setVideoView() moves the view in, the pointer entering or leaving shows or hides the button, and
 * a click runs zoomOutEvent(). That message names the stored uid, so setUid() must be called
 * before the button is used.
 */
#include "modules/learn/classroom/PVVideoZoomingController.h"

#include "general/utils/LearnAsyncUtil.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/classroom/MouseAcceptImageView.h"
#include "modules/learn/im/LearnIMUtil.h"

PVVideoZoomingController::PVVideoZoomingController(LearnIMUtil &im, QWidget *parent)
    : QWidget(parent)
    , m_im(im)
    , m_videoContainer(new QWidget(this))
    , m_zoomOut(new MouseAcceptImageView(this))
{
    setObjectName(QStringLiteral("videoZooming"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#videoZooming { background: #1e1e1e; }"));
    resize(kWidth, kHeight);
    m_videoContainer->setGeometry(rect());
    m_zoomOut->setObjectName(QStringLiteral("zoomOut"));
    m_zoomOut->setAttribute(Qt::WA_TranslucentBackground);
    m_zoomOut->setPixmap(ViewStyle::namedImage(QStringLiteral("video_zoomout"), {kButtonSize, kButtonSize}));
    m_zoomOut->setAlignment(Qt::AlignCenter);
    m_zoomOut->resize(kButtonSize, kButtonSize);
    m_zoomOut->setToolTip(QStringLiteral("Back to the tile"));
    m_zoomOut->raise();
    connect(m_zoomOut, &MouseAcceptImageView::clicked, this, &PVVideoZoomingController::zoomOutEvent);
    setMouseTracking(true);
    // Visible from the start, whatever the pointer did while the window opened.
    QPointer<PVVideoZoomingController> weak(this);
    // The guard covers a panel deleted before the block runs. Hiding first makes the show a real
    // change even if the button is already visible.
    LearnAsyncUtil::asyncMainWithBlock([weak] {
        if (!weak)
            return;
        weak->m_zoomOut->setHidden(true);
        weak->m_zoomOut->setHidden(false);
    });
}

void PVVideoZoomingController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_videoContainer->setGeometry(rect());
    // At 730 x 550 this gives x = 343 and y = 486, 20 above the bottom edge.
    m_zoomOut->move((width() - kButtonSize) / 2, height() - 20 - kButtonSize);
}

void PVVideoZoomingController::setVideoView(QWidget *view)
{
    if (view) {
        // The container now owns the view and deletes it with itself unless it is given another
        // parent first.
        view->setParent(m_videoContainer);
        // Size limits left over from the tile would otherwise clamp the geometry set below.
        view->setMinimumSize(0, 0);
        view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        view->setGeometry(0, 0, kWidth, kHeight);
        view->show();
        m_zoomOut->raise();
    }
    m_videoView = view;
}

void PVVideoZoomingController::zoomOutEvent()
{
    // Sent before closing, since closing may end this panel. A panel that is its own window only
    // sends.
    m_im.sendUnHighlightUserMessage(m_uid);
    if (QWidget *holder = window(); holder != this)
        holder->close();
}

void PVVideoZoomingController::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_zoomOut->setVisible(true);
}

void PVVideoZoomingController::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_zoomOut->setVisible(false);
}
