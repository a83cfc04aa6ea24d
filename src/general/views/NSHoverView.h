/*
 * A plain widget that takes its hover handling from HoverControl and adds nothing else.
 */
#pragma once

#include "general/views/HoverControl.h"

#include <QWidget>

class NSHoverView : public HoverControl<QWidget>
{
    Q_OBJECT
public:
    explicit NSHoverView(QWidget *parent = nullptr) : HoverControl<QWidget>(parent) {}
};
