/*
 * Draws one page of a borrowed PDF document inside a nested scroll area and keeps a picture of
 * only its visible pixels. Changes of document, page or scale recompute the scroll ranges, ask for
 * a repaint and then signal what changed. Painting and the geometry queries share
 * documentOriginInViewport, which centres the document on an axis where it fits and follows the
 * scroll bar where it does not. Since geometry may be asked for before the widget is shown,
 * ensureLaidOut brings the nested area up to date first.
 */
#include "modules/learn/board/LearnPDFView.h"

#include "modules/learn/board/LearnScrollBar.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// Holds no content widget: painting, scrolling and resizing are handed to the owner, which works
// out ranges and positions itself.
class LearnPDFView::ScrollArea : public QAbstractScrollArea
{
public:
    explicit ScrollArea(LearnPDFView *owner) : QAbstractScrollArea(owner), m_owner(owner)
    {
        setFrameShape(QFrame::NoFrame);
        // The view decides which bars show (updateScrollRanges).
        LearnScrollBar::installOn(this);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(viewport());
        m_owner->paintViewport(painter);
    }
    void scrollContentsBy(int, int) override
    {
        // The whole viewport is repainted instead of shifting pixels, because the page is drawn
        // from a picture that matches one visible part only.
        viewport()->update();
        emit m_owner->documentScrolled();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        m_owner->updateScrollRanges();
    }
    bool viewportEvent(QEvent *event) override
    {
        // The base class turns a viewport resize into resizeEvent, so the ranges are already
        // recomputed when listeners hear of the new size.
        const bool handled = QAbstractScrollArea::viewportEvent(event);
        // Scroll bars coming and going move a centred page.
        if (event->type() == QEvent::Resize)
            emit m_owner->viewportResized();
        return handled;
    }

private:
    LearnPDFView *m_owner;
};

LearnPDFView::LearnPDFView(QWidget *parent) : QWidget(parent)
{
    m_scrollArea = new ScrollArea(this);
}

LearnPDFView::~LearnPDFView() = default;

void LearnPDFView::setDocument(QPdfDocument *document)
{
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    // A new document can have the same page index, scale and visible part as the old one, so the
    // picture must be dropped explicitly.
    m_cache = QImage();
    m_cachePage = -1;
    const int oldPage = m_currentPage;
    // pageCount is 0 until the document is ready, so one set before it has loaded leaves the view
    // at -1 until it is set again.
    m_currentPage = pageCount() > 0 ? 0 : -1;
    if (m_document)
        connect(m_document, &QObject::destroyed, this, [this] { documentDestroyed(); });
    updateScrollRanges();
    m_scrollArea->viewport()->update();
    // Listeners hear about the index, not the document: swapping one document for another while on
    // page 0 emits nothing.
    if (oldPage != m_currentPage)
        emit currentPageChanged(m_currentPage);
}

void LearnPDFView::documentDestroyed()
{
    // Cleared first so that setDocument does not try to disconnect from an object that is being
    // destroyed.
    m_document = nullptr;
    setDocument(nullptr);
}

int LearnPDFView::pageCount() const
{
    if (!m_document || m_document->status() != QPdfDocument::Status::Ready)
        return 0;
    return std::max(0, m_document->pageCount());
}

bool LearnPDFView::goToPage(int index)
{
    // This also covers a missing or unready document, whose page count is 0. Asking for the page
    // already shown succeeds without a signal.
    if (index < 0 || index >= pageCount())
        return false;
    if (index != m_currentPage) {
        m_currentPage = index;
        updateScrollRanges();
        m_scrollArea->viewport()->update();
        emit currentPageChanged(index);
    }
    return true;
}

bool LearnPDFView::canGoToPreviousPage() const
{
    return m_currentPage > 0;
}
bool LearnPDFView::canGoToNextPage() const
{
    return m_currentPage >= 0 && m_currentPage + 1 < pageCount();
}

