#include "modules/learn/board/LearnPDFView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

class LearnPDFView::ScrollArea : public QAbstractScrollArea {
public:
    explicit ScrollArea(LearnPDFView *owner) : QAbstractScrollArea(owner), owner_(owner)
    {
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(viewport());
        owner_->paintViewport(painter);
    }
    void scrollContentsBy(int, int) override
    {
        viewport()->update();
        emit owner_->documentScrolled();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        owner_->updateScrollRanges();
    }
    bool viewportEvent(QEvent *event) override
    {
        const bool handled = QAbstractScrollArea::viewportEvent(event);
        // Scroll bars coming and going move a centred page.
        if (event->type() == QEvent::Resize)
            emit owner_->viewportResized();
        return handled;
    }

private:
    LearnPDFView *owner_;
};

LearnPDFView::LearnPDFView(QWidget *parent) : QWidget(parent)
{
    scrollArea_ = new ScrollArea(this);
}

LearnPDFView::~LearnPDFView() = default;

void LearnPDFView::setDocument(QPdfDocument *document)
{
    if (document_)
        disconnect(document_, nullptr, this, nullptr);
    document_ = document;
    cache_ = QImage();
    cachePage_ = -1;
    const int oldPage = currentPage_;
    currentPage_ = pageCount() > 0 ? 0 : -1;
    if (document_)
        connect(document_, &QObject::destroyed, this, [this] { documentDestroyed(); });
    updateScrollRanges();
    scrollArea_->viewport()->update();
    if (oldPage != currentPage_)
        emit currentPageChanged(currentPage_);
}

void LearnPDFView::documentDestroyed()
{
    document_ = nullptr;
    setDocument(nullptr);
}

int LearnPDFView::pageCount() const
{
    if (!document_ || document_->status() != QPdfDocument::Status::Ready)
        return 0;
    return std::max(0, document_->pageCount());
}

bool LearnPDFView::goToPage(int index)
{
    if (index < 0 || index >= pageCount())
        return false;
    if (index != currentPage_) {
        currentPage_ = index;
        updateScrollRanges();
        scrollArea_->viewport()->update();
        emit currentPageChanged(index);
    }
    return true;
}

bool LearnPDFView::canGoToPreviousPage() const { return currentPage_ > 0; }
bool LearnPDFView::canGoToNextPage() const { return currentPage_ >= 0 && currentPage_ + 1 < pageCount(); }

void LearnPDFView::goToPreviousPage()
{
    if (canGoToPreviousPage())
        goToPage(currentPage_ - 1);
}

void LearnPDFView::goToNextPage()
{
    if (canGoToNextPage())
        goToPage(currentPage_ + 1);
}

void LearnPDFView::setScaleFactor(double factor)
{
    if (!std::isfinite(factor) || factor <= 0)
        return;
    factor = std::clamp(factor, kMinScaleFactor, kMaxScaleFactor);
    if (factor == scaleFactor_)
        return;
    // Keep the document point at the viewport's top-left where it was.
    const QPointF origin = visibleDocumentOrigin();
    scaleFactor_ = factor;
    updateScrollRanges();
    scrollDocumentTo(origin);
    scrollArea_->viewport()->update();
    emit scaleFactorChanged(factor);
}

void LearnPDFView::zoomIn() { setScaleFactor(scaleFactor_ * kZoomStep); }
void LearnPDFView::zoomOut() { setScaleFactor(scaleFactor_ / kZoomStep); }

QSizeF LearnPDFView::pageSize() const
{
    if (currentPage_ < 0 || !document_)
        return {};
    const QSizeF size = document_->pagePointSize(currentPage_);
    auto side = [](double v) { return std::isfinite(v) && v > 0 ? std::min(v, kMaxPagePoints) : 0.0; };
    return {side(size.width()), side(size.height())};
}

QSizeF LearnPDFView::documentBounds() const
{
    if (currentPage_ < 0)
        return {};
    const QSizeF page = pageSize();
    return {page.width() + 2 * kPageMargin, page.height() + 2 * kPageMargin};
}

QSizeF LearnPDFView::documentFrameSize() const { return documentBounds() * scaleFactor_; }
QSizeF LearnPDFView::pageViewBounds() const { return pageSize() * scaleFactor_; }

void LearnPDFView::ensureLaidOut() const
{
    // Resize events reach hidden widgets only when they are shown; geometry is asked for earlier.
    if (scrollArea_->geometry() != rect())
        scrollArea_->setGeometry(rect());
    if (scrollArea_->testAttribute(Qt::WA_PendingResizeEvent)) {
        scrollArea_->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resize(scrollArea_->size(), QSize());
        QCoreApplication::sendEvent(scrollArea_, &resize);
    }
}

