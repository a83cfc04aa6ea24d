/*
 * Paints the tag as three images scaled to the view's height: the middle is tiled first, then the
 * caps go over its ends. The sizes are worked out afresh on each paint, so a resize needs no extra
 * state.
 */
#include "modules/master/TagImageView.h"

#include "general/views/ViewStyle.h"

#include <QPainter>

namespace {

// A slice at the view's height, keeping its own proportions.
QPixmap slice(const QString &name, int height)
{
    const QPixmap natural = ViewStyle::namedImage(name);
    if (natural.isNull() || height <= 0)
        return {};
    const QSizeF size = natural.deviceIndependentSize();
    // Width follows height: a 6x12 slice at height 24 becomes 12 wide, and never less than 1.
    const int width = qMax(1, qRound(size.width() * height / size.height()));
    return ViewStyle::namedImage(name, QSize(width, height));
}

} // namespace

TagImageView::TagImageView(QWidget *parent) : NSImageView(parent)
{
    setObjectName(QStringLiteral("tagImageView"));
}

void TagImageView::paintEvent(QPaintEvent *event)
{
    NSImageView::paintEvent(event);
    const QRect bounds = rect();
    const QPixmap left = slice(QStringLiteral("lesson_tag_left"), bounds.height());
    const QPixmap center = slice(QStringLiteral("lesson_tag_center"), bounds.height());
    const QPixmap right = slice(QStringLiteral("lesson_tag_right"), bounds.height());
    if (left.isNull() || center.isNull() || right.isNull())
        return;
    const int leftWidth = qRound(left.deviceIndependentSize().width());
    const int rightWidth = qRound(right.deviceIndependentSize().width());
    QPainter painter(this);
    // At width 100 with 12-wide caps the middle spans 76 from x = 12. At width 20 it is empty, and
    // the right cap, drawn last at x = 8, overlaps the left.
    const QRect middle(leftWidth, 0, qMax(0, bounds.width() - leftWidth - rightWidth), bounds.height());
    if (!middle.isEmpty())
        painter.drawTiledPixmap(middle, center);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(bounds.width() - rightWidth, 0, right);
}
