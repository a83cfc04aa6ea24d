#include "modules/learn/board/LearnScrollView.h"

#include "modules/learn/board/LearnScrollBar.h"

#include <QMouseEvent>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

LearnScrollView::LearnScrollView(QWidget *parent) : QScrollArea(parent)
{
    // Bars show as the courseware's do (takeScrolling).
    LearnScrollBar::installOn(this);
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
    const auto scrolled = [this] {
        if (m_aligning == 0)
            didScroll();
    };
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QScrollBar::sliderPressed, this, &LearnScrollView::startScroll);
        // A bar set in place of the board's own cannot tell a clamp from a move: its every change
        // counts.
        if (auto *boardBar = qobject_cast<LearnScrollBar *>(bar))
            connect(boardBar, &LearnScrollBar::scrolled, this, scrolled);
        else
            connect(bar, &QScrollBar::valueChanged, this, scrolled);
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
    keepPDFViewInStep();
}
void LearnScrollView::didScroll()
{
    keepPDFViewInStep();
}
void LearnScrollView::endScroll()
{
    keepPDFViewInStep();
}

void LearnScrollView::keepPDFViewInStep()
{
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
    {
        const QScopedValueRollback aligning(m_aligning, m_aligning + 1);
        setWidget(view);
        applyRanges();
    }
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
    const QScopedValueRollback aligning(m_aligning, m_aligning + 1);
    horizontalScrollBar()->setValue(value(point.x()));
    verticalScrollBar()->setValue(value(point.y()));
}

void LearnScrollView::alignToPDFView()
{
    if (pdfView && pdfView->hasDocumentView() && documentView())
        scrollDocumentTo(pdfView->scrolling().value);
}

void LearnScrollView::takeScrolling(const LearnPDFView::Scrolling &courseware)
{
    const QScopedValueRollback aligning(m_aligning, m_aligning + 1);
    m_maximum = QPoint(std::max(0, courseware.maximum.x()), std::max(0, courseware.maximum.y()));
    LearnScrollBar::showOn(this, m_maximum.x() > 0, m_maximum.y() > 0);
    if (QWidget *document = widget())
        document->resize(courseware.document());
    applyRanges();
    horizontalScrollBar()->setPageStep(std::max(1, courseware.viewport.width()));
    verticalScrollBar()->setPageStep(std::max(1, courseware.viewport.height()));
    scrollDocumentTo(courseware.value);
}

void LearnScrollView::applyRanges()
{
    const QScopedValueRollback aligning(m_aligning, m_aligning + 1);
    horizontalScrollBar()->setRange(0, m_maximum.x());
    verticalScrollBar()->setRange(0, m_maximum.y());
}

bool LearnScrollView::event(QEvent *event)
{
    const bool handled = QScrollArea::event(event);
    // The scroll area measures ranges of its own on these; the courseware's stand.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::StyleChange)
        applyRanges();
    return handled;
}

bool LearnScrollView::eventFilter(QObject *watched, QEvent *event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::Resize)
        applyRanges();
    return handled;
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
    applyRanges();
    if (ScrollerVisibleByMouseDelegate *delegate = scrollerDelegate.get())
        delegate->scrollerChanged();
}
