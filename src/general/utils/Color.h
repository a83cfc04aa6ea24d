#pragma once

#include <QColor>
#include <QtGlobal>

// Colours written as 0xRRGGBB, the way the views name them (0xF06450, 0xFF8278 ...).
class Color
{
public:
    Color() = delete;

    // Only the lowest 24 bits count. Alpha is clamped to 0..1 (QColor has no other range).
    static QColor initWithRgb(qint64 rgb, float alpha = 1.0f);
};
