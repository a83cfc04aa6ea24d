/*
 * Turns mouse input into a selection path and paints the mask around it. The event handlers unpack
 * Qt events and pass positions to mouseDownAt, mouseDraggedTo and mouseUpAt; these update the
 * corners and m_cropPath, which paintEvent reads. Hover moves and the end of a drag go to the
 * delegate. The view does not set m_cropFinish itself: once a caller does, presses, drags and
 * releases change nothing.
 */
#include "modules/learn/chat/LearnCropView.h"

#include "general/views/ViewStyle.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

LearnCropView::LearnCropView(QWidget *parent)
    : QWidget(parent)
    , m_cursorImage(ViewStyle::namedImage(QStringLiteral("cursor"), QSize(30, 30)))
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_screenSize = screen->geometry().size();
    // Without tracking, Qt sends move events only while a button is held, and the delegate would
    // get no hover moves.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

// With the 66 by 14 tip, a start at (100, 100) puts the tip's top at 100 - 6 - 14 = 80. A start at
// y = 10 would give -10, so the top is held at 6.
QRectF LearnCropView::tipRect() const
{
    const qreal x = std::min(m_start.x(), m_screenSize.width() - m_tipSize.width());
    const qreal y = std::max(m_start.y() - 6 - m_tipSize.height(), qreal(6));
    return {QPointF(x, y), m_tipSize};
}

void LearnCropView::setAppWindowFrame(const QRectF &frame)
{
    m_cropPath.clear();
    m_cropPath.moveTo(frame.topLeft());
    m_cropPath.lineTo(frame.topRight());
    m_cropPath.lineTo(frame.bottomRight());
    m_cropPath.lineTo(frame.bottomLeft());
    m_cropPath.closeSubpath();
    update();
}

void LearnCropView::mouseDownAt(const QPointF &point)
{
    if (!m_cropFinish)
        m_start = point;
}

void LearnCropView::mouseDraggedTo(const QPointF &point)
{
    if (m_cropFinish)
        return;
    m_move = point;
    const qreal dx = std::abs(m_move.x() - m_start.x());
    const qreal dy = std::abs(m_move.y() - m_start.y());
    if (dx > 5 && dy > 5)
        m_croping = true;
    // Built from two opposite corners, so dragging up or left works as well as down or right.
    m_cropPath.clear();
    m_cropPath.moveTo(m_start);
    m_cropPath.lineTo(m_start.x(), m_move.y());
    m_cropPath.lineTo(m_move);
    m_cropPath.lineTo(m_move.x(), m_start.y());
    m_cropPath.closeSubpath();
    // Drops the fraction but shows at least 1: 120.7 reads as 120 and 0.4 as 1.
    const auto side = [](qreal d) { return std::max<qint64>(1, static_cast<qint64>(d)); };
    m_tip = QStringLiteral("%1 * %2").arg(side(dx)).arg(side(dy));
    update();
}

void LearnCropView::mouseUpAt(const QPointF &point)
{
    if (m_cropFinish)
        return;
    if (LearnCropViewDelegate *receiver = m_delegate.get())
        receiver->mouseUp(point);
}

void LearnCropView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        mouseDownAt(event->position());
}

void LearnCropView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // Only the left button makes a drag; a move with just another button held is reported as
    // hover.
    if (event->buttons() & Qt::LeftButton) {
        mouseDraggedTo(event->position());
        return;
    }
    if (LearnCropViewDelegate *receiver = m_delegate.get())
        receiver->mouseMoved(event->position());
}

void LearnCropView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        mouseUpAt(event->position());
}

void LearnCropView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The mask: everything outside the selection.
    QPainterPath mask;
    // With odd-even filling, a point inside both the view and the selection counts twice and stays
    // clear. An empty path leaves the whole view dark.
    mask.setFillRule(Qt::OddEvenFill);
    mask.addRect(QRectF(rect()));
    mask.addPath(m_cropPath);
    painter.fillPath(mask, grayColor());
    // A hairline around the selection, on its edge.
    painter.setPen(QPen(Qt::black, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(m_cropPath);
    if (m_displayCursor && !m_cursorImage.isNull())
        painter.drawPixmap(QRectF(m_move.x() - 15, m_move.y() - 15, 30, 30), m_cursorImage,
                           QRectF(m_cursorImage.rect()));
    const QRectF tip = tipRect();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_croping) {
        QPainterPath background;
        background.addRoundedRect(tip, 4, 4);
        painter.fillPath(background, Qt::white);
    }
    if (!m_tip.isEmpty()) {
        painter.setPen(Qt::black);
        painter.setFont(ViewStyle::systemFont(12));
        painter.drawText(tip, Qt::AlignCenter, m_tip);
    }
}

LearnHoverBorderImageView::LearnHoverBorderImageView(QWidget *parent) : NSImageView(parent) {}

// The setters only store the pictures, so whoever creates the view must also set the first one
// shown.
void LearnHoverBorderImageView::enterEvent(QEnterEvent *event)
{
    NSImageView::enterEvent(event);
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        setImage(m_hover);
}

void LearnHoverBorderImageView::leaveEvent(QEvent *event)
{
    NSImageView::leaveEvent(event);
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        setImage(m_default);
}
