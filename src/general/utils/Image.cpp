/*
 * Scales an image to cover a target size, cutting the overflow evenly from the two sides that
 * stick out. One method works out the part of the source to keep, in points; the other converts it
 * to pixels and paints it into a new image.
 */
#include "general/utils/Image.h"

#include <QPainter>

#include <cmath>

QRectF Image::aspectFillSourceRect(const QSizeF &imageSize, const QSizeF &newSize)
{
    const double w = imageSize.width(), h = imageSize.height();
    const double W = newSize.width(), H = newSize.height();
    // The larger quotient marks the side with overflow. For 400x200 into 100x100, 4 > 2, so the
    // kept width is 100 * 2 = 200, starting at x = 100. Both target sides must be positive, as
    // they are divisors.
    if (w / W > h / H) {
        const double width = W * (h / H);
        return QRectF((w - width) / 2.0, 0, width, h);
    }
    const double height = H * (w / W);
    return QRectF(0, (h - height) / 2.0, w, height);
}

QImage Image::aspectFillImageWithNewSize(const QImage &image, const QSizeF &newSize)
{
    // Written as a negated comparison so that NaN is refused as well.
    if (image.isNull() || !(newSize.width() > 0) || !(newSize.height() > 0))
        return {};
    // A fractional size is rounded up to whole pixels: 99.5 needs 100.
    const QSizeF pixelSize(std::ceil(newSize.width()), std::ceil(newSize.height()));
    QImage out(pixelSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and a fractional target may not cover its last row
    // or column.
    out.fill(Qt::transparent);
    // The source rectangle is in the image's points; drawImage wants its pixels.
    const double ratio = image.devicePixelRatio();
    const QRectF source = aspectFillSourceRect(image.deviceIndependentSize(), newSize);
    const QRectF sourcePixels(source.x() * ratio, source.y() * ratio, source.width() * ratio, source.height() * ratio);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), newSize), image, sourcePixels);
    // Painting has to end before the image is handed out.
    painter.end();
    return out;
}
