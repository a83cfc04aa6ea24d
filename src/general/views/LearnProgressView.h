#pragma once
// A horizontal progress bar with rounded left corners. `progress` is the filled fraction of the
// width and is not clamped: the view cuts off whatever lies beyond its edge.

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class LearnProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit LearnProgressView(QWidget *parent = nullptr);

    qreal progress() const { return m_progress; }
    // Redraws, also when the value is unchanged.
    void setProgress(qreal progress);
    qreal corner() const { return m_corner; }
    void setCorner(qreal corner) { m_corner = corner; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }

    static QPainterPath barPath(const QSizeF &size, qreal progress, qreal corner);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_progress = 0;
    qreal m_corner = 8.0;
    QColor m_color;
};
