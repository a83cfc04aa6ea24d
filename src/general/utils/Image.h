#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

// Image helpers for the image views.
class Image
{
public:
    Image() = delete;

    // A new image of exactly `newSize` (device-independent pixels), filled by the middle of
    // `image` scaled to cover it, the overflow cut away evenly on both sides. A null image for
    // an empty source or a target size that is not positive.
    static QImage aspectFillImageWithNewSize(const QImage &image, const QSizeF &newSize);
    // The part of an image of `imageSize` that aspectFillImageWithNewSize draws.
    static QRectF aspectFillSourceRect(const QSizeF &imageSize, const QSizeF &newSize);
};