void LearnPDFView::goToPreviousPage()
{
    if (canGoToPreviousPage())
        goToPage(m_currentPage - 1);
}

void LearnPDFView::goToNextPage()
{
    if (canGoToNextPage())
        goToPage(m_currentPage + 1);
}

void LearnPDFView::setScaleFactor(double factor)
{
    if (!std::isfinite(factor) || factor <= 0)
        return;
    factor = std::clamp(factor, kMinScaleFactor, kMaxScaleFactor);
    if (factor == m_scaleFactor)
        return;
    // Keep the document point at the viewport's top-left where it was.
    const QPointF origin = visibleDocumentOrigin();
    // The origin above had to be read at the old scale. Ranges come next, because a scroll bar
    // cuts values to its range: going from scale 1 to 2 with 100 scrolled needs room for 200.
    m_scaleFactor = factor;
    updateScrollRanges();
    scrollDocumentTo(origin);
    m_scrollArea->viewport()->update();
    emit scaleFactorChanged(factor);
}

void LearnPDFView::zoomIn()
{
    // Two steps from 1.0 give about 2.0; the sixth gives about 8 and the seventh is cut to the
    // limit of 10.
    setScaleFactor(m_scaleFactor * kZoomStep);
}
void LearnPDFView::zoomOut()
{
    setScaleFactor(m_scaleFactor / kZoomStep);
}

QSizeF LearnPDFView::pageSize() const
{
    if (m_currentPage < 0 || !m_document)
        return {};
    const QSizeF size = m_document->pagePointSize(m_currentPage);
    // A side that is not finite or not positive counts as 0, so later size arithmetic stays
    // finite.
    auto side = [](double v) { return std::isfinite(v) && v > 0 ? std::min(v, kMaxPagePoints) : 0.0; };
    return {side(size.width()), side(size.height())};
}

QSizeF LearnPDFView::documentBounds() const
{
    if (m_currentPage < 0)
        return {};
    const QSizeF page = pageSize();
    return {page.width() + 2 * kPageMargin, page.height() + 2 * kPageMargin};
}

QSizeF LearnPDFView::documentFrameSize() const
{
    // The margins scale with the page: a 595 × 842 page has bounds of 607 × 854 and takes 1214 ×
    // 1708 at scale 2.
    return documentBounds() * m_scaleFactor;
}
QSizeF LearnPDFView::pageViewBounds() const
{
    return pageSize() * m_scaleFactor;
}

void LearnPDFView::ensureLaidOut() const
{
    // Resize events reach hidden widgets only when they are shown; geometry is asked for earlier.
    if (m_scrollArea->geometry() != rect())
        m_scrollArea->setGeometry(rect());
    if (m_scrollArea->testAttribute(Qt::WA_PendingResizeEvent)) {
        // The flag is cleared before sending, so a nested call finds nothing pending and does not
        // send the event again.
        m_scrollArea->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resize(m_scrollArea->size(), QSize());
        QCoreApplication::sendEvent(m_scrollArea, &resize);
    }
}

QPointF LearnPDFView::documentOriginInViewport() const
{
    ensureLaidOut();
    const QSizeF doc = documentFrameSize();
    const QSize viewport = m_scrollArea->viewport()->size();
    // The fit test uses pixelExtent, as the scroll ranges do, so a rounding excess does not switch
    // from centring to scrolling. A 607 wide document in a 1000 wide viewport starts at 196.5.
    const double x = pixelExtent(doc.width()) <= viewport.width()
                         ? (viewport.width() - doc.width()) / 2
                         : -double(m_scrollArea->horizontalScrollBar()->value());
    const double y = pixelExtent(doc.height()) <= viewport.height()
                         ? (viewport.height() - doc.height()) / 2
                         : -double(m_scrollArea->verticalScrollBar()->value());
    return {x, y};
}

