/*
 * Turns mouse input on one courseware page into strokes and paints that page's items through a
 * cached picture. A press makes a new item, moves add points to it through the board model as
 * fractions of the page, and the release sends it. Changes announced by the model schedule a
 * repaint, which adds finished items to the picture once and draws the stroke in progress, with
 * whatever follows it, on top. A zoom places the layer first, then refits the items to the new
 * frame and drops the picture.
 */
#include "modules/learn/board/LearnPaintView.h"

#include "general/views/ViewStyle.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnScrollView.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnGlobalInfo.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

PaintConstraints PaintConstraints::compute(const QRectF &f, double viewHeight,
                                           const LearnPDFView::Scrolling &courseware)
{
    const QRect &viewport = courseware.viewport;
    // Turns the frame's upward y into a distance from the top: a frame at y 100, 400 high, in a
    // view 600 high gives 600 - 100 - 400 = 100. With the viewport at 0 and the courseware
    // scrolled down by 50, the layer then lies at 150 in the container. The container itself is
    // shifted up by 50, so the page still shows at 100.
    const double top = viewHeight - f.y() - f.height();
    PaintConstraints result;
    result.container = courseware.document();
    result.layer = QRectF(f.x() - viewport.x() + courseware.value.x(), top - viewport.y() + courseware.value.y(),
                          f.width(), f.height());
    result.origin = courseware.value;
    return result;
}

LearnPaintView::LearnPaintView(ClassroomSession &session, const QRectF &pdfRectArgument, const QSizeF &minSizeArgument,
                               int64_t pageArgument, QWidget *parent)
    : QWidget(parent)
    , pdfRect(pdfRectArgument)
    , minSize(minSizeArgument)
    , page(pageArgument)
    , m_session(session)
    , m_board(&session.board())
    , m_globalInfo(session.im().globalInfo())
{
    setGeometry(0, 0, 0, 0);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    connect(&session.board(), &LearnBoardModel::pageChanged, this, [this](int64_t changed) {
        if (changed == page)
            update();
    });
}

LearnPaintView::~LearnPaintView()
{
    // The session may have gone first, which leaves m_session dangling, so only the guarded
    // m_board is used here. Disconnecting comes before closePage so that no signal raised while
    // closing reaches a layer being destroyed.
    if (!m_board)
        return;
    disconnect(m_board, nullptr, this, nullptr);
    m_board->closePage(page);
}

QFont LearnPaintView::textFont(double size)
{
    // Sizes are in pixels, as the rest of the interface's.
    const bool usable = std::isfinite(size) && size >= 1 && size <= 1000;
    // Rounded to whole pixels: 14.4 gives 14 and 14.5 gives 15, while 0.5 or a NaN falls back to
    // the base size.
    return ViewStyle::systemFont(usable ? int(std::lround(size)) : int(kBaseFontSize));
}

QCursor LearnPaintView::penCursor()
{
    const QPixmap image = ViewStyle::namedImage(QStringLiteral("penCursor"), QSize(24, 24));
    if (image.isNull())
        return QCursor(Qt::CrossCursor);
    // The hot spot is 7 across and 21 down in the 24 by 24 image, near its lower left corner; that
    // pixel is the position mouse events report.
    return QCursor(image, 7, 21);
}

const QList<LearnSingleDrawRef> &LearnPaintView::draws() const
{
    return m_session.board().draws(page);
}

void LearnPaintView::erase()
{
    m_session.board().erase(page);
    // A single item's pixels cannot be lifted out of the picture, so all of it has to be painted
    // again.
    invalidatePicture();
}

void LearnPaintView::eraseWithUid(const QString &uid)
{
    m_session.board().erase(page, uid);
    invalidatePicture();
}

void LearnPaintView::updatePaintConstraints(const QRectF &pdfFrame)
{
    QWidget *container = parentWidget();
    LearnPDFView::Scrolling courseware;
    double viewHeight = 0;
    if (pdfView && pdfView->hasDocumentView()) {
        courseware = pdfView->scrolling();
        viewHeight = pdfView->height();
    } else {
        // No courseware to follow: one as large as the board, unscrolled.
        QSize clip = minSize.toSize();
        if (clip.isEmpty() && scroll)
            clip = scroll->viewport()->size();
        courseware.viewport = QRect(QPoint(0, 0), clip);
        viewHeight = clip.height();
    }
    const PaintConstraints c = PaintConstraints::compute(pdfFrame, viewHeight, courseware);
    // A container that is not the scroll view's document is moved by hand: an origin of (0, 50)
    // puts it at y -50, the same shift that scrolling would give.
    if (container) {
        // The scroll view takes the courseware's bars, ranges and place.
        if (scroll && scroll->documentView() == container)
            scroll->takeScrolling(courseware);
        else
            container->setGeometry(QRect(-c.origin, c.container));
    }
    setGeometry(c.layer.toRect());
}

