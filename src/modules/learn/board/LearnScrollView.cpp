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
    // another's. Every change of their values is a scroll (Qt moves them by many paths: actions,
    // a menu, touch, bringing a child into view) except the board's own and a new range's clamp.
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        int &last = m_lastValue[bar->orientation() == Qt::Horizontal ? 0 : 1];
        last = bar->value();
        connect(bar, &QScrollBar::sliderPressed, this, &LearnScrollView::startScroll);
        connect(bar, &QScrollBar::valueChanged, this, [this, bar, &last](int value) {
            // A value outside the range only ever changes by the range's clamp.
            const bool clamped = last < bar->minimum() || last > bar->maximum();
            last = value;
            if (!clamped && m_aligning == 0)
                didScroll();
        });
        connect(bar, &QScrollBar::sliderReleased, this, &LearnScrollView::endScroll);
    }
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
    const QPointF origin = documentVisibleOrigin();
    m_driving = true;
    pdfView->scrollDocumentTo(QPointF(origin.x() / pdfScale, origin.y() / pdfScale));
    m_driving = false;
}

void LearnScrollView::setDocumentView(QWidget *view)
{
    ++m_aligning;
    setWidget(view);
    --m_aligning;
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
    ++m_aligning;
    horizontalScrollBar()->setValue(value(point.x()));
    verticalScrollBar()->setValue(value(point.y()));
    --m_aligning;
}

void LearnScrollView::alignToPDFView()
{
    if (pdfView && pdfView->hasDocumentView() && documentView())
        scrollDocumentTo(pdfView->visibleDocumentOrigin() * pdfView->scaleFactor());
}

void LearnScrollView::placeDocument(const QSize &size, const QPoint &origin)
{
    QWidget *document = widget();
    if (!document)
        return;
    ++m_aligning;
    document->resize(size);
    --m_aligning;
    scrollDocumentTo(origin);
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
