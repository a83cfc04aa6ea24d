#pragma once
// The scroll view that carries one courseware page's drawing layer over the PDF view. The PDF view
// owns the place on the page and decides the scrolling: this view takes its bars and ranges from
// it (takeScrolling), so the two cannot differ. Whatever moves the layer (the wheel, keys, its
// scroll bars and their menu, a touch pan, a scroll that brings a focused child into view), the
// PDF view's document is moved to the layer's visible origin divided by pdfScale. Only the board's
// own alignments and the clamp of a new scroll range leave the PDF view alone. Every layout pass
// tells its scroller delegate; presses on the scroll view itself are swallowed.

#include "general/utils/WeakDelegate.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/ScrollerVisibleByMouseDelegate.h"

#include <QPointer>
#include <QScrollArea>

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
    // Scrolls to the linked PDF view's scroll values; nothing when unlinked.
    void alignToPDFView();
    // Takes the courseware's scrolling: its bars and ranges, a document view of its document's
    // size (viewport and range), scrolled to its values.
    void takeScrolling(const LearnPDFView::Scrolling &courseware);
    // Whether the PDF view's scroll under way is this view's own doing.
    bool drivingPDFView() const { return m_driving; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void keepPDFViewInStep();
    // Puts back the courseware's ranges over the ones the scroll area measured itself.
    void applyRanges();
    bool m_driving = false;
    // Scrolls the board makes itself, under way.
    int m_aligning = 0;
    // The courseware's largest scroll values, as last taken.
    QPoint m_maximum;
};
