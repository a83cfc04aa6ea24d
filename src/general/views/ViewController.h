#pragma once
// What every controller widget offers over its window: the progress overlay, the no-data
// placeholder and the no-network bar. The controller keeps each of them in a named slot
// (ViewSlots) and has at most one of each.

#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class CanvasView;
class ImageDetailView;
class ProgressHUD;

namespace ViewController {

// Slot names.
inline constexpr const char *progressHUDKey = "NSViewController.progressHUD";

namespace AssociatedConstant {
inline constexpr const char *emptyDataViewName = "NSViewController.emptyDataViewName";
inline constexpr const char *noNetworkViewName = "NSViewController.noNetworkViewName";
inline constexpr qint64 canvasBackgroundColor = 0xf06350;
inline constexpr float canvasBackgroundAlpha = 0.9f;
inline constexpr int canvasFontSize = 14;
inline constexpr int canvasHeight = 40;
} // namespace AssociatedConstant

// --- Progress overlay ---------------------------------------------------------------------

// Where the overlay goes: the controller's window (its central widget for a main window), or
// the controller itself when it is a window of its own.
QWidget *hudContainer(QWidget *controller);
// The controller's overlay, created in its container when missing.
ProgressHUD *progressHUD(QWidget *controller);
void setProgressHUD(QWidget *controller, ProgressHUD *hud);

void showHUD(QWidget *controller);
// A spinner; hidden after `duration` seconds when it is 0 or more.
void showHUDWithDuration(
    QWidget *controller, double duration, std::function<void()> completion = [] {});
// A spinner with a label; hidden after `duration` seconds when it is more than 0.
void showHUDWithDetail(
    QWidget *controller, const QString &detail, double duration = -1, std::function<void()> completion = [] {});
// Only text; always hidden after `duration` seconds.
void showHUDTextOnly(
    QWidget *controller, const QString &text, double duration = 1, std::function<void()> completion = [] {});
// A progress ring; stays until dismissed.
void showAnnularProgressHUDWithDetail(QWidget *controller, const std::optional<QString> &detail = std::nullopt);
// Sets the ring's progress (0 to 1); does nothing in the other modes.
void setAnnularHUDProgressWithProgress(QWidget *controller, float progress);
// Hides the overlay and forgets it, so that the next show makes a fresh one.
void dismissHUDWithAnimated(QWidget *controller, bool animated = true);

// The overlay of one of several parts that share a controller (the panes of the main window):
// it remembers who showed it, and only that owner's dismiss hides it. Any other show takes the
// overlay over, so an owner never hides what someone else put up after it.
void showHUD(QWidget *controller, const QObject *owner);
void dismissHUDWithAnimated(QWidget *controller, const QObject *owner, bool animated);
// Who showed the overlay that is up now; null when none is up or it has no owner.
const QObject *hudOwner(QWidget *controller);

// --- Placeholders -------------------------------------------------------------------------

enum class EmptyDataType { normal, noNetwork };

ImageDetailView *noDataView(QWidget *controller);
void setNoDataView(QWidget *controller, ImageDetailView *view);
CanvasView *noNetworkView(QWidget *controller);
void setNoNetworkView(QWidget *controller, CanvasView *view);

// Covers the controller's widget with the no-data placeholder (reusing a shown one).
void showNoDataView(QWidget *controller, EmptyDataType dataType, const QPixmap &image = {},
                    const std::optional<QString> &detail = std::nullopt,
                    const std::optional<QString> &buttonTitle = std::nullopt, std::function<void()> action = {});
void dismissNoDataView(QWidget *controller);
// Shows the 40-pixel bar across the top, sliding down into place over one second when animated.
void showNoNetworkCanvasViewWithAnimated(QWidget *controller, bool animated,
                                         const std::optional<QString> &detail = std::nullopt);
void dismissNoNetworkCanvasView(QWidget *controller);

} // namespace ViewController