QPointF LearnPDFView::documentOriginInViewport() const
{
    ensureLaidOut();
    const QSizeF doc = documentFrameSize();
    const QSize viewport = scrollArea_->viewport()->size();
    const double x = doc.width() <= viewport.width() ? (viewport.width() - doc.width()) / 2
                                                      : -double(scrollArea_->horizontalScrollBar()->value());
    const double y = doc.height() <= viewport.height() ? (viewport.height() - doc.height()) / 2
                                                        : -double(scrollArea_->verticalScrollBar()->value());
    return {x, y};
}

std::optional<QRectF> LearnPDFView::pageFrame() const
{
    if (currentPage_ < 0)
        return std::nullopt;
    const QPointF origin = documentOriginInViewport();
    const QSizeF page = pageViewBounds();
    const QPointF viewportOffset = scrollArea_->viewport()->mapTo(this, QPoint(0, 0));
    const double left = viewportOffset.x() + origin.x() + kPageMargin * scaleFactor_;
    const double top = viewportOffset.y() + origin.y() + kPageMargin * scaleFactor_;
    return QRectF(left, height() - (top + page.height()), page.width(), page.height());
}

QPointF LearnPDFView::visibleDocumentOrigin() const
{
    const QPointF origin = documentOriginInViewport();
    return {-origin.x() / scaleFactor_, -origin.y() / scaleFactor_};
}

void LearnPDFView::scrollDocumentTo(const QPointF &documentPoint)
{
    auto toValue = [this](double v) {
        const double scaled = v * scaleFactor_;
        return std::isfinite(scaled) ? int(std::lround(std::clamp(scaled, -1e9, 1e9))) : 0;
    };
    scrollArea_->horizontalScrollBar()->setValue(toValue(documentPoint.x()));
    scrollArea_->verticalScrollBar()->setValue(toValue(documentPoint.y()));
}

void LearnPDFView::updateScrollRanges()
{
    ensureLaidOut();
    const QSizeF doc = documentFrameSize();
    const QSize viewport = scrollArea_->viewport()->size();
    auto setRange = [](QScrollBar *bar, double content, int visible) {
        bar->setRange(0, std::max(0, int(std::ceil(content)) - visible));
        bar->setPageStep(std::max(1, visible));
        bar->setSingleStep(20);
    };
    setRange(scrollArea_->horizontalScrollBar(), doc.width(), viewport.width());
    setRange(scrollArea_->verticalScrollBar(), doc.height(), viewport.height());
}

void LearnPDFView::paintViewport(QPainter &painter)
{
    if (currentPage_ < 0 || !document_)
        return;
    const QPointF origin = documentOriginInViewport();
    const QSizeF pageScaled = pageViewBounds();
    const QRectF pageRect(origin + QPointF(kPageMargin, kPageMargin) * scaleFactor_, pageScaled);
    const QRect visible = pageRect.toAlignedRect().intersected(scrollArea_->viewport()->rect());
    if (visible.isEmpty())
        return;
    painter.fillRect(pageRect.intersected(QRectF(visible)), Qt::white);

    // The visible part, in page pixels at the current scale.
    const QRect clip = visible.translated(-pageRect.topLeft().toPoint());
    if (cachePage_ != currentPage_ || cacheScale_ != scaleFactor_ || cacheRect_ != clip || cache_.isNull()) {
        const double ratio = painter.device()->devicePixelRatioF();
        double k = ratio;
        const double pixels = double(clip.width()) * clip.height() * k * k;
        if (pixels > double(kMaxRenderPixels))
            k *= std::sqrt(double(kMaxRenderPixels) / pixels);
        QPdfDocumentRenderOptions options;
        options.setScaledSize(QSize(int(std::lround(pageScaled.width() * k)), int(std::lround(pageScaled.height() * k))));
        const QRect scaledClip(int(std::floor(clip.x() * k)), int(std::floor(clip.y() * k)),
                               std::max(1, int(std::lround(clip.width() * k))),
                               std::max(1, int(std::lround(clip.height() * k))));
        options.setScaledClipRect(scaledClip);
        cache_ = document_->render(currentPage_, scaledClip.size(), options);
        cache_.setDevicePixelRatio(k > 0 ? k : 1);
        cacheRect_ = clip;
        cachePage_ = currentPage_;
        cacheScale_ = scaleFactor_;
        lastRenderRect_ = scaledClip;
    }
    if (!cache_.isNull())
        painter.drawImage(QRectF(visible), cache_, QRectF(QPointF(0, 0), QSizeF(cache_.size())));
}

void LearnPDFView::contextMenuEvent(QContextMenuEvent *event)
{
    // The courseware offers no context menu.
    event->accept();
}

void LearnPDFView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scrollArea_->setGeometry(rect());
}
