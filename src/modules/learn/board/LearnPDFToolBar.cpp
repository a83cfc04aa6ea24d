#include "modules/learn/board/LearnPDFToolBar.h"

#include "general/utils/logger/Log.h"
#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

LearnPDFToolBar::LearnPDFToolBar(QWidget *parent)
    : QWidget(parent),
      zoomOut_(new NSImageView(this)),
      zoomIn_(new NSImageView(this)),
      reset_(new NSImageView(this)),
      goPrevious_(new NSImageView(this)),
      goNext_(new NSImageView(this)),
      pageLabel_(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QSize side(kTargetSide, kTargetSide);
    const std::pair<NSImageView *, const char *> targets[] = {
        {zoomOut_, "zoomout"}, {zoomIn_, "zoomin"}, {reset_, "reset"}, {goPrevious_, "previous"}, {goNext_, "next"}};
    for (const auto &[view, image] : targets) {
        view->setImage(ViewStyle::namedImage(QString::fromLatin1(image), side));
        view->setCursor(Qt::PointingHandCursor);
        view->installEventFilter(this);
    }
    pageLabel_->setAlignment(Qt::AlignCenter);
    pageLabel_->setFont(ViewStyle::systemFont(18));
    pageLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    pageLabel_->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; border: 1px solid "
                                             "#979797; border-radius: 4px; padding: 0 4px; }"));
    layoutTargets();
}

void LearnPDFToolBar::layoutTargets()
{
    const int y = (height() - kTargetSide) / 2;
    int x = kFirstLeft;
    for (NSImageView *view : {zoomOut_, zoomIn_, reset_, goPrevious_}) {
        view->setGeometry(x, y, kTargetSide, kTargetSide);
        x += kTargetSide + kTargetSpacing;
    }
    x = goPrevious_->geometry().right() + 1 + kLabelSpacing;
    pageLabel_->setGeometry(x, y, labelWidth_, kTargetSide);
    goNext_->setGeometry(x + labelWidth_ + kNextSpacing, y, kTargetSide, kTargetSide);
}

void LearnPDFToolBar::setPageNum(const QString &num)
{
    pageLabel_->setText(num);
    labelWidth_ = pageLabel_->sizeHint().width();
    layoutTargets();
}

// The leftmost target (picture "zoomout") enlarges and the second makes smaller.
void LearnPDFToolBar::zoomInEvent()
{
    logInfo(QStringLiteral("点击放大教材"));
    if (LearnPDFToolBarDelegate *receiver = delegate.get())
        receiver->zoomIn();
}

void LearnPDFToolBar::zoomOutEvent()
{
    logInfo(QStringLiteral("点击缩小教材"));
    if (LearnPDFToolBarDelegate *receiver = delegate.get())
        receiver->zoomOut();
}

void LearnPDFToolBar::resetEvent()
{
    logInfo(QStringLiteral("点击reset教材"));
    if (LearnPDFToolBarDelegate *receiver = delegate.get())
        receiver->reset();
}

void LearnPDFToolBar::goPreviousEvent()
{
    logInfo(QStringLiteral("点击上一页"));
    if (LearnPDFToolBarDelegate *receiver = delegate.get())
        receiver->goPrevious();
}

void LearnPDFToolBar::goNextEvent()
{
    logInfo(QStringLiteral("点击下一页"));
    if (LearnPDFToolBarDelegate *receiver = delegate.get())
        receiver->goNext();
}

bool LearnPDFToolBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *view = qobject_cast<QWidget *>(watched);
        if (view && mouse->button() == Qt::LeftButton && view->rect().contains(mouse->position().toPoint())) {
            if (watched == zoomOut_)
                zoomInEvent();
            else if (watched == zoomIn_)
                zoomOutEvent();
            else if (watched == reset_)
                resetEvent();
            else if (watched == goPrevious_)
                goPreviousEvent();
            else if (watched == goNext_)
                goNextEvent();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched != this) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LearnPDFToolBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = QColor::fromRgb(QRgb(kBackgroundColor));
    background.setAlphaF(kBackgroundAlpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

void LearnPDFToolBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTargets();
}
