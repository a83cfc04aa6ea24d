#pragma once
// Opening the settings sheet on the main window, and the alert that offers a newer version; the
// timetable, the menu's About item and the main window's own update check share them.

#include <QString>

#include <optional>

class AlertView;
class QWidget;
struct AppVersion;

namespace SettingPresenter {

// The settings' About row, which the menu's About item opens.
inline constexpr int kAboutRow = 2;

// Makes a new "setting_controller" and shows it as a window-modal sheet on `host`'s window (the
// main window when none is given), opening on `row` when one is given (set before its first page
// is made). `fromButton` logs the button's line first. Answers the sheet, or none (logged) when
// there is no controller or no window to hang it on.
QWidget *presentSettingViewController(QWidget *host, std::optional<int> row, bool fromButton);

// Whether the desktop may be handed `address` to open: a valid http or https URL with a host.
bool isOpenableDownloadUrl(const QString &address);

// The alert that a newer version exists, with its notes as plain text. OK logs `okLogText` and
// opens the download address when it is a web address. Shown application-modal without waiting;
// the alert deletes itself once dismissed.
AlertView *showNewerVersionAlert(const AppVersion &version, const QString &okLogText);

} // namespace SettingPresenter
