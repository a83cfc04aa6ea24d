/*
 * Holds compile-time constants for the lesson pane, with colours packed as 0xRRGGBB integers for
 * Color::initWithRgb().
 */
#pragma once
// The lesson pane's fixed values: its storyboard name, refresh interval, sizes and colours.

#include <QtGlobal>

namespace LessonConstant {
inline constexpr const char *storyboardIdentifier = "lesson_view_controller";
inline constexpr double lessonRefreshInterval = 120.0;
inline constexpr qreal cornerRadius = 8.0;
inline constexpr int titleFontSize = 18;
inline constexpr qint64 startBackgroundColor = 0xf06450;
inline constexpr qint64 startDisabledColor = 0xdcd2d2;
inline constexpr qint64 startHoverColor = 0xff8278;
inline constexpr qint64 memoBackgroundColor = 0x2ec4b6;
inline constexpr qint64 memoHoverColor = 0x28dccc;
// The width and height set both the picture view's fixed size and the size asked for when its
// remote image is loaded.
inline constexpr int lessonImageWidth = 300;
inline constexpr int lessonImageHeight = 200;
inline constexpr qreal lessonImageShadowBlurRadius = 4.0;
inline constexpr float lessonImageShadowAlpha = 0.3f;
} // namespace LessonConstant
