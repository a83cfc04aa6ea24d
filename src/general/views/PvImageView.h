#pragma once
// An image view on which a press moves the window (the press goes on to the window).

#include "general/views/NSImageView.h"

class PvImageView : public NSImageView
{
    Q_OBJECT
public:
    explicit PvImageView(QWidget *parent = nullptr) : NSImageView(parent) {}
    bool mouseDownCanMoveWindow() const { return true; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
