/*
 * A single-line text input that takes its hover handling from HoverControl and adds nothing else.
 */
#pragma once

#include "general/views/HoverControl.h"

#include <QLineEdit>

class NSHoverTextField : public HoverControl<QLineEdit>
{
    Q_OBJECT
public:
    explicit NSHoverTextField(QWidget *parent = nullptr) : HoverControl<QLineEdit>(parent) {}
};
