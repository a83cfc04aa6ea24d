#pragma once
// Colours, fonts, images and tags shared by the controls.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QWidget;

namespace ViewStyle {

// "PingFangSC-Regular" at `size` when it is installed, else the system sans-serif (which falls
// back to a CJK face for Chinese text) of the same size. Sizes are in pixels, as the designs are.
QFont pingFang(int size);
// The system sans-serif at `size` pixels.
QFont systemFont(int size);

// The compiled-in icon ":/icons/<name>.svg" rendered at its own size (or `size` when given) for
// the screen's pixel ratio; a null pixmap when there is no icon of that name.
QPixmap namedImage(const QString &name, const QSize &size = {});

// `image` scaled to fill exactly `size`, the overflow cut away evenly on both sides.
QPixmap aspectFill(const QPixmap &image, const QSize &size);

// Subviews a control finds again by number.
void setTag(QWidget *view, int tag);
int tag(const QWidget *view);
QWidget *viewWithTag(const QWidget *parent, int tag);

} // namespace ViewStyle
