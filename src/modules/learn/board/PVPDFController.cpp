/*
 * Loads a lesson's PDF, from disk or by download, and keeps the shown page and its measures in
 * step with the classroom state. Loading starts once, on the first show or an explicit call, and
 * each route to a document passes through updatePDFView, which swaps the document, publishes the
 * page count and queues the first fit. A failed download leads to a placeholder whose retry calls
 * downloadPDF again. m_document is the shared mark of success: it is null until a file has opened,
 * and page changes are ignored while it is null.
 */
#include "modules/learn/board/PVPDFController.h"

#include "general/http/LearnAPIRequestUtil.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "general/views/ImageDetailView.h"
#include "general/views/ViewController.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnGlobalInfo.h"

#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Addresses are logged without their query, which may carry credentials.
QString loggableAddress(const QString &address)
{
    const QUrl url(address);
    // Text that does not parse is replaced as a whole, since its query could not be cut off
    // reliably.
    if (!url.isValid())
        return QStringLiteral("<invalid address>");
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// 1 / max(a, b) when that is a usable scale, none otherwise.
std::optional<double> reciprocalOfMax(double a, double b)
{
    // The larger ratio decides, so that both sides fit: ratios 2 and 1.5 give 0.5. A zero ratio
    // from an empty document, or an infinite one, gives no scale and callers keep the one they
    // have.
    const double m = std::max(a, b);
    if (!std::isfinite(m) || m <= 0)
        return std::nullopt;
    return 1.0 / m;
}

} // namespace

// Only builds hidden children, owned through their Qt parent. Nothing is opened or fetched yet, so
// delegates and signals can be connected first. The session is held by reference and must outlive
// this widget.
PVPDFController::PVPDFController(ClassroomSession &session, std::optional<AnyLessonResource> resourceArgument,
                                 QWidget *parent)
    : QWidget(parent)
    , m_pdfView(new LearnPDFView(this))
    , m_apiRequest(new LearnAPIRequestUtil(this))
    , m_loading(new QLabel(this))
    , m_progress(new QLabel(this))
    , m_session(session)
    , m_globalInfo(session.im().globalInfo())
{
    resource = std::move(resourceArgument);
    resize(kViewSize);
    m_loading->hide();
    m_progress->hide();
    m_pdfView->hide();
}

PVPDFController::~PVPDFController() = default;

void PVPDFController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    // Set before loading, because viewDidLoad can emit signals at once and a listener that calls
    // back here must not start a second load.
    m_viewLoaded = true;
    viewDidLoad();
}

void PVPDFController::viewDidLoad()
{
    m_pdfView->setAutoFillBackground(false);
    m_pdfView->setGeometry(rect());
    m_pdfView->show();

    if (!resource)
        return;
    // Both paths are needed even for a file on disk, because a damaged copy is downloaded again.
    // If either is absent the view stays empty and no signal is sent.
    const std::optional<QString> localPath = resource->resource().localPath();
    const std::optional<QString> remotePath = resource->resource().path();
    if (!localPath || !remotePath)
        return;

    if (resource->resource().isDownloaded()) {
        updatePDFView(*localPath);
        // Whether the file opened shows only in m_document. For a damaged copy, listeners have
        // already heard documentFailed with "unreadable" by the time the new download starts.
        if (m_document)
            return;
        // A damaged local copy is fetched again, once.
        logWarning(QStringLiteral("courseware file does not open, fetching it again: ") + loggableAddress(*remotePath));
        QFile::remove(*localPath);
        m_refetched = true;
    }

    // The loading picture and percentage are prepared only when a download is needed, so the movie
    // pointer stays null for a file that opens from disk.
    m_loadingMovie = new QMovie(QStringLiteral(":/images/loading.gif"), QByteArray(), this);
    m_loadingMovie->setScaledSize(QSize(kLoadingSide, kLoadingSide));
    m_loading->setMovie(m_loadingMovie);
    m_loading->setFixedSize(kLoadingSide, kLoadingSide);
    m_loading->setAlignment(Qt::AlignCenter);
    QFont font = m_progress->font();
    font.setPixelSize(18);
    m_progress->setFont(font);
    // The colour is padded to six hex digits: a value such as 0x00ff00 must come out as 00ff00,
    // not ff00.
    m_progress->setStyleSheet(
        QStringLiteral("color: #%1; background: transparent;").arg(kProgressColor, 6, 16, QLatin1Char('0')));
    m_progress->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_progress->setTextInteractionFlags(Qt::NoTextInteraction);
    m_progress->setText(QStringLiteral("0%"));
    layoutOverlays();
    downloadPDF(*remotePath, *localPath);
}

