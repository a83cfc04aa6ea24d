#pragma once
// A flat button that reports the pointer to its owner's hover handlers and draws itself from
// what its owner sets: a rounded background, an image and a title (colour, font and alignment
// from ViewDecorations::setTitle).

#include "general/views/HoverControl.h"

#include <QColor>
#include <QPixmap>
#include <QPushButton>

class NSHoverButton : public HoverControl<QPushButton>
{
    Q_OBJECT
public:
    explicit NSHoverButton(QWidget *parent = nullptr);

    QColor backgroundColor() const { return m_background; }
    // An invalid colour draws no background.
    void setBackgroundColor(const QColor &color);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    QPixmap image() const { return m_image; }
    // A null pixmap removes the image.
    void setImage(const QPixmap &image);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
    qreal m_cornerRadius = 0;
    QPixmap m_image;
};
