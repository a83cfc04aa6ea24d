/*
 * Draws video frames over a host widget, as a child that covers it and ignores the mouse. The
 * constructor names the child, which is how of() finds it again. setFrame stores an image and asks
 * for a repaint, and paintEvent scales it.
 */
#include "platform/rtc/AgoraRtcFrameView.h"

#include "platform/rtc/AgoraRtcVideoCanvas.h"

#include <QEvent>
#include <QPainter>

AgoraRtcFrameView::AgoraRtcFrameView(QWidget *view, int renderMode) : QWidget(view), m_renderMode(renderMode)
{
    setObjectName(QStringLiteral("AgoraRtcFrameView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(view->rect());
    view->installEventFilter(this);
    show();
}

AgoraRtcFrameView *AgoraRtcFrameView::of(QWidget *view)
{
    return view ? view->findChild<AgoraRtcFrameView *>(QStringLiteral("AgoraRtcFrameView"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void AgoraRtcFrameView::setFrame(const QImage &frame)
{
    // A view moved to another parent while hidden (a zoomed tile) may not have passed on its new
    // size: follow it on every frame as well.
    if (parentWidget() && geometry() != parentWidget()->rect())
        setGeometry(parentWidget()->rect());
    m_frame = frame;
    ++m_framesDrawn;
    update();
}

void AgoraRtcFrameView::clear()
{
    m_frame = QImage();
    update();
}

bool AgoraRtcFrameView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget())
        setGeometry(parentWidget()->rect());
    // The event is only observed; returning true would keep the resize from the host.
    return false;
}

void AgoraRtcFrameView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull() || width() <= 0 || height() <= 0)
        return;
    const Qt::AspectRatioMode mode =
        m_renderMode == AgoraRtcRenderModeFit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding;
    // A 640x480 frame in a 400x400 view becomes 400x300 with black bars when fitted, otherwise
    // about 533x400 with the sides cut off.
    QSize size = m_frame.size().scaled(this->size(), mode);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}
