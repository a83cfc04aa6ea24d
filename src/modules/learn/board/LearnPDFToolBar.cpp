/*
 * Places five picture targets and a page label by hand and turns left clicks on the targets into
 * calls on a delegate. The bar filters its pictures' events, so eventFilter alone decides what
 * counts as a click and runs the matching event method, which logs and forwards it. Page text
 * comes in through setPageNum, which measures the label again and moves the next-page target
 * behind it.
 */
#include "modules/learn/board/LearnPDFToolBar.h"

#include "general/utils/logger/Log.h"
#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

LearnPDFToolBar::LearnPDFToolBar(QWidget *parent)
    : QWidget(parent)
    , m_zoomOut(new NSImageView(this))
    , m_zoomIn(new NSImageView(this))
    , m_reset(new NSImageView(this))
    , m_goPrevious(new NSImageView(this))
    , m_goNext(new NSImageView(this))
    , m_pageLabel(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QSize side(kTargetSide, kTargetSide);
    const std::pair<NSImageView *, const char *> targets[] = {{m_zoomOut, "zoomout"},
                                                              {m_zoomIn, "zoomin"},
                                                              {m_reset, "reset"},
                                                              {m_goPrevious, "previous"},
                                                              {m_goNext, "next"}};
    for (const auto &[view, image] : targets) {
        view->setImage(ViewStyle::namedImage(QString::fromLatin1(image), side));
        view->setCursor(Qt::PointingHandCursor);
        view->installEventFilter(this);
    }
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_pageLabel->setFont(ViewStyle::systemFont(18));
    m_pageLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    // The border and padding set here are part of the label's size hint, which setPageNum uses as
    // its width.
    m_pageLabel->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; border: 1px solid "
                                              "#979797; border-radius: 4px; padding: 0 4px; }"));
    layoutTargets();
}

void LearnPDFToolBar::layoutTargets()
{
    // At the usual height of 36, y is 5 and the first four targets start at x = 40, 86, 132 and
    // 178.
    const int y = (height() - kTargetSide) / 2;
    int x = kFirstLeft;
    for (NSImageView *view : {m_zoomOut, m_zoomIn, m_reset, m_goPrevious}) {
        view->setGeometry(x, y, kTargetSide, kTargetSide);
        x += kTargetSide + kTargetSpacing;
    }
    // right() is the last pixel inside a QRect, hence the added 1: 203 + 1 + 10 puts the label at
    // 214, and with its initial width of 46 the next target starts at 275.
    x = m_goPrevious->geometry().right() + 1 + kLabelSpacing;
    m_pageLabel->setGeometry(x, y, m_labelWidth, kTargetSide);
    m_goNext->setGeometry(x + m_labelWidth + kNextSpacing, y, kTargetSide, kTargetSide);
}

void LearnPDFToolBar::setPageNum(const QString &num)
{
    m_pageLabel->setText(num);
    m_labelWidth = m_pageLabel->sizeHint().width();
    layoutTargets();
}

// The leftmost target (picture "zoomout") enlarges and the second makes smaller.
void LearnPDFToolBar::zoomInEvent()
{
    logInfo(QStringLiteral("点击放大教材"));
    // With no receiver set, the click is logged and goes no further.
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
        // Qt keeps sending mouse events to the pressed widget, so a release may land outside the
        // picture; the rectangle test lets the user cancel a click by dragging off.
        if (view && mouse->button() == Qt::LeftButton && view->rect().contains(mouse->position().toPoint())) {
            if (watched == m_zoomOut)
                zoomInEvent();
            else if (watched == m_zoomIn)
                zoomOutEvent();
            else if (watched == m_reset)
                resetEvent();
            else if (watched == m_goPrevious)
                goPreviousEvent();
            else if (watched == m_goNext)
                goNextEvent();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched != this) {
        // Presses are consumed for every button, so the pictures' own press handling never runs.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LearnPDFToolBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // fromRgb ignores the alpha byte and gives an opaque colour, so the transparency has to be set
    // separately.
    QColor background = QColor::fromRgb(QRgb(kBackgroundColor));
    background.setAlphaF(kBackgroundAlpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    // Half the height as radius makes both ends semicircles, 18 at a height of 36.
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

void LearnPDFToolBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The targets are centred vertically, so a new height moves all of them.
    layoutTargets();
}
