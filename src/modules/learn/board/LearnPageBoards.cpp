/*
 * Keeps a drawing layer per page over the PDF view, each inside its own scroll view, and fills the
 * layers with strokes, texts and erasures received from users. A page turn hides and unlinks the
 * old page's scroll view, then creates the new one if needed, links it and makes its layer the one
 * that follows zooming. Received strokes and texts are admitted on arrival but applied from
 * zero-delay timers, as erasures are, which keeps them in order. The session's board stores the
 * items, so strokes for a page without a layer wait there until one is created.
 */
#include "modules/learn/board/LearnPageBoards.h"

#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnScrollView.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/session/LearnSingleDraw.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

LearnPageBoards::LearnPageBoards(ClassroomSession &session, QWidget *boardView, PVPDFController *pdfController,
                                 QObject *parent)
    : QObject(parent)
    , m_boardView(boardView)
    , m_pdfController(pdfController)
    , m_session(session)
{
    // The controller may be null; then no layer is ever created, and incoming strokes and texts
    // are dropped on arrival.
    if (m_pdfController) {
        LearnPDFView *pdfView = m_pdfController->pdfView();
        connect(pdfView, &LearnPDFView::viewportResized, this, &LearnPageBoards::notifyPaintView);
        connect(pdfView, &LearnPDFView::documentScrolled, this, &LearnPageBoards::followPDFView);
    }
}

LearnPaintView *LearnPageBoards::shownLayer() const
{
    if (!m_pdfController)
        return nullptr;
    // value() gives null for a page without a layer and adds no entry to the map.
    return paintViews.value(m_pdfController->currentPageIndex());
}

void LearnPageBoards::setPenSelect(bool on)
{
    // Only the shown layer changes now; the stored flag reaches another layer when showLayer
    // brings it up.
    m_penSelect = on;
    if (LearnPaintView *layer = shownLayer()) {
        layer->displayCursor = on;
        layer->allowDrawing = on;
    }
}

void LearnPageBoards::createNewWhiteBoardWithPage(int64_t page, bool hidden)
{
    if (!m_pdfController)
        return;
    const std::optional<QRectF> frame = m_pdfController->currentPageFrame();
    // A layer is placed by the page's frame, so without a page on show nothing is created and
    // callers must look the layer up again.
    if (!frame)
        return;
    auto *scroll = new LearnScrollView(m_boardView);
    scroll->scrollerDelegate = this;
    // Replaces an earlier scroll view of the same page; deleting null does nothing.
    delete paintScollViews.value(page);
    paintScollViews[page] = scroll;
    scroll->setGeometry(m_boardView->rect());
    // A new child widget starts on top of its siblings, so it has to be moved below the top view.
    if (m_topView)
        scroll->stackUnder(m_topView);
    // A hidden scroll view stays unlinked, which makes followPDFView skip it until showLayer links
    // it.
    if (!hidden)
        scroll->pdfView = m_pdfController->pdfView();

    auto *container = new QWidget;
    auto *layer = new LearnPaintView(m_session, *frame, QSizeF(m_boardView->size()), page, container);
    paintViews[page] = layer;
    layer->scroll = scroll;
    layer->pdfView = m_pdfController->pdfView();
    scroll->setDocumentView(container);
    if (!hidden)
        m_zoomDelegate = layer;
    replayHeldStrokes(page, layer);
    layer->updatePaintConstraints(*frame);
    updatePaintMinSize();
    if (layerCreated)
        layerCreated(layer);
    scroll->setVisible(!hidden);
}

void LearnPageBoards::replayHeldStrokes(int64_t page, LearnPaintView *layer)
{
    // Strokes may have arrived before the layer existed, so their paths are worked out now from
    // the layer's page rectangle.
    for (const LearnSingleDrawRef &item : std::as_const(m_session.board().openPage(page)))
        item->updatePathWithPdfFrame(layer->pdfRect);
}

LearnIMWire::Stroke LearnPageBoards::receivedStroke(const QString &userId, int64_t atPage, int64_t color,
                                                    const QList<uint64_t> &ptArray)
{
    LearnIMWire::StrokeElement element;
    element.page = atPage;
    element.color = color;
    element.ptArray = ptArray;
    element.owner = userId;
    return LearnIMWire::Stroke::unpack(element);
}

void LearnPageBoards::newPageWithOldPage(int64_t oldPage, int64_t page)
{
    // The old scroll view is unlinked before the new one is linked, so the two are not tied to the
    // PDF view at once.
    if (LearnScrollView *old = paintScollViews.value(oldPage)) {
        old->hide();
        old->pdfView = nullptr;
    }
    if (!paintScollViews.value(page))
        createNewWhiteBoardWithPage(page);
    showLayer(page);
}