void LearnPaintView::scale(double newFactor, const QRectF &pdfFrame)
{
    // Placed, and scrolled to the PDF view's place, at once: the scroll view takes its ranges
    // from the PDF view, so nothing is left to settle.
    updatePaintConstraints(pdfFrame);
    if (scroll)
        scroll->pdfScale = newFactor;
    // Mouse points are turned into fractions with this frame, so it has to change together with
    // the layer's geometry.
    pdfRect = pdfFrame;

    for (const LearnSingleDrawRef &item : std::as_const(draws()))
        item->updatePathWithPdfFrame(pdfFrame);

    invalidatePicture();
    LearnBoardModel &board = m_session.board();
    // The text size follows the zoom relative to the board's own scale: a factor of 1.5 over a
    // scale of 1 gives 21 pixels. A board scale of zero gives an infinite or NaN size, which is
    // refused, and the earlier size stays. The size is held by the model, not by this layer, so
    // paintEvent compares it with the size its picture was painted at.
    const double size = newFactor / board.pdfscale() * kBaseFontSize;
    if (std::isfinite(size) && size > 0)
        board.setFontSize(size);
    update();
}

QPen LearnPaintView::strokePen(const QColor &color)
{
    return QPen(color, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPointF LearnPaintView::convertPercentage(const QPointF &fraction) const
{
    return {fraction.x() * pdfRect.width(), fraction.y() * pdfRect.height()};
}

std::optional<QPointF> LearnPaintView::convertToPercentage(const QPointF &p) const
{
    // Written as "not greater than zero" so that a NaN size is refused as well as an empty one.
    if (!(pdfRect.width() > 0) || !(pdfRect.height() > 0))
        return std::nullopt;
    // On a page of 800 by 600, the point (400, 150) becomes (0.5, 0.25). Points on the edges, at
    // exactly 0 or 1, still count as on the page; (801, 150) does not.
    const QPointF f(p.x() / pdfRect.width(), p.y() / pdfRect.height());
    if (!std::isfinite(f.x()) || !std::isfinite(f.y()) || f.x() < 0 || f.y() < 0 || f.x() > 1 || f.y() > 1)
        return std::nullopt;
    return f;
}

uint64_t LearnPaintView::formatMessagePoint(const QPointF &layerPoint) const
{
    return LearnIMEncoding::packPoint(layerPoint, pdfRect.size());
}

int64_t LearnPaintView::convertWithColor(const QColor &color)
{
    return int64_t(LearnIMEncoding::packColor(color));
}

void LearnPaintView::addPointsWithEvent(const QPointF &layerPoint)
{
    // There is no item before the first press or after a release has handed it over.
    if (!draw)
        return;
    // A point off the page is skipped, not clamped, and the stroke goes on with the next point
    // that lies on the page.
    const std::optional<QPointF> f = convertToPercentage(layerPoint);
    if (!f)
        return;
    if (!m_strokeStarted) {
        // The stroke begins at its first point on the page.
        m_strokeStarted = true;
        draw->pageSize = pdfRect.size();
    }
    m_session.board().extendStroke(page, draw, *f);
}

void LearnPaintView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    mouseDownPoint = event->position();
    // Runs for any button and also while drawing is off. It comes before the allowDrawing test, so
    // a change the callback makes to that flag already counts for this press.
    if (touchStartCallBack)
        touchStartCallBack(mouseDownPoint, this);
    if (!allowDrawing || event->button() != Qt::LeftButton)
        return;
    // The item's stroke is what is sent: page, pen width and owner are set here.
    draw = std::make_shared<LearnSingleDraw>();
    draw->uid = m_session.user().learnIMUserId;
    draw->stroke.page = LearnIMEncoding::wirePage(page);
    // Red stands in when there is no global info to give a colour.
    draw->stroke.color = m_globalInfo ? m_globalInfo->color : QColor(Qt::red);
    draw->stroke.width = kLineWidth;
    draw->stroke.owner = draw->uid;
    m_strokeStarted = false;
    addPointsWithEvent(mouseDownPoint);
}

void LearnPaintView::mouseMoveEvent(QMouseEvent *event)
{
    if (displayCursor)
        setCursor(penCursor());
    // A move event carries no single button, so the held ones are read from buttons().
    if (allowDrawing && (event->buttons() & Qt::LeftButton))
        addPointsWithEvent(event->position());
}

void LearnPaintView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!allowDrawing || event->button() != Qt::LeftButton)
        return;
    // The release position is the stroke's last point, and must be added before sendStroke clears
    // the item.
    addPointsWithEvent(event->position());
    sendStroke();
}