std::optional<QRectF> LearnPDFView::pageFrame() const
{
    if (m_currentPage < 0)
        return std::nullopt;
    const QPointF origin = documentOriginInViewport();
    const QSizeF page = pageViewBounds();
    const QPointF viewportOffset = m_scrollArea->viewport()->mapTo(this, QPoint(0, 0));
    const double left = viewportOffset.x() + origin.x() + kPageMargin * m_scaleFactor;
    const double top = viewportOffset.y() + origin.y() + kPageMargin * m_scaleFactor;
    // Turns the top-based position into one measured from the bottom: in a view 800 high, a page
    // 400 high whose top is at 100 gets y = 300.
    return QRectF(left, height() - (top + page.height()), page.width(), page.height());
}

QPointF LearnPDFView::visibleDocumentOrigin() const
{
    const QPointF origin = documentOriginInViewport();
    // Negative on an axis where the document is centred with room to spare.
    return {-origin.x() / m_scaleFactor, -origin.y() / m_scaleFactor};
}

LearnPDFView::Scrolling LearnPDFView::scrolling() const
{
    ensureLaidOut();
    const QWidget *viewport = m_scrollArea->viewport();
    const QScrollBar *across = m_scrollArea->horizontalScrollBar();
    const QScrollBar *down = m_scrollArea->verticalScrollBar();
    return {QRect(viewport->mapTo(this, QPoint(0, 0)), viewport->size()), QPoint(across->value(), down->value()),
            QPoint(across->maximum(), down->maximum())};
}

int LearnPDFView::pixelExtent(double extent)
{
    constexpr double kTolerance = 0.01;
    if (!std::isfinite(extent) || extent <= 0)
        return 0;
    // 1000.004 becomes 1000 and 1000.3 becomes 1001. The cap keeps the conversion to int in range.
    return int(std::ceil(std::min(extent, 1e9) - kTolerance));
}

void LearnPDFView::scrollDocumentTo(const QPointF &documentPoint)
{
    // Clamped before rounding so the result fits an int; the bars then cut it to their own range,
    // so a negative origin from a centred page ends at 0.
    auto toValue = [this](double v) {
        const double scaled = v * m_scaleFactor;
        return std::isfinite(scaled) ? int(std::lround(std::clamp(scaled, -1e9, 1e9))) : 0;
    };
    m_scrollArea->horizontalScrollBar()->setValue(toValue(documentPoint.x()));
    m_scrollArea->verticalScrollBar()->setValue(toValue(documentPoint.y()));
}

void LearnPDFView::updateScrollRanges()
{
    ensureLaidOut();
    // A document that fits the whole view gets no bar on either axis. One that does not fit an
    // axis gets a bar there, which takes room from the other axis: that may need its bar too.
    // Ranges are then measured against the viewport those bars leave.
    const QSizeF doc = documentFrameSize();
    const QSize extent(pixelExtent(doc.width()), pixelExtent(doc.height()));
    const QSize whole = m_scrollArea->contentsRect().size();
    QScrollBar *across = m_scrollArea->horizontalScrollBar();
    QScrollBar *down = m_scrollArea->verticalScrollBar();
    const int acrossHeight = across->sizeHint().height();
    const int downWidth = down->sizeHint().width();
    bool acrossBar = extent.width() > whole.width();
    bool downBar = extent.height() > whole.height();
    // Only when exactly one bar is needed can it force the other. With bars 10 thick, a 995 × 1200
    // document in a 1000 × 800 area needs the vertical bar, which leaves 990 for the width, so
    // both show and the maximums are 5 and 410.
    if (acrossBar != downBar) {
        acrossBar = acrossBar || extent.width() > whole.width() - downWidth;
        downBar = downBar || extent.height() > whole.height() - acrossHeight;
    }
    const QSize viewport(std::max(0, whole.width() - (downBar ? downWidth : 0)),
                         std::max(0, whole.height() - (acrossBar ? acrossHeight : 0)));
    auto setRange = [](QScrollBar *bar, int content, int visible, bool shown) {
        bar->setRange(0, shown ? std::max(0, content - visible) : 0);
        bar->setPageStep(std::max(1, visible));
        bar->setSingleStep(20);
    };
    setRange(across, extent.width(), viewport.width(), acrossBar);
    setRange(down, extent.height(), viewport.height(), downBar);
    LearnScrollBar::showOn(m_scrollArea, acrossBar, downBar);
}

