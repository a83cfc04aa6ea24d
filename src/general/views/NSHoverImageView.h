/*
 * Joins the image view with the hover handling of HoverControl and adds a click signal, emitted
 * from its own mouse release handler.
 */
#pragma once

#include "general/views/HoverControl.h"
#include "general/views/NSImageView.h"

class NSHoverImageView : public HoverControl<NSImageView>
{
    Q_OBJECT
public:
    explicit NSHoverImageView(QWidget *parent = nullptr) : HoverControl<NSImageView>(parent) {}

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
