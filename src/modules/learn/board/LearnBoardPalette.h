#pragma once
// The board's colour palette: a white card with "Color select", a close control and twelve colour
// items in three rows; a check mark sits on the current colour. What a choice or the close
// control does is the owner's (the board sets the pen colour and closes the card).

#include <QColor>
#include <QList>
#include <QPoint>
#include <QWidget>

#include <functional>

#include "general/views/NSImageView.h"

class LearnCloseButton;
class QLabel;

class LearnBoardPalette : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kSize{520, 366};
    static constexpr int kItemSize = 80;
    static constexpr int kIndicatorSize = 36;
    static constexpr int kWhiteBorderColor = 0xBEBEBE;

    explicit LearnBoardPalette(QWidget *parent = nullptr);

    // The item colours (0xRRGGBB) in build order, and each item's top-left corner on the card.
    static QList<int> itemRgb();
    static QPoint itemOrigin(int index);
    // Where the check mark sits when item `index` is current: 22 points inside its corner.
    static QPoint indicatorOrigin(int index);

    const QList<QWidget *> &paletteItems() const { return m_items; }
    const QList<QColor> &colors() const { return m_colors; }
    NSImageView *paletteIndicator() const { return m_indicator; }
    LearnCloseButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_title; }

    // Moves the check mark onto item `index` (ignored outside the items).
    void showIndicatorAt(int index);

    // A press on an item (its index) and on the close control.
    std::function<void(int index)> itemClicked;
    std::function<void()> closeClicked;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QWidget *> m_items;
    QList<QColor> m_colors;
    NSImageView *m_indicator;
    LearnCloseButton *m_close;
    QLabel *m_title;
};