// The movie runs only while it is visible. Both labels are raised because the PDF view covers the
// same area.
void PVPDFController::setLoadingVisible(bool visible)
{
    m_loading->setVisible(visible);
    m_progress->setVisible(visible);
    if (m_loadingMovie) {
        if (visible)
            m_loadingMovie->start();
        else
            m_loadingMovie->stop();
    }
    if (visible) {
        m_loading->raise();
        m_progress->raise();
    }
}

// Serves the first attempt and each retry, so it begins by removing the placeholder of an earlier
// failure. The callbacks may arrive after the widget is gone and check self first.
void PVPDFController::downloadPDF(const QString &url, const QString &saveURL)
{
    ViewController::dismissNoDataView(this);
    layoutOverlays();
    setLoadingVisible(true);
    logInfo(QStringLiteral("start downloading pdf: ") + loggableAddress(url));

    QPointer<PVPDFController> self(this);
    // A file that does not match the record's checksum is not kept: it fails like any download.
    const QString checksum = resource ? resource->resource().checksum() : QString();
    m_apiRequest
        ->downloadFileWithUrl(
            url, saveURL,
            [self](float fraction) {
                if (!self || !std::isfinite(fraction))
                    return;
                // The fraction is cut, not rounded: 0.456 shows as 45%, and 100% appears only at
                // the full size. Values outside 0 to 1 are clamped, and non-finite ones were
                // dropped above because they cannot be converted to int.
                const float percent = std::clamp(fraction * 100.0f, 0.0f, 100.0f);
                self->m_progress->setText(QString::number(int(percent)) + QStringLiteral("%"));
            },
            checksum)
        .successWithHandler([self, url, saveURL](const QJsonObject &) {
            if (!self)
                return;
            logInfo(QStringLiteral("download finished: : ") + loggableAddress(url));
            // A finished download may still not be a PDF, so m_document is checked after this
            // call. In that case listeners hear "unreadable" from here and then "download" from
            // showReload.
            self->updatePDFView(saveURL);
            self->setLoadingVisible(false);
            if (!self->m_document) {
                // What arrived is no PDF: it must not be taken for the courseware next time.
                QFile::remove(saveURL);
                logInfo(QStringLiteral("download error: : ") + loggableAddress(url) + QStringLiteral(": ")
                        + QStringLiteral("not a readable PDF"));
                self->showReload(url, saveURL);
            }
        })
        .errorWithHandler([self, url, saveURL](const QString &error) {
            if (!self)
                return;
            logInfo(QStringLiteral("download error: : ") + loggableAddress(url) + QStringLiteral(": ") + error);
            self->setLoadingVisible(false);
            self->showReload(url, saveURL);
        });
}

// The placeholder's action keeps both paths, so a retry repeats the same download. documentFailed
// is sent for each failed attempt, not just the first.
void PVPDFController::showReload(const QString &url, const QString &saveURL)
{
    QPointer<PVPDFController> self(this);
    ViewController::showNoDataView(this, ViewController::EmptyDataType::noNetwork, {}, std::nullopt, std::nullopt,
                                   [self, url, saveURL] {
                                       if (self)
                                           self->downloadPDF(url, saveURL);
                                   });
    // The styling is skipped if no placeholder is found; the failure is still announced.
    if (ImageDetailView *placeholder = ViewController::noDataView(this)) {
        placeholder->setBackgroundColor(Qt::transparent);
        if (placeholder->detailLabel()) {
            QPalette palette = placeholder->detailLabel()->palette();
            palette.setColor(QPalette::WindowText, Qt::white);
            placeholder->detailLabel()->setPalette(palette);
            placeholder->detailLabel()->setStyleSheet(QStringLiteral("color: white;"));
        }
    }
    emit documentFailed(QStringLiteral("download"));
}

