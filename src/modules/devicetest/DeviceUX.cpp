/*
 * Supplies the colours and the two verdict-button styles of the device test and puts a style on a
 * button. makeSet derives a style from one accent colour, and usableButton and unusableButton each
 * keep one such set for the whole run. After apply, the button switches between its normal and
 * hover looks through the handlers installed on it.
 */
#include "modules/devicetest/DeviceUX.h"

#include "general/utils/Color.h"
#include "general/views/ViewDecorations.h"
#include "general/views/ViewStyle.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace DeviceUX {

namespace segment {
QColor backgourndNormal()
{
    return Color::initWithRgb(0xdfdfdf);
}
QColor backgourndSelected()
{
    return Color::initWithRgb(0xf06450);
}
QColor titleNormal()
{
    return Color::initWithRgb(0x666666);
}
QColor titleSelected()
{
    return Qt::white;
}
} // namespace segment

namespace closeButton {
QColor backgroundColor()
{
    return Color::initWithRgb(0xff5f5d);
}
} // namespace closeButton

namespace {
ButtonSet makeSet(qint64 hover)
{
    ButtonSet set;
    set.backgourndNormal = Qt::white;
    set.backgourndHover = Color::initWithRgb(hover);
    set.titleNormal = Color::initWithRgb(hover);
    set.titleHover = Qt::white;
    set.titleFont = ViewStyle::pingFang(18);
    set.shadowColor = Color::initWithRgb(0xff8278, 0.32f);
    set.shadowOffset = QPointF(0, 4);
    return set;
}
} // namespace

const ButtonSet &usableButton()
{
    // Built on the first call, which keeps the font from being created during static
    // initialization, before the application object exists.
    static const ButtonSet set = makeSet(0xf06450);
    return set;
}

const ButtonSet &unusableButton()
{
    static const ButtonSet set = makeSet(0x666666);
    return set;
}

void apply(const ButtonSet &set, DeviceHoverButton *button, const QString &title)
{
    if (!button)
        return;
    auto *shadow = new QGraphicsDropShadowEffect(button);
    shadow->setColor(set.shadowColor);
    shadow->setOffset(set.shadowOffset);
    shadow->setBlurRadius(set.shadowBlurRadius);
    // The button takes ownership of the effect and deletes an earlier one, so a style can be
    // applied again.
    button->setGraphicsEffect(shadow);
    button->setCornerRadius(set.cornerRadius);
    // The border has the hover fill's colour, so it merges with the fill and the handlers need not
    // change it.
    button->setBorder(set.borderWidth, set.backgourndHover);
    button->setBackgroundColor(set.backgourndNormal);
    button->setCursor(Qt::PointingHandCursor);
    ViewDecorations::setTitle(button, title, set.titleNormal, set.titleFont);
    // Style and title are captured by value because the handler outlives this call. A title set
    // elsewhere is overwritten at the next hover, so change it through apply.
    button->setMouseEnterHandle([set, title](QWidget *sender) {
        if (auto *b = qobject_cast<DeviceHoverButton *>(sender)) {
            b->setBackgroundColor(set.backgourndHover);
            ViewDecorations::setTitle(b, title, set.titleHover, set.titleFont);
        }
    });
    button->setMouseExitedHandle([set, title](QWidget *sender) {
        if (auto *b = qobject_cast<DeviceHoverButton *>(sender)) {
            b->setBackgroundColor(set.backgourndNormal);
            ViewDecorations::setTitle(b, title, set.titleNormal, set.titleFont);
        }
    });
}

} // namespace DeviceUX
