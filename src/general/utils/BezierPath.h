#pragma once

#include <QPainterPath>

// Path helpers for code that hands shapes to other drawing layers.
class BezierPath
{
public:
    BezierPath() = delete;

    // A new path made of the same move, line and cubic-curve steps, element by element, in
    // order (a closed subpath keeps its closing line). The given path is unchanged.
    static QPainterPath cgPath(const QPainterPath &path);
};