// Returns a document owned by this widget, which setDocument later replaces and deletes. One with
// no pages is refused as well, so a document that is returned has at least a first page.
QPdfDocument *PVPDFController::openDocument(const QString &localPath)
{
    auto *document = new QPdfDocument(this);
    const QPdfDocument::Error error = document->load(localPath);
    if (error != QPdfDocument::Error::None || document->status() != QPdfDocument::Status::Ready
        || document->pageCount() <= 0) {
        logWarning(QStringLiteral("courseware PDF does not open (error %1)").arg(int(error)));
        delete document;
        return nullptr;
    }
    return document;
}

void PVPDFController::setDocument(QPdfDocument *document)
{
    QPdfDocument *old = m_document;
    m_document = document;
    // The view moves to the new document before the old one is deleted; the other way round it
    // would briefly point at freed memory. A null document empties the view and publishes a count
    // of 0.
    m_pdfView->setDocument(m_document);
    delete old;
    publishPageCount();
}

void PVPDFController::publishPageCount()
{
    m_session.board().setPageCount(m_document ? m_document->pageCount() : 0);
}

// The page count is published before documentShown is sent, and the first page turn comes after
// both.
void PVPDFController::updatePDFView(const QString &localPath)
{
    setDocument(openDocument(localPath));
    m_pdfView->setDisplayModeSinglePage();
    if (!m_document) {
        emit documentFailed(QStringLiteral("unreadable"));
        return;
    }
    emit documentShown();

    const QString teacher = m_session.user().teacherId;
    LearnIMUtil &im = m_session.im();
    const std::optional<QList<int64_t>> held = im.cachedPages();
    // Page turns received before the document was ready are held by the messaging side. Only the
    // last one matters: pages 2, 5, 3 open page 3. They are then cleared so that a later load does
    // not repeat them.
    if (held && !held->isEmpty()) {
        onChangePageMessage(teacher, held->last());
        im.clearCachedPageMessage();
    } else {
        // Page 1 is opened from the event loop, after the caller has finished. Passing this as
        // context drops the call if the widget is destroyed first.
        QTimer::singleShot(0, this, [this, teacher] { onChangePageMessage(teacher, 1); });
    }

    const QRectF bounds = rect();
    // The published scale is measured against the fixed 744 × 650 reference, not the widget's
    // current size: document bounds of 1488 × 975 give ratios 2 and 1.5, hence 0.5. The height
    // comes from the page frame after fitting, or from the view's size at load time if there is no
    // page.
    QTimer::singleShot(0, this, [this, bounds] {
        adjustPDFSize();
        const QSizeF doc = m_pdfView->documentBounds();
        if (const auto scale = reciprocalOfMax(doc.width() / kReferenceWidth, doc.height() / kReferenceHeight); scale)
            m_session.board().setPdfscale(*scale);
        QRectF frame = bounds;
        if (const auto page = pageFrame())
            frame = *page;
        m_session.board().setPdfHeight(frame.height());
    });
}

void PVPDFController::viewDidAppear()
{
    if (!viewFirstAppear)
        return;
    // Used up by the first show even if no page is there yet; a document that arrives later is
    // fitted by updatePDFView.
    viewFirstAppear = false;
    const std::optional<QRectF> frame = pageFrame();
    if (!frame)
        return;
    // Leaves kFitMargin free in each direction, so 744 × 650 becomes 734 × 640. A frame of 367 ×
    // 320 at scale 0.5 gives ratios of 0.5, a factor of 2 and a new scale of 1.
    const double w = width() - kFitMargin;
    const double h = height() - kFitMargin;
    if (w <= 0 || h <= 0)
        return;
    // The frame is measured at the current scale.
    if (const auto scale = reciprocalOfMax(frame->width() / w, frame->height() / h))
        m_pdfView->setScaleFactor(*scale * m_pdfView->scaleFactor());
}

