/*
 * Creates nine child pictures whose object names double as the names of the images they load, and
 * places only the cup when the view is resized; the others keep empty rectangles.
 */
#include "modules/learn/participants/LearnEncourageView.h"

#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"

namespace {
NSImageView *picture(QWidget *parent, const QString &name)
{
    auto *view = new NSImageView(parent);
    view->setObjectName(name);
    view->setGeometry(0, 0, 0, 0);
    return view;
}
} // namespace

LearnEncourageView::LearnEncourageView(QWidget *parent) : QWidget(parent)
{
    // Back to front.
    m_cuplight = picture(this, QStringLiteral("cuplight"));
    m_cup = picture(this, QStringLiteral("cup"));
    m_cupstripe = picture(this, QStringLiteral("cupstripe"));
    m_cuptext = picture(this, QStringLiteral("cuptext"));
    // The array counts from 0 and the names from 1, so star(5) reads m_stars[4], while star(0) and
    // star(6) give null.
    for (int i = 0; i < 5; ++i)
        m_stars[i] = picture(this, QStringLiteral("star%1").arg(i + 1));
    // Looking the children up here gives each picture its image from its own name, so a picture
    // added above needs no second entry.
    for (NSImageView *view : findChildren<NSImageView *>(Qt::FindDirectChildrenOnly))
        view->setImage(ViewStyle::namedImage(view->objectName()));
}

NSImageView *LearnEncourageView::star(int index) const
{
    return index >= 1 && index <= 5 ? m_stars[index - 1] : nullptr;
}

void LearnEncourageView::resizeEvent(QResizeEvent *)
{
    // Top-down coordinates: the cup starts a tenth of the height below the top edge.
    const qreal w = width(), h = height();
    m_cup->setGeometry(QRectF(w / 3, h * 0.1, w / 3, h).toRect());
}
