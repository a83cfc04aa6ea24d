#pragma once
// An image view that takes the first click even while its window is not active.

#include "general/views/NSImageView.h"

class LearnClickImageView : public NSImageView
{
    Q_OBJECT
public:
    explicit LearnClickImageView(QWidget *parent = nullptr);

    bool acceptsFirstMouse() const { return true; }

signals:
    void mouseDown();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// An image view whose content comes from the factory "LearnGifView"; without one it stays empty.
class LearnGifView : public NSImageView
{
    Q_OBJECT
public:
    static const QString kNibName;
    explicit LearnGifView(const QRect &frame, QWidget *parent = nullptr);
};
