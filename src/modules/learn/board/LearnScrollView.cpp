#include "modules/learn/board/LearnScrollView.h"

#include "modules/learn/board/LearnPDFView.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

LearnScrollView::LearnScrollView(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("LearnScrollView { background: transparent; }"));
    addOberser();
}

LearnScrollView::~LearnScrollView()
{
    removeOberser();
}

void LearnScrollView::addOberser()
{
    if (observed)
        return;
    observed = true;
    // Only this view's own scroll bars drive it: one page's board never moves the PDF view for
    // another's. Only the teacher's actions on them do (a drag, a click, the wheel and the keys
    // all come as actions): a value set in code, or clamped by a new range, is not a scroll.
    connect(horizontalScrollBar(), &QScrollBar::sliderPressed, this, &LearnScrollView::startScroll);
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, &LearnScrollView::startScroll);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, &LearnScrollView::didScroll);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &LearnScrollView::didScroll);
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, &LearnScrollView::endScroll);
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, &LearnScrollView::endScroll);
}

void LearnScrollView::removeOberser()
{
    if (!observed)
        return;
    observed = false;
    disconnect(horizontalScrollBar(), nullptr, this, nullptr);
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
}

void LearnScrollView::startScroll()
{
    keepPDFViewInStep(false);
}
void LearnScrollView::didScroll()
{
    keepPDFViewInStep(true);
}
void LearnScrollView::endScroll()
{
    keepPDFViewInStep(false);
}

void LearnScrollView::keepPDFViewInStep(bool checkScale)
{
    if (checkScale && !(pdfScale > 0))
        return;
    if (!pdfView || !pdfView->hasDocumentView())
        return;
    if (!(pdfScale > 0) || !std::isfinite(pdfScale))
        return;
    // An action has moved the sliders but not yet the values: the sliders are where the layer goes.
    const QPointF origin(horizontalScrollBar()->sliderPosition(), verticalScrollBar()->sliderPosition());
    m_driving = true;
    pdfView->scrollDocumentTo(QPointF(origin.x() / pdfScale, origin.y() / pdfScale));
    m_driving = false;
}

void LearnScrollView::setDocumentView(QWidget *view)
{
    setWidget(view);
    if (view) {
        view->setAutoFillBackground(false);
        view->setAttribute(Qt::WA_TranslucentBackground);
    }
}

QPointF LearnScrollView::documentVisibleOrigin() const
{
    return {double(horizontalScrollBar()->value()), double(verticalScrollBar()->value())};
}

void LearnScrollView::scrollDocumentTo(const QPointF &point)
{
    auto value = [](double v) { return std::isfinite(v) ? int(std::lround(std::clamp(v, -1e9, 1e9))) : 0; };
    horizontalScrollBar()->setValue(value(point.x()));
    verticalScrollBar()->setValue(value(point.y()));
}

void LearnScrollView::alignToPDFView()
{
    if (pdfView && pdfView->hasDocumentView() && documentView())
        scrollDocumentTo(pdfView->visibleDocumentOrigin() * pdfView->scaleFactor());
}

void LearnScrollView::placeDocument(const QRectF &rectInViewport)
{
    QWidget *document = widget();
    if (!document)
        return;
    const QRect rect = rectInViewport.toAlignedRect();
    document->resize(rect.size());
    scrollDocumentTo(QPointF(-rect.x(), -rect.y()));
}

void LearnScrollView::mousePressEvent(QMouseEvent *event)
{
    // A press on the scroll view itself goes nowhere.
    event->accept();
}

bool LearnScrollView::viewportEvent(QEvent *event)
{
    // Presses that reach the viewport (not taken by the drawing layer) end here.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        event->accept();
        return true;
    }
    return QScrollArea::viewportEvent(event);
}

void LearnScrollView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (ScrollerVisibleByMouseDelegate *delegate = scrollerDelegate.get())
        delegate->scrollerChanged();
}
