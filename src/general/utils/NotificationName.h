#pragma once

#include <QLatin1String>

// The names of the notifications between parts of the program that hold no reference to each
// other. Posting and observing sides use these constants, never their own spelling.
// (The last one has no "Notification" ending; observers match the texts exactly.)
namespace NotificationName {
inline constexpr QLatin1String SelectedScheduleTimeChanged{"SelectedScheduleTimeChangedNotification"};
inline constexpr QLatin1String SelectedScheduleDayChanged{"SelectedScheduleDayChangedNotification"};
inline constexpr QLatin1String ReachabilityChanged{"ReachabilityChangedNotification"};
inline constexpr QLatin1String ShowSettingViewControllerWithAboutTag{
    "ShowSettingViewControllerWithAboutTagNotification"};
inline constexpr QLatin1String DeviceConfigurationFinished{"DeviceConfigurationFinishedNotification"};
inline constexpr QLatin1String SettingViewControllerDidClose{"SettingViewControllerDidCloseNotification"};
inline constexpr QLatin1String LearningClassClosed{"LearningClassClosed"};
// Posted when the teacher signs out: a running classroom ends and the classroom identity goes.
inline constexpr QLatin1String TeacherSignedOut{"TeacherSignedOutNotification"};
} // namespace NotificationName

// The key of the selected lesson's id in the object of SelectedScheduleTimeChanged.
inline constexpr QLatin1String kSelectedScheduleLessonID{"kSelectedScheduleLessonID"};
