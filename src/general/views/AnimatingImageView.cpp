/*
 * Spins the image by letting a looping animation set m_angle and request a repaint, in which
 * paintEvent draws the picture turned about the view's centre. At angle zero the base class paints
 * instead.
 */
#include "general/views/AnimatingImageView.h"

#include <QPainter>
#include <QVariantAnimation>

AnimatingImageView::AnimatingImageView(QWidget *parent) : NSImageView(parent) {}

void AnimatingImageView::startAnimating()
{
    m_isAnimating = true;
    rotateAnimationWithDuration(m_animationDuration);
}

void AnimatingImageView::stopAnimating()
{
    m_isAnimating = false;
    // Deleting the animation also stops it, so no later value can overwrite the angle reset below.
    delete m_rotation;
    m_rotation = nullptr;
    m_angle = 0;
    update();
}

void AnimatingImageView::rotateAnimationWithDuration(double duration)
{
    delete m_rotation;
    m_rotation = new QVariantAnimation(this);
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    // Seconds become milliseconds, 1.5 giving 1500; zero or less gives 1.
    m_rotation->setDuration(qMax(1, int(duration * 1000)));
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
    m_rotation->start();
}

void AnimatingImageView::paintEvent(QPaintEvent *event)
{
    if (m_angle == 0) {
        NSImageView::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_angle);
    // Moves the origin back, so the code below can use ordinary view coordinates.
    painter.translate(-width() / 2.0, -height() / 2.0);
    QPixmap picture = image();
    if (picture.isNull())
        return;
    QSizeF size = picture.deviceIndependentSize();
    // Only shrinks: a 40 by 20 picture in a 20 by 20 view is drawn 20 by 10, starting 5 from the
    // top.
    if (size.width() > width() || size.height() > height())
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.drawPixmap(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), picture,
                       QRectF(picture.rect()));
}
