#include "modules/learn/board/LearnScrollView.h"

#include "modules/learn/board/LearnPDFView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace {

// A scroll bar whose menu answers when an entry is chosen: Qt's own menu runs an event loop of its
// own until it closes, and the class must not wait inside one (it may end meanwhile).
class ScrollBar : public QScrollBar
{
public:
    explicit ScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {}

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (!style()->styleHint(QStyle::SH_ScrollBar_ContextMenu, nullptr, this)) {
            QScrollBar::contextMenuEvent(event);
            return;
        }
        const bool across = orientation() == Qt::Horizontal;
        const int here = valueAt(across ? event->pos().x() : event->pos().y());
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(tr("Scroll here"), this, [this, here] { setValue(here); });
        menu->addSeparator();
        const auto add = [this, menu](const QString &text, SliderAction action) {
            menu->addAction(text, this, [this, action] { triggerAction(action); });
        };
        add(across ? tr("Left edge") : tr("Top"), SliderToMinimum);
        add(across ? tr("Right edge") : tr("Bottom"), SliderToMaximum);
        menu->addSeparator();
        add(across ? tr("Page left") : tr("Page up"), SliderPageStepSub);
        add(across ? tr("Page right") : tr("Page down"), SliderPageStepAdd);
        menu->addSeparator();
        add(across ? tr("Scroll left") : tr("Scroll up"), SliderSingleStepSub);
        add(across ? tr("Scroll right") : tr("Scroll down"), SliderSingleStepAdd);
        menu->popup(event->globalPos());
        event->accept();
    }

private:
    // The value whose handle starts at a pixel of the bar's length.
    int valueAt(int pixel) const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        const bool across = orientation() == Qt::Horizontal;
        const int length = across ? handle.width() : handle.height();
        const int first = across ? groove.x() : groove.y();
        const int last = (across ? groove.right() : groove.bottom()) - length + 1;
        return QStyle::sliderValueFromPosition(minimum(), maximum(), pixel - first, last - first, option.upsideDown);
    }
};

} // namespace

LearnScrollView::LearnScrollView(QWidget *parent) : QScrollArea(parent)
{
    setHorizontalScrollBar(new ScrollBar(Qt::Horizontal));
    setVerticalScrollBar(new ScrollBar(Qt::Vertical));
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
    {
        const QScopedValueRollback aligning(m_aligning, m_aligning + 1);
        setWidget(view);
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
        scrollDocumentTo(pdfView->visibleDocumentOrigin() * pdfView->scaleFactor());
}

void LearnScrollView::placeDocument(const QSize &size, const QPoint &origin)
{
    QWidget *document = widget();
    if (!document)
        return;
    const QScopedValueRollback aligning(m_aligning, m_aligning + 1);
    document->resize(size);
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
