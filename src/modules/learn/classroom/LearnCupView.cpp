/*
 * Plays the animated picture and repaints the view at each new frame, fitting the frame to the
 * view's current size while painting.
 */
#include "modules/learn/classroom/LearnCupView.h"

#include <QMovie>
#include <QPainter>

LearnCupView::LearnCupView(QWidget *parent)
    : QWidget(parent)
    , m_movie(new QMovie(QStringLiteral(":/images/encouragecup.gif"), QByteArray(), this))
{
    setObjectName(QStringLiteral("encourageCup"));
    // Clicks go through to what lies beneath the cup.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
    if (m_movie->isValid())
        m_movie->start();
}

bool LearnCupView::hasImage() const
{
    return m_movie->isValid();
}

void LearnCupView::paintEvent(QPaintEvent *)
{
    const QPixmap frame = m_movie->currentPixmap();
    if (frame.isNull() || width() <= 0 || height() <= 0)
        return;
    // The size in logical units: 200 pixels at a ratio of 2 are 100 wide.
    QSizeF size = QSizeF(frame.size()) / frame.devicePixelRatio();
    // Only shrinks: a 200 by 100 frame in a 100 by 100 view becomes 100 by 50, drawn 25 from the
    // top.
    if (size.width() > width() || size.height() > height())
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, frame, QRectF(frame.rect()));
}
