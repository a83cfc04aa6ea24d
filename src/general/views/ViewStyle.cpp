/*
 * Supplies pixel-sized fonts, icons rendered from SVG, pictures cropped to a size, and number tags
 * on widgets. Pixmaps are allocated in device pixels and painted in logical ones; the ratio set on
 * the pixmap connects the two.
 */
#include "general/views/ViewStyle.h"

#include "general/utils/Image.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

namespace ViewStyle {

QFont systemFont(int size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(size);
    return font;
}

QFont pingFang(int size)
{
    // Looked up once per run, so a font installed later goes unnoticed.
    static const bool installed = QFontDatabase::families().contains(QStringLiteral("PingFangSC-Regular"));
    if (!installed)
        return systemFont(size);
    QFont font(QStringLiteral("PingFangSC-Regular"));
    font.setPixelSize(size);
    return font;
}

QPixmap namedImage(const QString &name, const QSize &size)
{
    if (name.isEmpty())
        return {};
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    if (!QFile::exists(path))
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // The default QSize is invalid and selects the icon's own size.
    const QSize logical = size.isValid() ? size : renderer.defaultSize();
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(logical * ratio);
    // Set before the painter opens, so that it works in logical units: a 24 x 24 icon at ratio 2
    // fills 48 x 48 pixels.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(logical)));
    return pixmap;
}

QPixmap aspectFill(const QPixmap &image, const QSize &size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const qreal W = size.width(), H = size.height();
    const QRectF source = Image::aspectFillSourceRect(image.deviceIndependentSize(), QSizeF(size));
    const qreal ratio = image.devicePixelRatio();
    QPixmap result(size * ratio);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // drawPixmap takes its source rectangle in the image's device pixels, while the crop was
    // computed in logical ones.
    const QRectF device(source.topLeft() * ratio, source.size() * ratio);
    painter.drawPixmap(QRectF(0, 0, W, H), image, device);
    return result;
}

void setTag(QWidget *view, int tag)
{
    view->setProperty("pemvoTag", tag);
}

int tag(const QWidget *view)
{
    const QVariant value = view->property("pemvoTag");
    // An untagged widget reads as 0, so viewWithTag(parent, 0) also matches children that were
    // never tagged.
    return value.isValid() ? value.toInt() : 0;
}

QWidget *viewWithTag(const QWidget *parent, int value)
{
    const auto children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (tag(child) == value)
            return child;
    }
    return nullptr;
}

} // namespace ViewStyle
