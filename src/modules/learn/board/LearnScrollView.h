#pragma once
// The scroll view that carries one courseware page's drawing layer over the PDF view. The PDF view
// owns the place on the page: whatever moves the layer (the wheel, keys, its scroll bars and their
// menu, a touch pan, a scroll that brings a focused child into view), the PDF view's document is
// moved to the layer's visible origin divided by pdfScale. Only the board's own alignments and the
// clamp of a new scroll range leave the PDF view alone. Every layout pass tells its scroller
// delegate; presses on the scroll view itself are swallowed.

#include "general/utils/WeakDelegate.h"
#include "modules/learn/board/ScrollerVisibleByMouseDelegate.h"

#include <QPointer>
#include <QScrollArea>

class LearnPDFView;

class LearnScrollView : public QScrollArea
{
    Q_OBJECT
public:
    explicit LearnScrollView(QWidget *parent = nullptr);
    ~LearnScrollView() override;

    QPointer<LearnPDFView> pdfView;
    double pdfScale = 1.0;
    bool observed = false;
    WeakDelegate<ScrollerVisibleByMouseDelegate> scrollerDelegate;

    void addOberser();
    void removeOberser();
    void startScroll();
    void didScroll();
    void endScroll();

    // The document view (the paint view's container).
    QWidget *documentView() const { return widget(); }
    void setDocumentView(QWidget *view);
    // The document point at the viewport's top-left.
    QPointF documentVisibleOrigin() const;
    // Scrolls so that the document point comes to the viewport's top-left (within range); the
    // PDF view is not moved.
    void scrollDocumentTo(const QPointF &point);
    // Scrolls to the linked PDF view's place at its current scale; nothing when unlinked.
    void alignToPDFView();
    // Gives the document view its size and scrolls to the document point, as far as the scroll
    // range allows.
    void placeDocument(const QSize &size, const QPoint &origin);
    // Whether the PDF view's scroll under way is this view's own doing.
    bool drivingPDFView() const { return m_driving; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void keepPDFViewInStep(bool checkScale);
    bool m_driving = false;
    // Scrolls the board makes itself, under way.
    int m_aligning = 0;
    // Each bar's value as last seen, to tell a new range's clamp from a scroll.
    int m_lastValue[2] = {0, 0};
};