void LearnPaintView::sendStroke()
{
    const LearnSingleDrawRef stroke = draw;
    // Cleared before sending, so code run by the sender finds no stroke in progress. The local
    // reference keeps the item alive, and from now on paintEvent counts it as finished.
    draw.reset();
    const bool started = m_strokeStarted;
    m_strokeStarted = false;
    // A press and drag that never touched the page leaves nothing to send.
    if (!stroke || !started || stroke->stroke.points.isEmpty())
        return;
    // Sent, and kept, in the colour chosen at release.
    if (m_globalInfo)
        stroke->stroke.color = m_globalInfo->color;
    if (m_sender)
        m_sender(stroke->stroke);
    else
        m_session.im().sendStroke(stroke->stroke);
}

void LearnPaintView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (displayCursor)
        setCursor(penCursor());
}

void LearnPaintView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    unsetCursor();
}

void LearnPaintView::invalidatePicture()
{
    // Schedules no paint by itself: scale() calls update() afterwards, and other changes rely on
    // the model's signal or on Qt's own repaint.
    m_pictureStale = true;
    m_pictured.clear();
}

void LearnPaintView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    invalidatePicture();
}

void LearnPaintView::paintItem(QPainter &painter, const LearnSingleDraw &item, const QFont &font) const
{
    if (!item.enableDraw)
        return;
    if (item.type == DrawType::TEXT) {
        painter.setPen(item.stroke.color);
        painter.setFont(font);
        // The huge rectangle keeps the text from being clipped; only the top left corner of
        // textRect matters here.
        painter.drawText(QRectF(item.textRect.topLeft(), QSizeF(1e5, 1e5)), Qt::AlignLeft | Qt::AlignTop, item.text);
    } else {
        // A single point draws nothing, as a path that only moves.
        if (item.stroke.points.size() < 2)
            return;
        painter.setPen(strokePen(item.stroke.color));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(item.polyline());
    }
}

void LearnPaintView::paintEvent(QPaintEvent *)
{
    const double fontSize = m_session.board().fontSize();
    const QFont font = textFont(fontSize);
    // Items already in the picture are not painted again: only new ones are added to it. The
    // stroke being drawn stays out until it is finished.
    const LearnSingleDraw *open = (draw && m_strokeStarted) ? draw.get() : nullptr;
    const QList<LearnSingleDrawRef> &draws = this->draws();
    qsizetype settled = 0;
    // Stops at the open stroke even when newer items follow it. With items A, B, open, C the count
    // is 2, and the open stroke and C are drawn straight onto the widget, which keeps the painting
    // order.
    while (settled < draws.size() && draws[settled].get() != open)
        ++settled;
    const qreal ratio = devicePixelRatioF();
    // The picture is held in device pixels: a layer of 400 by 300 at a ratio of 2 needs 800 by
    // 600.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The count test also keeps the loop below from reading past the end of the list. The picture
    // holds its items weakly, so it keeps no removed item alive; an expired one no longer matches
    // and forces a full repaint.
    bool valid = !m_pictureStale && !m_picture.isNull() && m_picture.size() == pixels && m_picturedFontSize == fontSize
                 && qsizetype(m_pictured.size()) <= settled;
    // An item hidden since it was painted (an erase) needs the picture painted again.
    for (size_t i = 0; valid && i < m_pictured.size(); ++i)
        valid = m_pictured[i].first.lock() == draws[qsizetype(i)]
                && m_pictured[i].second == draws[qsizetype(i)]->enableDraw;
    if (!valid) {
        // A picture of the same size is cleared and painted again in place: no fresh memory to
        // fault in on every zoom or erase.
        if (m_picture.isNull() || m_picture.size() != pixels)
            m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        m_pictured.clear();
        m_picturedFontSize = fontSize;
        m_pictureStale = false;
    }
    if (qsizetype(m_pictured.size()) < settled && !m_picture.isNull()) {
        // A burst of received items is added a slice per paint, so that the window keeps
        // answering; the rest follows on the next paints. A fresh picture is painted whole.
        const qsizetype first = qsizetype(m_pictured.size());
        // With 40 new items on a valid picture, painting stops once 8 ms have passed and the rest
        // waits for the next paint.
        const bool burst = valid && settled - first > kBurstItems;
        QElapsedTimer spent;
        spent.start();
        QPainter painter(&m_picture);
        painter.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = first; i < settled; ++i) {
            // The first item is painted whatever the time spent, so each slice makes progress.
            if (burst && i > first && spent.elapsed() >= kBurstSliceMs) {
                QTimer::singleShot(0, this, qOverload<>(&QWidget::update));
                break;
            }
            paintItem(painter, *draws[i], font);
            // Hidden items are recorded too, so that positions in m_pictured match those in the
            // model's list.
            m_pictured.emplace_back(draws[i], draws[i]->enableDraw);
        }
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Starts at settled, not at the last pictured item, so the rest of an unfinished burst stays
    // unseen until its own slice.
    for (qsizetype i = settled; i < draws.size(); ++i)
        paintItem(painter, *draws[i], font);
}