void LearnPageBoards::showLayer(int64_t page)
{
    LearnScrollView *scroll = paintScollViews.value(page);
    if (!scroll)
        return;
    scroll->show();
    scroll->pdfView = m_pdfController ? m_pdfController->pdfView() : nullptr;
    if (!m_pdfController)
        return;
    LearnPDFView *pdfView = m_pdfController->pdfView();
    LearnPaintView *layer = paintViews.value(page);
    const std::optional<QRectF> frame = m_pdfController->currentPageFrame();
    // Without a layer or a page frame there is nothing to scale, so only the scroll position is
    // matched.
    if (!layer || !frame) {
        scroll->alignToPDFView();
        return;
    }
    // The layer's scale places it and scrolls it to the PDF view's place.
    layer->minSize = QSizeF(m_boardView->size());
    layer->scale(pdfView->scaleFactor(), *frame);
    // notifyPaintView scales this layer alone; the others catch up on scale and frame here when
    // they are shown.
    m_zoomDelegate = layer;
    layer->displayCursor = m_penSelect;
    layer->allowDrawing = m_penSelect;
}

// A scroll of the PDF view that the shown layer did not make (a showing's return to the top, a
// zoom keeping its origin) moves that layer along, so that its strokes stay over their page
// points and the next stroke lands where the pointer is. Only the shown page's linked layer
// follows: during a page turn the layer being left is no longer the shown one, and the new one
// is aligned when it is linked.
void LearnPageBoards::followPDFView()
{
    if (!m_pdfController)
        return;
    LearnPDFView *pdfView = m_pdfController->pdfView();
    LearnScrollView *scroll = paintScollViews.value(m_pdfController->currentPageIndex());
    // The driving check breaks a loop: a scroll that this scroll view caused in the PDF view must
    // not move it again.
    if (!scroll || scroll->pdfView != pdfView || scroll->drivingPDFView())
        return;
    scroll->alignToPDFView();
}

void LearnPageBoards::notifyPaintView()
{
    if (!m_pdfController)
        return;
    const std::optional<QRectF> frame = m_pdfController->currentPageFrame();
    if (!frame)
        return;
    if (m_zoomDelegate)
        m_zoomDelegate->scale(m_pdfController->pdfView()->scaleFactor(), *frame);
}

void LearnPageBoards::updatePaintMinSize()
{
    // Hidden layers are resized too. The maps hold guarded pointers, so entries whose widget is
    // gone are skipped.
    for (const QPointer<LearnPaintView> &layer : std::as_const(paintViews))
        if (layer)
            layer->minSize = QSizeF(m_boardView->size());
    for (const QPointer<LearnScrollView> &scroll : std::as_const(paintScollViews))
        if (scroll)
            scroll->setGeometry(m_boardView->rect());
}

bool LearnPageBoards::acceptsPage(int64_t wirePage) const
{
    if (wirePage < 1 || wirePage == std::numeric_limits<int64_t>::max())
        return false;
    return m_session.board().isPageInDocument(wirePage);
}

void LearnPageBoards::receiveStroke(const QString &userId, int64_t atPage, int64_t color,
                                    const QList<uint64_t> &ptArray)
{
    // Admission runs at once, before anything is queued, so a refused stroke costs no unpacking
    // and no timer.
    if (!m_pdfController || !m_session.board().admitStroke(userId, atPage, ptArray.size()))
        return;
    // Having this object as the timer's context cancels the call if the object is destroyed first.
    QTimer::singleShot(0, this, [this, userId, stroke = receivedStroke(userId, atPage, color, ptArray)]() mutable {
        applyStroke(userId, std::move(stroke));
    });
}

void LearnPageBoards::receiveErase(const QString &userId, int64_t toPage)
{
    if (!acceptsPage(toPage))
        return;
    // Behind any stroke or text that arrived before it.
    QTimer::singleShot(0, this, [=, this] { applyErase(userId, toPage); });
}

void LearnPageBoards::receiveText(const QString &userId, int64_t atPage, int64_t color, const QList<uint64_t> &ptArray,
                                  double fontSize, const QString &text)
{
    if (!m_pdfController)
        return;
    // The board returns the text to keep, or nothing when it refuses it; only the kept text is
    // queued.
    std::optional<QString> kept = m_session.board().admitText(userId, atPage, ptArray.size(), text);
    if (!kept)
        return;
    QTimer::singleShot(0, this,
                       [this, userId, fontSize, text = std::move(*kept),
                        stroke = receivedStroke(userId, atPage, color, ptArray)]() mutable {
                           applyText(userId, std::move(stroke), fontSize, text);
                       });
}

