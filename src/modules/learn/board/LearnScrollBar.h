#pragma once
// The board's scroll bar, for the courseware's view and the drawing layers' alike.
//  - Its menu answers when an entry is chosen: Qt's own menu runs an event loop of its own until
//    it closes, and the class must not wait inside one (it may end meanwhile).
//  - It tells a move from a clamp: scrolled() reports every change of its value except the one a
//    new, smaller range forces on a value that no longer fits.

#include <QScrollBar>

class QAbstractScrollArea;

class LearnScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    // The menu's entries are Qt's own texts, translated as Qt's are.
    explicit LearnScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Gives the area a bar of this kind on each axis, both hidden: the area's owner decides which
    // show (showOn()), never Qt's guess from the ranges.
    static void installOn(QAbstractScrollArea *area);
    // Shows the area's bar across and its bar down, or hides them.
    static void showOn(QAbstractScrollArea *area, bool across, bool down);

    // The value whose handle starts at a pixel along the bar (Qt's "Scroll here").
    int valueAt(int pixel) const;

signals:
    // The value moved (by the teacher, a key, the menu, a program): not a new range's clamp.
    void scrolled(int value);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The value as last seen, to tell a new range's clamp from a move.
    int m_last = 0;
};
