#pragma once
// The overlay of the screenshot tool: darkens everything outside the selection (a dragged
// rectangle or the highlighted window), outlines it, shows its size in a tip by the starting
// corner and draws the pointer itself. Coordinates are the view's, origin top-left.

#include "general/utils/WeakDelegate.h"

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QSizeF>
#include <QWidget>

class LearnCropViewDelegate
{
public:
    virtual ~LearnCropViewDelegate() = default;
    // The selection ended at `point`.
    virtual void mouseUp(const QPointF &point) = 0;
    // The pointer moved without a button held.
    virtual void mouseMoved(const QPointF &point) = 0;
};

class LearnCropView : public QWidget
{
    Q_OBJECT
public:
    explicit LearnCropView(QWidget *parent = nullptr);

    QColor grayColor() const { return QColor::fromRgbF(0, 0, 0, 0.6f); }
    const QPainterPath &cropPath() const { return m_cropPath; }
    QPointF start() const { return m_start; }
    void setStart(const QPointF &point) { m_start = point; }
    QPointF move() const { return m_move; }
    void setMove(const QPointF &point) { m_move = point; }
    bool displayCursor() const { return m_displayCursor; }
    void setDisplayCursor(bool display) { m_displayCursor = display; }
    bool cropFinish() const { return m_cropFinish; }
    void setCropFinish(bool finish) { m_cropFinish = finish; }
    bool croping() const { return m_croping; }
    QSizeF tipSize() const { return m_tipSize; }
    QSizeF screenSize() const { return m_screenSize; }
    void setScreenSize(const QSizeF &size) { m_screenSize = size; }
    QString tip() const { return m_tip; }
    // Where the size tip goes: left-aligned with the start, 6 above it, kept on screen.
    QRectF tipRect() const;

    void setDelegate(LearnCropViewDelegate *delegate) { m_delegate = delegate; }
    LearnCropViewDelegate *delegate() const { return m_delegate.get(); }

    // Outlines `frame` as the selection.
    void setAppWindowFrame(const QRectF &frame);

    // The mouse, also callable directly (positions in view coordinates).
    void mouseDownAt(const QPointF &point);
    void mouseDraggedTo(const QPointF &point);
    void mouseUpAt(const QPointF &point);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPainterPath m_cropPath;
    QPointF m_start;
    QPointF m_move;
    bool m_displayCursor = true;
    bool m_cropFinish = false;
    bool m_croping = false;
    QSizeF m_tipSize{66, 14};
    QSizeF m_screenSize;
    QString m_tip;
    QPixmap m_cursorImage;
    WeakDelegate<LearnCropViewDelegate> m_delegate;
};

// An image view that shows `hoverImage` while the pointer is over it (only while the application
// is active) and `defaultImage` after it leaves.
#include "general/views/NSImageView.h"

class LearnHoverBorderImageView : public NSImageView
{
    Q_OBJECT
public:
    explicit LearnHoverBorderImageView(QWidget *parent = nullptr);
    QPixmap defaultImage() const { return m_default; }
    void setDefaultImage(const QPixmap &image) { m_default = image; }
    QPixmap hoverImage() const { return m_hover; }
    void setHoverImage(const QPixmap &image) { m_hover = image; }
    bool acceptsFirstMouse() const { return true; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPixmap m_default;
    QPixmap m_hover;
};
