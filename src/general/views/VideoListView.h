#pragma once
// Stacks its children from the top, in the order they were added, with `spaceBetween` below each,
// and takes the height of the stack. It lays out only when updateFrame() is called.

#include <QWidget>

class VideoListView : public QWidget
{
    Q_OBJECT
public:
    explicit VideoListView(QWidget *parent = nullptr) : QWidget(parent) {}

    qreal spaceBetween() const { return m_spaceBetween; }
    void setSpaceBetween(qreal space) { m_spaceBetween = space; }

    // Each child keeps its x and size; the list keeps its origin and width. The stack starts at
    // the same place every time, so repeated calls give the same layout.
    void updateFrame();

private:
    qreal m_spaceBetween = 5.6;
};
