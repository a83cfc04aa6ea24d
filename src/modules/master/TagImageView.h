#pragma once
// The background of the lesson tag: a start cap, a centre slice repeated across the middle and an
// end cap, stretched to any width. It draws no text; the tag's label lies over it.

#include "general/views/NSImageView.h"

class TagImageView : public NSImageView
{
    Q_OBJECT
public:
    explicit TagImageView(QWidget *parent = nullptr);

protected:
    // Always lays the slices over the whole view, so a partial repaint shows the same pixels as
    // a full one.
    void paintEvent(QPaintEvent *event) override;
};
