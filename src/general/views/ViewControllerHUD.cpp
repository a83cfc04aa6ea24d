/*
 * Shows and hides a controller's progress overlay, which is held in a ViewSlots slot. The show
 * functions get it from liveHUD(), set it up, fade it in and may schedule its hiding; dismissing
 * hides it and empties the slot. Ownership is a property on the overlay: each show clears it, and
 * the show that names an owner sets it again afterwards.
 */
#include "general/views/ProgressHUD.h"
#include "general/views/ViewController.h"
#include "general/views/ViewSlots.h"

#include <QMainWindow>

namespace ViewController {

namespace {
const QString kKey = QString::fromLatin1(progressHUDKey);
const char *const kOwner = "pemvo.hudOwner";

// The overlay to show in: a fresh one when a hide has taken the last one out of its container.
ProgressHUD *liveHUD(QWidget *controller)
{
    ProgressHUD *hud = progressHUD(controller);
    // An overlay that a timed hide took out of its container may still be in the slot; emptying
    // the slot makes progressHUD() build a new one.
    if (!ViewSlots::isInSuperview(hud)) {
        setProgressHUD(controller, nullptr);
        hud = progressHUD(controller);
    }
    // A show without an owner thereby ends the earlier owner's right to dismiss.
    hud->setProperty(kOwner, QVariant());
    return hud;
}
} // namespace

QWidget *hudContainer(QWidget *controller)
{
    QWidget *window = controller->window();
    // Tested first, so a main window passed as its own controller is covered whole and not just
    // over its central widget.
    if (window == controller)
        return controller;
    if (auto *main = qobject_cast<QMainWindow *>(window); main && main->centralWidget())
        return main->centralWidget();
    return window;
}

ProgressHUD *progressHUD(QWidget *controller)
{
    if (auto *hud = qobject_cast<ProgressHUD *>(ViewSlots::view(controller, kKey)))
        return hud;
    auto *hud = new ProgressHUD(hudContainer(controller));
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setCornerRadius(4);
    hud->setBackgroundColor(QColor(0, 0, 0, qRound(0.8 * 255)));
    ViewSlots::setView(controller, kKey, hud);
    return hud;
}

void setProgressHUD(QWidget *controller, ProgressHUD *hud)
{
    ViewSlots::setView(controller, kKey, hud);
}

void showHUD(QWidget *controller)
{
    showHUDWithDuration(controller, -1, [] {});
}

void showHUDWithDuration(QWidget *controller, double duration, std::function<void()> completion)
{
    ProgressHUD *hud = liveHUD(controller);
    hud->setMode(ProgressHUD::Mode::Indeterminate);
    hud->setCompletionBlock(std::move(completion));
    hud->showAnimated(true);
    if (duration >= 0)
        hud->hideAnimated(true, duration);
}

void showHUDWithDetail(QWidget *controller, const QString &detail, double duration, std::function<void()> completion)
{
    ProgressHUD *hud = liveHUD(controller);
    hud->setMode(ProgressHUD::Mode::Indeterminate);
    hud->setCompletionBlock(std::move(completion));
    hud->setLabelText(detail);
    hud->showAnimated(true);
    if (duration > 0)
        hud->hideAnimated(true, duration);
}

void showHUDTextOnly(QWidget *controller, const QString &text, double duration, std::function<void()> completion)
{
    ProgressHUD *hud = liveHUD(controller);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->setMargin(10);
    hud->setLabelText(text);
    hud->setCompletionBlock(std::move(completion));
    hud->showAnimated(true);
    hud->hideAnimated(true, duration);
}

void showAnnularProgressHUDWithDetail(QWidget *controller, const std::optional<QString> &detail)
{
    ProgressHUD *hud = liveHUD(controller);
    hud->setMode(ProgressHUD::Mode::AnnularDeterminate);
    if (detail)
        hud->setLabelText(*detail);
    hud->showAnimated(true);
}

void setAnnularHUDProgressWithProgress(QWidget *controller, float progress)
{
    ProgressHUD *hud = progressHUD(controller);
    if (hud->mode() == ProgressHUD::Mode::AnnularDeterminate)
        hud->setProgress(progress);
}

void dismissHUDWithAnimated(QWidget *controller, bool animated)
{
    ProgressHUD *hud = progressHUD(controller);
    hud->hideAnimated(animated);
    // The overlay may still be fading out; with the slot empty, a show during the fade gets an
    // overlay of its own.
    setProgressHUD(controller, nullptr);
}

void showHUD(QWidget *controller, const QObject *owner)
{
    showHUD(controller);
    // Set after the show, which clears the owner. Just the address is kept, and it does not follow
    // the owner's lifetime, so what hudOwner() returns is for comparing, not for access.
    progressHUD(controller)->setProperty(kOwner, QVariant::fromValue(reinterpret_cast<quintptr>(owner)));
}

const QObject *hudOwner(QWidget *controller)
{
    auto *hud = qobject_cast<ProgressHUD *>(ViewSlots::view(controller, kKey));
    if (!hud || !ViewSlots::isInSuperview(hud))
        return nullptr;
    return reinterpret_cast<const QObject *>(hud->property(kOwner).value<quintptr>());
}

void dismissHUDWithAnimated(QWidget *controller, const QObject *owner, bool animated)
{
    // hudOwner() gives null for an overlay without an owner, so without the first test a null
    // owner would match and dismiss it.
    if (!owner || hudOwner(controller) != owner)
        return;
    dismissHUDWithAnimated(controller, animated);
}

} // namespace ViewController