void LearnPDFView::paintViewport(QPainter &painter)
{
    if (m_currentPage < 0 || !m_document)
        return;
    const QPointF origin = documentOriginInViewport();
    const QRectF pageRect(origin + QPointF(kPageMargin, kPageMargin) * m_scaleFactor, pageViewBounds());
    // The page takes whole pixels, rounded as the drawing layer over it is, and is rendered to
    // exactly those: no pixel past its edge shows the paper around a fractional page.
    const QRect pagePixels = pageRect.toRect();
    const QRect visible = pagePixels.intersected(m_scrollArea->viewport()->rect());
    if (visible.isEmpty())
        return;
    // The white paper is painted first and remains if rendering yields no picture.
    painter.fillRect(visible, Qt::white);

    // The visible part, in page pixels at the current scale.
    const QRect clip = visible.translated(-pagePixels.topLeft());
    // The visible part belongs to the key, so scrolling renders anew while a plain repaint reuses
    // the picture.
    if (m_cachePage != m_currentPage || m_cacheScale != m_scaleFactor || m_cacheRect != clip
        || m_cachePageSize != pagePixels.size() || m_cache.isNull()) {
        const double ratio = painter.device()->devicePixelRatioF();
        // k is the number of rendered pixels per page pixel. A visible part of 4000 × 3000 at
        // ratio 2 would take 48 million pixels, over the limit of about 16.8 million, so k drops
        // to about 1.18 and the picture is stretched when drawn.
        double k = ratio;
        const double pixels = double(clip.width()) * clip.height() * k * k;
        // A thousandth to spare for the row and column past the part (below).
        if (pixels > double(kMaxRenderPixels))
            k *= std::sqrt(double(kMaxRenderPixels) / pixels) * 0.999;
        QPdfDocumentRenderOptions options;
        // The scaled size describes the whole page; the clip rectangle set below picks the part of
        // it that is rendered.
        options.setScaledSize(
            QSize(int(std::lround(pagePixels.width() * k)), int(std::lround(pagePixels.height() * k))));
        const QRect scaledClip(int(std::floor(clip.x() * k)), int(std::floor(clip.y() * k)),
                               std::max(1, int(std::lround(clip.width() * k))),
                               std::max(1, int(std::lround(clip.height() * k))));
        // QtPdf leaves the last row and column of a clip that ends on the page's edge unpainted:
        // one more of each is rendered and left out of the picture.
        const QRect rendered = scaledClip.adjusted(0, 0, 1, 1);
        options.setScaledClipRect(rendered);
        m_cache = m_document->render(m_currentPage, rendered.size(), options);
        m_cache.setDevicePixelRatio(k > 0 ? k : 1);
        m_cacheRect = clip;
        m_cachePage = m_currentPage;
        m_cacheScale = m_scaleFactor;
        m_cachePageSize = pagePixels.size();
        m_lastRenderRect = scaledClip;
    }
    // The source rectangle is in picture pixels and stops short of the extra row and column.
    if (!m_cache.isNull())
        painter.drawImage(QRectF(visible), m_cache, QRectF(QPointF(0, 0), QSizeF(m_lastRenderRect.size())));
}

void LearnPDFView::contextMenuEvent(QContextMenuEvent *event)
{
    // The courseware offers no context menu.
    event->accept();
}

void LearnPDFView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scrollArea->setGeometry(rect());
}
