#pragma once
// The board's page layers: one scroll view with a paint view over each courseware page that has
// been opened, only the shown page's visible and linked to the PDF view. Keeps the shown layer on
// the page at every zoom, scroll and resize, opens a page in the class's board model when its
// layer is built (the strokes held for it are shown then), and hands what the class draws, writes
// and erases to the model, in arrival order, placing what it shows on the page's layer.

#include "general/utils/WeakDelegate.h"
#include "modules/learn/board/ScrollerVisibleByMouseDelegate.h"
#include "modules/learn/session/LearnSingleDraw.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class ClassroomSession;
class LearnPaintView;
class LearnScrollView;
class PVPDFController;
class QWidget;

class LearnPageBoards : public QObject, public ScrollerVisibleByMouseDelegate
{
    Q_OBJECT
public:
    // Layers go into `boardView`, under `topView` (the tool column) when one is given.
    LearnPageBoards(ClassroomSession &session, QWidget *boardView, PVPDFController *pdfController,
                    QObject *parent = nullptr);

    void setTopView(QWidget *topView) { m_topView = topView; }
    // Whether the pen is on: the shown page's layer draws and shows the pen cursor.
    void setPenSelect(bool on);
    bool penSelect() const { return m_penSelect; }
    // Called with every new layer (the board attaches its press handling and sender).
    std::function<void(LearnPaintView *)> layerCreated;

    QMap<int64_t, QPointer<LearnScrollView>> paintScollViews;
    QMap<int64_t, QPointer<LearnPaintView>> paintViews;
    LearnPaintView *zoomDelegate() const { return m_zoomDelegate; }
    LearnPaintView *shownLayer() const;

    // Builds page P's layer over the shown page's frame; visible unless `hidden`.
    void createNewWhiteBoardWithPage(int64_t page, bool hidden = false);
    void newPageWithOldPage(int64_t oldPage, int64_t page);
    void notifyPaintView();
    void updatePaintMinSize();
    // The PDF view's scale after the board went from `previous` to `current` with the page frame
    // `frame` at scale `scale`; none keeps the scale (also for zero sizes).
    static std::optional<double> resizedScale(double scale, const QSizeF &frame, const QSizeF &previous,
                                              const QSizeF &current);
    void scrollerChanged() override { notifyPaintView(); }

    // What the class sends, applied on a later turn in arrival order. Pages outside the document
    // are dropped; points are kept on the page.
    void receiveStroke(const QString &userId, int64_t atPage, int64_t color, const QList<uint64_t> &ptArray);
    void receiveErase(const QString &userId, int64_t toPage);
    void receiveText(const QString &userId, int64_t atPage, int64_t color, const QList<uint64_t> &ptArray,
                     double fontSize, const QString &text);

    // A received stroke or text's points as the board keeps them: unpacked once, here.
    static LearnIMWire::Stroke receivedStroke(const QString &userId, int64_t atPage, int64_t color,
                                              const QList<uint64_t> &ptArray);

private:
    void replayHeldStrokes(int64_t page, LearnPaintView *layer);
    bool acceptsPage(int64_t wirePage) const;
    void applyStroke(const QString &userId, LearnIMWire::Stroke stroke);
    void applyErase(const QString &userId, int64_t page);
    void applyText(const QString &userId, LearnIMWire::Stroke stroke, double fontSize, const QString &text);
    void showLayer(int64_t page);
    void followPDFView();

    QWidget *m_boardView;
    QPointer<PVPDFController> m_pdfController;
    QPointer<QWidget> m_topView;
    QPointer<LearnPaintView> m_zoomDelegate;
    ClassroomSession &m_session;
    bool m_penSelect = false;
};