void LearnPageBoards::applyStroke(const QString &userId, LearnIMWire::Stroke stroke)
{
    // Read before the stroke is moved into the board, after which its fields can't be relied on.
    const int64_t page = LearnIMEncoding::pageIndex(stroke.page);
    // Shown when a layer paints its page (placed on it here), else held for the page.
    if (const LearnSingleDrawRef item = m_session.board().addStroke(userId, std::move(stroke)))
        if (LearnPaintView *layer = paintViews.value(page))
            item->updatePathWithPdfFrame(layer->pdfRect);
}

void LearnPageBoards::applyErase(const QString &userId, int64_t toPage)
{
    const int64_t page = LearnIMEncoding::pageIndex(toPage);
    const QString &teacherId = m_session.user().teacherId;
    // The empty check matters: with no teacher known, a sender with an empty id would otherwise
    // match and erase everyone's items.
    const bool byTeacher = !teacherId.isEmpty() && userId == teacherId;
    // Held and shown items alike: the sender's own, or everyone's when the teacher erases.
    const std::optional<QString> sender = byTeacher ? std::nullopt : std::optional<QString>(userId);
    m_session.board().erase(page, sender);
}

void LearnPageBoards::applyText(const QString &userId, LearnIMWire::Stroke stroke, double fontSize, const QString &text)
{
    const int64_t page = LearnIMEncoding::pageIndex(stroke.page);
    if (!paintViews.value(page)) {
        // A page not on show gets its layer hidden and unlinked; it takes its place when shown.
        const bool shown = m_pdfController && m_pdfController->currentPageIndex() == page;
        createNewWhiteBoardWithPage(page, !shown);
    }
    LearnPaintView *layer = paintViews.value(page);
    if (!layer) {
        // No page to put it on: what it counted is free again.
        m_session.board().release(userId, page, stroke.points.size() + text.size(), text.size());
        return;
    }
    auto item = std::make_shared<LearnSingleDraw>();
    item->type = DrawType::TEXT;
    item->uid = userId;
    item->text = text;
    item->fontSize = fontSize;
    // The first two points are opposite corners, given relative to the page, and the box is made
    // 10 taller: corners at (100, 200) and (300, 240) give a box of 200 × 50. Further points are
    // dropped, and with fewer than two no box is set.
    if (stroke.points.size() >= 2) {
        const QPointF a = layer->convertPercentage(stroke.points[0]);
        const QPointF b = layer->convertPercentage(stroke.points[1]);
        item->textRect = QRectF(a.x(), a.y(), b.x() - a.x(), b.y() - a.y() + 10);
        stroke.points.resize(2);
    } else {
        stroke.points.clear();
    }
    item->stroke = std::move(stroke);
    m_session.board().addItem(page, item);
}

std::optional<double> LearnPageBoards::resizedScale(double scale, const QSizeF &frame, const QSizeF &previous,
                                                    const QSizeF &current)
{
    const double pw = previous.width(), ph = previous.height();
    const double W = current.width(), H = current.height();
    // Written as negated comparisons so that NaN fails as well; sizes above 10 keep the divisors
    // below positive.
    if (!(pw > 0) || !(ph > 0) || !(W > 10) || !(H > 10))
        return std::nullopt;
    // rw and rh are the relative growth of each axis; sw and sh tell how much of the new view,
    // less 10, the frame fills, with 1 or more meaning it is full.
    const double rw = (W - pw) / pw, rh = (H - ph) / ph;
    const double sw = frame.width() / (W - 10), sh = frame.height() / (H - 10);
    std::optional<double> result;
    // Growing follows the larger growth unless a full axis did not grow. From 1000 × 800 to 1200 ×
    // 800, a 600 × 700 frame gives scale × 1.2, while a 600 × 800 frame already fills the height
    // and gives no new scale.
    if (rw > 0 || rh > 0) {
        if (!((sw >= 1 && rw <= 0) || (sh >= 1 && rh <= 0)))
            result = scale * (1 + std::max(rw, rh));
    } else if ((sw >= 1 && rw >= 0) || (sh >= 1 && rh >= 0)) {
        // One axis kept its size and is full while the other shrank, so the scale drops only if
        // both are full. From 1000 × 800 to 1000 × 600, a 1100 × 700 frame gives scale × 0.75 and
        // a 1100 × 500 frame gives none.
        if (sw >= 1 && sh >= 1)
            result = scale * (1 + std::min(rw, rh));
    } else {
        result = scale * (1 + std::min(rw, rh));
    }
    // An unchanged scale is reported as none, so a result always means a different, usable scale.
    if (result && (!std::isfinite(*result) || *result <= 0 || *result == scale))
        return std::nullopt;
    return result;
}
