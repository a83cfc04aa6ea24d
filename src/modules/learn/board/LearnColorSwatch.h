#pragma once
// The pen colour inside the colour button, ringed in white so it also shows on the button's
// highlight, which is nearly the first palette colour.

#include "general/views/NSImageView.h"

class LearnColorSwatch : public NSImageView
{
    Q_OBJECT
public:
    using NSImageView::NSImageView;

protected:
    void paintEvent(QPaintEvent *event) override;
};