void PVPDFController::adjustPDFSize(const QSizeF &size)
{
    // Written as a negated test so that NaN is turned away along with zero and negative sizes.
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    const QSizeF doc = m_pdfView->documentBounds();
    // Document bounds of 1488 × 1300 in a 744 × 650 view give ratios of 2 and 2, so the scale is
    // 0.5.
    if (const auto scale = reciprocalOfMax(doc.width() / size.width(), doc.height() / size.height()))
        m_pdfView->setScaleFactor(*scale);
}

void PVPDFController::adjustPDFSize()
{
    adjustPDFSize(QSizeF(size()));
}

// Counts from 0. The result is also 0 with no document or no current page, so a caller that must
// tell these apart has to check document().
int PVPDFController::currentPageIndex() const
{
    if (!m_pdfView->document())
        return 0;
    return std::max(0, m_pdfView->currentPage());
}

std::optional<QRectF> PVPDFController::pageFrame() const
{
    return m_pdfView->pageFrame();
}

QSizeF PVPDFController::documentSize() const
{
    // Asks the view directly, because currentPageIndex turns "no page" into 0.
    if (m_pdfView->currentPage() < 0)
        return {0, 0};
    return m_pdfView->rowSize();
}

QPointF PVPDFController::pdfInitialOffset() const
{
    if (!m_pdfView->hasDocumentView())
        return {0, 0};
    const double s = m_pdfView->scaleFactor();
    const QSizeF frame = m_pdfView->documentFrameSize();
    const QSizeF page = m_pdfView->pageViewBounds();
    // Half the free space on each side, divided by the zoom: a frame 800 wide with a page 600 wide
    // at scale 2 gives 200 / 4 = 50. It is negative when the page is larger than the frame.
    return {(frame.width() - page.width()) / (2 * s), (frame.height() - page.height()) / (2 * s)};
}

void PVPDFController::onChangePageMessage(const QString &userId, int64_t toPage)
{
    if (!m_document || !m_pdfView->document())
        return;
    // A ten-page document accepts 1 to 10. The check also makes the later narrowing to int
    // harmless.
    if (toPage < 1 || toPage > m_pdfView->pageCount())
        return;
    if (userId != m_session.user().teacherId)
        return;
    // Read before the turn, since the view knows only its current page afterwards.
    const int oldPage = currentPageIndex();
    // A class opened after the document was shown starts without the count.
    publishPageCount();
    m_pdfView->goToPage(int(toPage - 1));
    // The delegate is told even when the page stays the same, with equal old and new indexes. Both
    // count from 0, unlike toPage.
    if (LearnPDFPageChangeDelegate *delegate = pageChangeDelegate.get())
        delegate->pageChangedWithOldpage(oldPage, currentPageIndex());
}

void PVPDFController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading comes first, so that a file on disk is already open when viewDidAppear measures the
    // page.
    loadViewIfNeeded();
    viewDidAppear();
}

void PVPDFController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // fromRgb ignores the alpha byte, so a colour constant without one still paints opaque.
    painter.fillRect(rect(), QColor::fromRgb(QRgb(kBackgroundColor)));
}

void PVPDFController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before loading, the PDF view needs no geometry, as viewDidLoad sets it. A resize changes
    // only the area, not the page scale.
    if (m_viewLoaded)
        m_pdfView->setGeometry(rect());
    layoutOverlays();
}

void PVPDFController::layoutOverlays()
{
    // The picture sits 20 above the middle to leave room for the percentage. At 744 × 650 the
    // centre is (372, 305), the picture starts at (312, 245) and the text at 365, directly below
    // it.
    const QPoint centre(width() / 2, height() / 2 - 20);
    m_loading->setGeometry(centre.x() - kLoadingSide / 2, centre.y() - kLoadingSide / 2, kLoadingSide, kLoadingSide);
    const int progressHeight = 28;
    m_progress->setGeometry(0, m_loading->geometry().bottom() + 1, width(), progressHeight);
}
