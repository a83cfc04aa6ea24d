#pragma once
// One page of a PDF document at a time, drawn at a scale factor. Only the part of the page that
// is on screen is rendered, so memory does not grow with the zoom.
//
// Geometry follows the classic document-view model the board relies on:
//  - the document is the shown page with kPageMargin points on each side; documentBounds() is
//    its size in unscaled page points, documentFrameSize() the same at the current scale;
//  - the document is centred in the view when smaller than it and scrolls when larger;
//  - pageFrame() is the page's rectangle in the view's coordinates with y growing upwards from
//    the view's bottom edge; visibleDocumentOrigin() is the document point (unscaled, y down)
//    at the viewport's top-left corner.

#include <QAbstractScrollArea>
#include <QImage>
#include <QPdfDocument>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QWidget>

#include <optional>


class LearnPDFView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kPageMargin = 6.0;
    static constexpr double kZoomStep = 1.4142135623730951; // one step doubles the area
    static constexpr double kMinScaleFactor = 0.1;
    static constexpr double kMaxScaleFactor = 10.0;
    // Most pixels rendered in one go; a larger visible area is drawn at a lower resolution.
    static constexpr qint64 kMaxRenderPixels = 4096LL * 4096LL;
    // Pages larger than this (in points, per side) are treated as this large.
    static constexpr double kMaxPagePoints = 14400.0;

    explicit LearnPDFView(QWidget *parent = nullptr);
    ~LearnPDFView() override;

    // The document on show (not owned); none clears the view.
    QPdfDocument *document() const { return m_document; }
    void setDocument(QPdfDocument *document);
    // Only single-page display exists; kept so callers read as the board's code does.
    void setDisplayModeSinglePage() {}

    // 0-based index of the page shown; -1 with no document or no pages.
    int currentPage() const { return m_currentPage; }
    int pageCount() const;
    // Shows the page when it is in the document; false otherwise.
    bool goToPage(int index);
    bool canGoToPreviousPage() const;
    bool canGoToNextPage() const;
    void goToPreviousPage();
    void goToNextPage();

    double scaleFactor() const { return m_scaleFactor; }
    // Clamped to the limits; zero or non-finite factors are ignored.
    void setScaleFactor(double factor);
    void zoomIn();
    void zoomOut();
    bool canZoomIn() const { return m_scaleFactor < kMaxScaleFactor; }
    bool canZoomOut() const { return m_scaleFactor > kMinScaleFactor; }

    // The shown page's size in points (0 × 0 with no page), capped per side.
    QSizeF pageSize() const;
    bool hasDocumentView() const { return m_currentPage >= 0; }
    // Unscaled page plus margins; empty with no page.
    QSizeF documentBounds() const;
    // The document at the current scale: the row size of the shown page.
    QSizeF documentFrameSize() const;
    QSizeF rowSize() const { return documentFrameSize(); }
    // The page at the current scale (the page view's bounds).
    QSizeF pageViewBounds() const;
    // The page's rectangle in the view, y up from the bottom edge; none with no page.
    std::optional<QRectF> pageFrame() const;
    // The document's top-left in viewport pixels (y down); negative once scrolled.
    QPointF documentOriginInViewport() const;

    QPointF visibleDocumentOrigin() const;
    // How the document scrolls: the viewport's rectangle in the view, the scroll values and
    // their largest values (zero on an axis where the document fits and is centred).
    // A bar shows on an axis exactly when its largest value is above zero.
    struct Scrolling
    {
        QRect viewport;
        QPoint value;
        QPoint maximum;
        // The document as it scrolls: the viewport and the scroll range.
        QSize document() const { return viewport.size() + QSize(maximum.x(), maximum.y()); }
    };
    Scrolling scrolling() const;
    // Whole pixels that a document extent takes: a few hundredths over a pixel (a fit's rounding)
    // take no pixel of their own.
    static int pixelExtent(double extent);
    // Scrolls so that the document point (unscaled, y down) comes to the viewport's top-left.
    void scrollDocumentTo(const QPointF &documentPoint);

    // The scroll view that shows the document.
    QAbstractScrollArea *scrollView() const { return m_scrollArea; }

    // The pixels of the last render, for tests and benchmarks.
    QRect lastRenderRect() const { return m_lastRenderRect; }
    QSize lastRenderImageSize() const { return m_cache.size(); }

signals:
    void currentPageChanged(int index);
    void scaleFactorChanged(double factor);
    void documentScrolled();
    // The visible area changed size (the view, or its scroll bars): the page frame may have moved.
    void viewportResized();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class ScrollArea;
    friend class ScrollArea;
    void updateScrollRanges();
    void ensureLaidOut() const;
    void paintViewport(QPainter &painter);
    void documentDestroyed();

    QPointer<QPdfDocument> m_document;
    int m_currentPage = -1;
    double m_scaleFactor = 1.0;
    QAbstractScrollArea *m_scrollArea = nullptr;
    QImage m_cache;
    QRect m_cacheRect;
    int m_cachePage = -1;
    double m_cacheScale = 0;
    QSize m_cachePageSize;
    // The rendered part, less the row and column rendered past it: the part of the picture shown.
    QRect m_lastRenderRect;
};
