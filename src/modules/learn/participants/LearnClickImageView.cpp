#include "modules/learn/participants/LearnClickImageView.h"

#include "general/views/Storyboard.h"

#include <QMouseEvent>

// Qt hands a click in an inactive window to the widget under it, so the first click arrives.
LearnClickImageView::LearnClickImageView(QWidget *parent) : NSImageView(parent) {}

void LearnClickImageView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit mouseDown();
}

const QString LearnGifView::kNibName = QStringLiteral("LearnGifView");

LearnGifView::LearnGifView(const QRect &frame, QWidget *parent) : NSImageView(parent)
{
    setGeometry(frame);
    QWidget *content = Storyboard::instantiateInitialController(kNibName);
    if (!content)
        return;
    content->setParent(this); // frame as the factory gave it, no layout
    content->show();
}
