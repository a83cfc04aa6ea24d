#pragma once
// An image view: shows its image centred, scaled down proportionally when it does not fit, and
// never scaled up. Also the remote and scaled images and the outer border that every image view
// offers.

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class NSImageView : public QWidget
{
    Q_OBJECT
public:
    explicit NSImageView(QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);

    // Layer-style decoration of the view itself.
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    // Shows the placeholder image named `placeholder` until the image at `address` arrives; the
    // placeholder stays when loading fails.
    void setImageWithRemote(const QString &address, const QString &placeholder);
    // Shows the image at `address` scaled to fill `size`, or the placeholder scaled to fill it
    // when loading fails. Nothing shows while loading.
    void setAspectFillImageWithRemote(const QString &address, const QString &placeholder, const QSize &size);
    // `image` scaled to fill `size`; a null image empties the view.
    void setLocalAspectFillImage(const QPixmap &image, const QSize &size);
    // A layer over the image, filled and bordered with `color`, with the view's corner radius.
    QWidget *outerBorder(qreal width, const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
    QColor m_background;
    qreal m_cornerRadius = 0;
};
