#pragma once
// A dark translucent panel whose two right-hand corners are rounded: the background of the
// board's tool column.

#include <QWidget>

class LearnRightCornerView : public QWidget
{
    Q_OBJECT
public:
    explicit LearnRightCornerView(QWidget *parent = nullptr);
    qreal corner() const { return 4.0; }
    // The filled outline for a size.
    static QPainterPath cornerPath(const QSizeF &size, qreal corner);

protected:
    void paintEvent(QPaintEvent *event) override;
};
