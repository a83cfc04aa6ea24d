#pragma once
// A window moved by dragging anywhere on it where no child takes the mouse. Its top edge never
// goes above the top of the primary screen's available area.

#include <QPoint>
#include <QWidget>

class LearnDragWindow : public QWidget
{
    Q_OBJECT
public:
    explicit LearnDragWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::Window);

    // Presses within kResizeMargin of an edge resize the window (a frameless window has no frame
    // to resize it by); elsewhere they move it.
    static constexpr int kResizeMargin = 6;
    void setResizableByEdges(bool resizable) { m_resizable = resizable; }
    bool isResizableByEdges() const { return m_resizable; }
    // The edges a press at `point` (window coordinates) takes along in a resize; none when not
    // resizable or away from the edges.
    Qt::Edges edgesAt(const QPoint &point) const;

    QPoint initialPoint() const { return m_initialPoint; }
    void setInitialPoint(const QPoint &point) { m_initialPoint = point; }

    // The window's new top-left for a drag to `location` (window coordinates) from the press at
    // `initialPoint`, clamped below the top of `available`.
    static QPoint draggedOrigin(const QRect &frame, const QPoint &location, const QPoint &initialPoint,
                                const QRect &available);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_initialPoint;
    bool m_resizable = false;
    Qt::Edges m_resizing;
    QPointF m_resizeStart;
    QRect m_startGeometry;
};

// A plain view on which a press moves the window (the press goes on to the window).
class LearnDraggaleView : public QWidget
{
    Q_OBJECT
public:
    explicit LearnDraggaleView(QWidget *parent = nullptr) : QWidget(parent) {}
    bool mouseDownCanMoveWindow() const { return true; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};

// A view that swallows mouse presses, so that nothing behind it gets them.
class LearnBlockTouchView : public QWidget
{
    Q_OBJECT
public:
    explicit LearnBlockTouchView(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
