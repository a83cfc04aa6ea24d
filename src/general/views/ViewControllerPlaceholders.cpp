/*
 * Shows and dismisses two placeholders over a controller widget: a picture with text that covers
 * it, and a bar along its top edge. Both views are kept in the controller's ViewSlots under
 * separate keys, so the getters build them on first use and find the same object afterwards.
 * Showing puts the view into the controller and pins it there. Dismissing takes it out of its
 * parent and empties its slot, so the next show starts with a new view.
 */
#include "general/utils/Color.h"
#include "general/utils/Localized.h"
#include "general/views/CanvasView.h"
#include "general/views/ImageDetailView.h"
#include "general/views/NSImageView.h"
#include "general/views/SuperviewPin.h"
#include "general/views/ViewController.h"
#include "general/views/ViewSlots.h"
#include "general/views/ViewStyle.h"

#include <QLabel>
#include <QPropertyAnimation>

namespace ViewController {

namespace {
using namespace AssociatedConstant;
const QString kNoDataKey = QString::fromLatin1(emptyDataViewName);
const QString kNoNetworkKey = QString::fromLatin1(noNetworkViewName);
constexpr int kSlideMs = 1000;

// The callback reads topConstraint when it runs, so one pin serves the whole slide: at
// -canvasHeight the bar lies just above the controller, at 0 it touches the top edge.
void pinBar(CanvasView *bar)
{
    SuperviewPin::pin(bar, [bar](const QRect &bounds) {
        return QRect(bounds.left(), bounds.top() + bar->topConstraint(), bounds.width(), canvasHeight);
    });
}
} // namespace

ImageDetailView *noDataView(QWidget *controller)
{
    // The cast gives null both for an empty slot and for a view of another class; in either case a
    // new view takes over the slot.
    if (auto *view = qobject_cast<ImageDetailView *>(ViewSlots::view(controller, kNoDataKey)))
        return view;
    auto *view = new ImageDetailView;
    view->setBackgroundColor(Qt::white);
    ViewSlots::setView(controller, kNoDataKey, view);
    return view;
}

// Null empties the slot, and noDataView then builds a new view on its next call.
void setNoDataView(QWidget *controller, ImageDetailView *view)
{
    ViewSlots::setView(controller, kNoDataKey, view);
}

CanvasView *noNetworkView(QWidget *controller)
{
    if (auto *view = qobject_cast<CanvasView *>(ViewSlots::view(controller, kNoNetworkKey)))
        return view;
    auto *view = new CanvasView;
    view->setBackgroundColor(Color::initWithRgb(canvasBackgroundColor, canvasBackgroundAlpha));
    view->setFont(ViewStyle::pingFang(canvasFontSize));
    view->setTitleColor(Qt::white);
    ViewSlots::setView(controller, kNoNetworkKey, view);
    return view;
}

void setNoNetworkView(QWidget *controller, CanvasView *view)
{
    ViewSlots::setView(controller, kNoNetworkKey, view);
}

void showNoDataView(QWidget *controller, EmptyDataType dataType, const QPixmap &image,
                    const std::optional<QString> &detail, const std::optional<QString> &buttonTitle,
                    std::function<void()> action)
{
    QPixmap picture;
    QString text;
    std::optional<QString> title;
    std::function<void()> handler;
    switch (dataType) {
    // A caller's button title and action are ignored for this type: title and handler stay empty.
    case EmptyDataType::normal:
        picture = image.isNull() ? ViewStyle::namedImage(QStringLiteral("lesson_no_data")) : image;
        text = detail.value_or(Localized(QStringLiteral("Master.Error.NoData")));
        break;
    case EmptyDataType::noNetwork:
        picture = image.isNull() ? ViewStyle::namedImage(QStringLiteral("lesson_no_network")) : image;
        text = detail.value_or(Localized(QStringLiteral("Master.Error.Network")));
        title = buttonTitle.value_or(Localized(QStringLiteral("Master.Retry")));
        handler = std::move(action);
        break;
    }

    ImageDetailView *placeholder = noDataView(controller);
    // Parenting, stacking and pinning happen once. While the placeholder is still in its parent, a
    // further call only replaces its contents.
    if (!ViewSlots::isInSuperview(placeholder)) {
        // This creates the bar if there is none yet, without showing it. Such a bar has no parent,
        // so the test below falls through to raise().
        CanvasView *bar = noNetworkView(controller);
        placeholder->setParent(controller);
        placeholder->show();
        if (bar->parentWidget() == controller) {
            // stackUnder works between siblings only, hence the parent check. It keeps the network
            // bar visible above the placeholder.
            placeholder->stackUnder(bar);
        } else {
            placeholder->raise();
        }
        // Left, right and bottom flush with the controller; the top one bar-height above it.
        SuperviewPin::pin(placeholder, [](const QRect &bounds) { return bounds.adjusted(0, -canvasHeight, 0, 0); });
    }
    // All four parts are set on every call, so a reused placeholder drops the button and handler
    // of an earlier noNetwork call.
    placeholder->imageView()->setImage(picture);
    placeholder->detailLabel()->setText(text);
    placeholder->setButtonAction(std::move(handler));
    placeholder->setButtonTitle(title);
}

void dismissNoDataView(QWidget *controller)
{
    ImageDetailView *placeholder = qobject_cast<ImageDetailView *>(ViewSlots::view(controller, kNoDataKey));
    // The slot still holds the view here, so this call only hides and unparents it. Emptying the
    // slot afterwards releases the last hold and deletes it.
    if (placeholder)
        ViewSlots::removeFromSuperview(placeholder);
    setNoDataView(controller, nullptr);
}

void showNoNetworkCanvasViewWithAnimated(QWidget *controller, bool animated, const std::optional<QString> &detail)
{
    CanvasView *bar = noNetworkView(controller);
    if (!ViewSlots::isInSuperview(bar)) {
        bar->setParent(controller);
        bar->raise();
        // The start position must be set before pinning, so that the pin finds the bar above the
        // top edge.
        bar->setTopConstraint(-canvasHeight);
        pinBar(bar);
    }
    bar->setDetail(detail.value_or(QStringLiteral("无法连接网络")));
    bar->show();

    const int from = bar->topConstraint();
    // A bar already at 0 has nothing to slide.
    if (!animated || from == 0) {
        bar->setTopConstraint(0);
        return;
    }
    // A slide that is still running is found as a child of the bar and left to finish.
    // DeleteWhenStopped removes it at the end, so it does not block later slides.
    if (bar->findChild<QPropertyAnimation *>(QStringLiteral("pemvoSlideIn")))
        return;
    // The bar is also the parent of the animation, so deleting the bar in mid-slide ends the
    // animation with it.
    auto *slide = new QPropertyAnimation(bar, "topConstraint", bar);
    slide->setObjectName(QStringLiteral("pemvoSlideIn"));
    slide->setDuration(kSlideMs);
    slide->setStartValue(from);
    slide->setEndValue(0);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void dismissNoNetworkCanvasView(QWidget *controller)
{
    auto *bar = qobject_cast<CanvasView *>(ViewSlots::view(controller, kNoNetworkKey));
    // A bar that was created but never placed stays in its slot, ready for the next show.
    if (!bar || !ViewSlots::isInSuperview(bar))
        return;
    bar->hide();
    ViewSlots::removeFromSuperview(bar);
    setNoNetworkView(controller, nullptr);
}

} // namespace ViewController
