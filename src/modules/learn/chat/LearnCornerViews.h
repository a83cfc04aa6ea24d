#pragma once
// The self-drawing parts of the send-key menu: the label panel with rounded left corners and the
// two tick cells with a rounded top-right or bottom-right corner. Paths are in the view's
// coordinates, origin top-left.

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

class LearnLeftCornersView : public QWidget
{
    Q_OBJECT
public:
    explicit LearnLeftCornersView(qreal corner, QWidget *parent = nullptr);
    qreal corner() const { return m_corner; }
    void setCorner(qreal corner) { m_corner = corner; }
    // Open on the right, where the cells adjoin.
    static QPainterPath outline(const QSizeF &size, qreal corner);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_corner = 24;
};

class LearnCornerCellView : public QWidget
{
    Q_OBJECT
public:
    qreal corner() const { return m_corner; }
    void setCorner(qreal corner) { m_corner = corner; }
    QColor selectedcolor() const { return m_selectedColor; }
    void setSelectedcolor(const QColor &color) { m_selectedColor = color; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    QColor renderColor() const { return m_renderColor; }
    bool userSelected() const { return m_userSelected; }
    // Recomputes the fill from the two colours and redraws.
    void setUserSelected(bool selected);
    // Where the tick goes.
    static QRectF tickRect() { return {9, 11, 12, 8}; }
    virtual QPainterPath outline(const QSizeF &size) const = 0;

protected:
    LearnCornerCellView(bool selected, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_corner = 24;
    QColor m_selectedColor{0x99, 0x99, 0x99};
    QColor m_color{0xcc, 0xcc, 0xcc};
    QColor m_renderColor;
    QPixmap m_image;
    bool m_userSelected = false;
};

class LearnTopRightCornerView : public LearnCornerCellView
{
    Q_OBJECT
public:
    explicit LearnTopRightCornerView(QWidget *parent = nullptr) : LearnCornerCellView(true, parent) {}
    static QPainterPath outline(const QSizeF &size, qreal corner);
    QPainterPath outline(const QSizeF &size) const override { return outline(size, corner()); }
};

class LearnBottomRightCornerView : public LearnCornerCellView
{
    Q_OBJECT
public:
    explicit LearnBottomRightCornerView(QWidget *parent = nullptr) : LearnCornerCellView(false, parent) {}
    static QPainterPath outline(const QSizeF &size, qreal corner);
    QPainterPath outline(const QSizeF &size) const override { return outline(size, corner()); }
};
