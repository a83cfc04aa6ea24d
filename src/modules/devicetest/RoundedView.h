#pragma once

#include <QColor>
#include <QWidget>

// A plain view filled with one colour within rounded corners (the segment bar's track and
// indicator, page frames).
class RoundedView : public QWidget
{
    Q_OBJECT
public:
    RoundedView(const QColor &color, qreal cornerRadius, QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    qreal m_cornerRadius;
};
