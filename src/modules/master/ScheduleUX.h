#pragma once
// The timetable pane's fixed values: its storyboard name, refresh interval, sizes and colours.

#include <QtGlobal>

namespace ScheduleUX {
inline constexpr const char *storyboardIdentifier = "schedule_view_controller";
inline constexpr double refreshInterval = 120;
inline constexpr int avatarSide = 60;
inline constexpr qreal reloadCornerRadius = 20;
inline constexpr qint64 reloadHoverColor = 0xf7f7f7;
inline constexpr qint64 shadowColor = 0x322828;
inline constexpr float shadowAlpha = 0.3f;
inline constexpr qreal restingShadowBlur = 12;
inline constexpr qreal hoverShadowBlur = 6;
// The lesson id under which the download of all courseware runs.
inline constexpr const char *allLessonsDownloadId = "00000";
} // namespace ScheduleUX
