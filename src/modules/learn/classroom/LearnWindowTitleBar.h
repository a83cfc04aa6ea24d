#pragma once
// The classroom's own title bar: a light gradient with the product logo in the middle. A double
// click toggles the window's full screen; a drag moves the window. Its height is its container's.

#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>

class QLabel;

class LearnWindowTitleBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb kTopColor = 0xFBFBFB;
    static constexpr QRgb kBottomColor = 0xF1F1F1;
    static constexpr int kLogoWidth = 110;
    static constexpr int kLogoHeight = 30;

    explicit LearnWindowTitleBar(QWidget *parent = nullptr);

    QLabel *logo() const { return m_logo; }

    // A click ended as the `clickCount`th of a series: the second toggles the full screen of the
    // window that holds the bar (its "toggleFullScreen" slot); any other count does nothing.
    void mouseUpWithClickCount(int clickCount);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void countPress(const QPoint &position);

    QLabel *m_logo;
    int m_clickCount = 0;
    QElapsedTimer m_lastPress;
    QPoint m_lastPressPosition;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
