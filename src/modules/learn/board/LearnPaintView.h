#pragma once
// The transparent drawing layer over one courseware page. Its origin is the page's top-left
// corner. It paints the page's items (the class's board model holds and changes them; the layer
// repaints when the model announces its page), captures the teacher's strokes while drawing is
// allowed and sends each one at release (its 1-based page, colour and points on the page), hides
// items on request and follows the page frame and zoom of the PDF view.

#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPDFZoomDelegate.h"
#include "modules/learn/im/LearnIMWireStroke.h"
#include "modules/learn/session/LearnBoardModel.h"
#include "modules/learn/session/LearnSingleDraw.h"

#include <QImage>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ClassroomSession;
class LearnGlobalInfo;
class LearnScrollView;
class LearnUser;

// Where the layer and its container go for a page frame (y of the frame counted up from the
// bottom of a PDF view of the given height), taken from the PDF view alone: the container is the
// courseware's document as the PDF view scrolls it (its viewport and scroll range), the layer lies
// where the page lies in that document, and the container is scrolled as the courseware is. The
// layer's own scroll bars play no part, so showing or hiding them never changes its size.
struct PaintConstraints
{
    QSize container;
    QRectF layer;
    // The container's point at its scroll view's top-left.
    QPoint origin;

    static PaintConstraints compute(const QRectF &pdfFrame, double viewHeight,
                                    const LearnPDFView::Scrolling &courseware);
};

class LearnPaintView : public QWidget, public LearnPDFZoomDelegate
{
    Q_OBJECT
public:
    static constexpr double kLineWidth = 3;
    static constexpr double kBaseFontSize = 14;
    // More new items than this at one paint are a burst, added to the picture a slice per paint.
    static constexpr qsizetype kBurstItems = 32;
    static constexpr int64_t kBurstSliceMs = 8;

    using StrokeSender = std::function<void(const LearnIMWire::Stroke &stroke)>;

    LearnPaintView(ClassroomSession &session, const QRectF &pdfRect, const QSizeF &minSize, int64_t page,
                   QWidget *parent = nullptr);
    // Its page is no longer painted: what arrives for it is held again.
    ~LearnPaintView() override;

    bool displayCursor = false;
    // The page's items in painting order, as the class's board model holds them.
    const QList<LearnSingleDrawRef> &draws() const;
    QRectF pdfRect;
    QSizeF minSize;
    QPointer<LearnScrollView> scroll;
    QPointer<LearnPDFView> pdfView;
    bool allowDrawing = false;
    int64_t page = 0;
    QPointF mouseDownPoint;
    std::function<void(const QPointF &point, LearnPaintView *view)> touchStartCallBack;
    // The stroke being drawn; none once it has been sent (or before the first).
    LearnSingleDrawRef draw;

    // Who strokes are sent through and what they read (the process's by default).
    void setStrokeSender(StrokeSender sender) { m_sender = std::move(sender); }

    void erase();
    void eraseWithUid(const QString &uid);
    void updatePaintConstraints(const QRectF &pdfFrame);
    void scale(double factor, const QRectF &pdfFrame) override;

    QPointF convertPercentage(const QPointF &fraction) const;
    // Page fractions of a layer point; none when the page is empty or the point is off it.
    std::optional<QPointF> convertToPercentage(const QPointF &layerPoint) const;
    // The packed form of a layer point, clamped to the page.
    uint64_t formatMessagePoint(const QPointF &layerPoint) const;
    static int64_t convertWithColor(const QColor &color);
    // Adds the event's point to the current stroke when it lies on the page.
    void addPointsWithEvent(const QPointF &layerPoint);

    // Drops the picture of painted items: the next paint draws every item again (into the same
    // memory when the layer's size has not changed).
    void invalidatePicture();

    static QCursor penCursor();
    // The pen a stroke is painted with.
    static QPen strokePen(const QColor &color);
    // The system font at a classroom text size (in pixels); the base size for an unusable one.
    static QFont textFont(double size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sendStroke();
    void paintItem(QPainter &painter, const LearnSingleDraw &item, const QFont &font) const;

    // What has been painted so far: the picture and the items in it, in order, each with whether
    // it was shown then. A stale picture's pixels are cleared before it is painted again.
    QImage m_picture;
    bool m_pictureStale = true;
    std::vector<std::pair<std::weak_ptr<LearnSingleDraw>, bool>> m_pictured;
    double m_picturedFontSize = 0;

    StrokeSender m_sender;
    ClassroomSession &m_session;
    // The session's board model, read as gone when the session went first.
    QPointer<LearnBoardModel> m_board;
    LearnGlobalInfo *m_globalInfo;
    bool m_strokeStarted = false;
};
