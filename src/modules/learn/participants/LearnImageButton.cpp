/*
 * Loads both pictures at 34 × 34 once, in the constructor, and stretches the one that matches the
 * pressed state over the whole widget at each paint.
 */
#include "modules/learn/participants/LearnImageButton.h"

#include "general/views/ViewStyle.h"

#include <QPainter>

LearnImageButton::LearnImageButton(const QString &image, const QString &alternateImage, QWidget *parent)
    : QAbstractButton(parent)
    , m_imageName(image)
    , m_alternateName(alternateImage)
    , m_image(ViewStyle::namedImage(image, QSize(34, 34)))
    , m_alternate(ViewStyle::namedImage(alternateImage, QSize(34, 34)))
{
    setFocusPolicy(Qt::NoFocus);
}

void LearnImageButton::paintEvent(QPaintEvent *)
{
    // An alternate that failed to load falls back to the normal picture while the button is held.
    const QPixmap &shown = isDown() && !m_alternate.isNull() ? m_alternate : m_image;
    if (shown.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(rect()), shown, QRectF(shown.rect()));
}
