/*
 * Paints an optional background and a centred image, both clipped to the rounded corners. Local
 * images arrive through setImage. Remote ones go through the shared RemoteImageLoader, which
 * either loads into the view or hands the result to a callback that scales it and then calls
 * setImage. Border layers are child widgets, independent of the image.
 */
#include "general/views/NSImageView.h"

#include "general/views/RemoteImageLoader.h"
#include "general/views/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// A layer drawn over an image view: filled and bordered with one colour.
class OuterBorderLayer : public QWidget
{
public:
    OuterBorderLayer(QWidget *parent, qreal width, const QColor &color, qreal radius)
        : QWidget(parent)
        , m_width(width)
        , m_color(color)
        , m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("outerBorder"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A QPen of width 0 still draws a one-pixel line, so having no border takes an explicit
        // NoPen.
        painter.setPen(m_width > 0 ? QPen(m_color, m_width) : QPen(Qt::NoPen));
        painter.setBrush(m_color);
        // A pen straddles the outline it follows, so half its width would be cut off at the
        // widget's edge: a width of 4 moves the rectangle in by 2 on each side.
        const qreal inset = m_width / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    }

private:
    qreal m_width;
    QColor m_color;
    qreal m_radius;
};
} // namespace

NSImageView::NSImageView(QWidget *parent) : QWidget(parent) {}

void NSImageView::setImage(const QPixmap &image)
{
    m_image = image;
    // The size hint follows the image, so layouts have to ask for it again.
    updateGeometry();
    update();
}

void NSImageView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void NSImageView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

QSize NSImageView::sizeHint() const
{
    return m_image.isNull() ? QSize(0, 0) : m_image.deviceIndependentSize().toSize();
}

void NSImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        // A clip affects only what is painted after it, so it comes before the background and the
        // image.
        painter.setClipPath(clip);
    }
    if (m_background.isValid())
        painter.fillRect(rect(), m_background);
    if (m_image.isNull())
        return;
    QSizeF size = m_image.deviceIndependentSize();
    // An image that fits keeps its size; 400 by 200 in a 100 by 100 view becomes 100 by 50, drawn
    // at (0, 25).
    if (size.width() > width() || size.height() > height())
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // The source rectangle counts the pixmap's own pixels while the target is in logical units, so
    // a high-density image keeps its detail.
    painter.drawPixmap(target, m_image, QRectF(m_image.rect()));
}

void NSImageView::setImageWithRemote(const QString &address, const QString &placeholder)
{
    // Strict parsing leaves a malformed address invalid, where Qt's default mode would try to
    // repair it.
    RemoteImageLoader::shared()->loadInto(this, QUrl(address, QUrl::StrictMode), ViewStyle::namedImage(placeholder));
}

void NSImageView::setAspectFillImageWithRemote(const QString &address, const QString &placeholder, const QSize &size)
{
    // The load can finish after the view is gone, so the callback goes through a guarded pointer
    // and does nothing once that is null.
    QPointer<NSImageView> guard(this);
    RemoteImageLoader::shared()->loadInto(
        this, QUrl(address, QUrl::StrictMode), QPixmap(),
        [guard, placeholder, size](const QImage &image, const QString &error, ImageCacheType, const QUrl &) {
            if (!guard)
                return;
            // A non-empty error text marks a failed load; the placeholder is looked up only then
            // and scaled to the same size.
            if (error.isEmpty())
                guard->setImage(ViewStyle::aspectFill(QPixmap::fromImage(image), size));
            else
                guard->setImage(ViewStyle::aspectFill(ViewStyle::namedImage(placeholder), size));
        });
}

void NSImageView::setLocalAspectFillImage(const QPixmap &image, const QSize &size)
{
    setImage(image.isNull() ? QPixmap() : ViewStyle::aspectFill(image, size));
}

// Adds a further child layer on each call, owned by the view. Geometry and corner radius are taken
// at the time of the call; later changes to the view do not reach the layer.
QWidget *NSImageView::outerBorder(qreal width, const QColor &color)
{
    auto *layer = new OuterBorderLayer(this, width, color, m_cornerRadius);
    layer->setGeometry(rect());
    // A child added to a parent that is already visible stays hidden until it is shown.
    layer->show();
    layer->raise();
    return layer;
}
