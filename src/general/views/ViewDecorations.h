#pragma once
// Decorations that any widget or button can be given.

#include <QColor>
#include <QFont>
#include <QString>

class QAbstractButton;
class QWidget;

namespace ViewDecorations {

// Name that marks a border layer, so that it can be found and removed again.
inline constexpr const char *kExternalBorderName = "externalBorder";

// Adds a border of `width` in `color` around `view`, drawn above it in its parent (a widget
// cannot draw outside itself). A view without a parent gets nothing added; the border widget
// is returned either way, and is then owned by the caller.
QWidget *addExternalBorder(QWidget *view, qreal width = 2.0, const QColor &color = Qt::white);
// Removes every border added to `view`.
void removeExternalBorders(QWidget *view);
// Removes `border` when it is a border layer; anything else is left alone.
void removeExternalBorder(QWidget *border);

// Sets the title of `button` with its colour, font and alignment.
void setTitle(QAbstractButton *button, const QString &title, const QColor &titleColor, const QFont &font,
              Qt::Alignment alignment = Qt::AlignHCenter);
// The horizontal alignment given by setTitle (centred by default).
Qt::Alignment titleAlignment(const QAbstractButton *button);

} // namespace ViewDecorations
