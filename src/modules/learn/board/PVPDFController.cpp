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
    if (!url.isValid())
        return QStringLiteral("<invalid address>");
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// 1 / max(a, b) when that is a usable scale, none otherwise.
std::optional<double> reciprocalOfMax(double a, double b)
{
    const double m = std::max(a, b);
    if (!std::isfinite(m) || m <= 0)
        return std::nullopt;
    return 1.0 / m;
}

} // namespace

PVPDFController::PVPDFController(std::optional<AnyLessonResource> resourceArgument, QWidget *parent)
    : QWidget(parent),
      pdfView_(new LearnPDFView(this)),
      apiRequest_(new LearnAPIRequestUtil(this)),
      loading_(new QLabel(this)),
      progress_(new QLabel(this)),
      globalInfo_(LearnGlobalInfo::instance()),
      user_(LearnUser::instance())
{
    resource = std::move(resourceArgument);
    resize(kViewSize);
    loading_->hide();
    progress_->hide();
    pdfView_->hide();
    NotificationCenter::instance().addObserver(NotificationName::LearningClassClosed, this,
                                               [this](const Notification &) {
                                                   // A stale count would drop the next class's strokes.
                                                   if (globalInfo_)
                                                       globalInfo_->setPageCount(0);
                                               });
}

PVPDFController::~PVPDFController()
{
    NotificationCenter::instance().removeObserver(this);
    if (document_ && globalInfo_)
        globalInfo_->setPageCount(0);
}

void PVPDFController::setClassroom(LearnGlobalInfo *globalInfo, LearnUser *user, LearnIMUtil *imUtil)
{
    globalInfo_ = globalInfo;
    user_ = user;
    imUtil_ = imUtil;
}

void PVPDFController::loadViewIfNeeded()
{
    if (viewLoaded_)
        return;
    viewLoaded_ = true;
    viewDidLoad();
}

void PVPDFController::viewDidLoad()
{
    pdfView_->setAutoFillBackground(false);
    pdfView_->setGeometry(rect());
    pdfView_->show();

    if (!resource)
        return;
    const std::optional<QString> localPath = resource->resource().localPath();
    const std::optional<QString> remotePath = resource->resource().path();
    if (!localPath || !remotePath)
        return;

    if (resource->resource().isDownloaded()) {
        updatePDFView(*localPath);
        if (document_)
            return;
        // A damaged local copy is fetched again, once.
        logWarning(QStringLiteral("courseware file does not open, fetching it again: ") + loggableAddress(*remotePath));
        QFile::remove(*localPath);
        refetched_ = true;
    }

    loadingMovie_ = new QMovie(QStringLiteral(":/images/loading.gif"), QByteArray(), this);
    loadingMovie_->setScaledSize(QSize(kLoadingSide, kLoadingSide));
    loading_->setMovie(loadingMovie_);
    loading_->setFixedSize(kLoadingSide, kLoadingSide);
    loading_->setAlignment(Qt::AlignCenter);
    QFont font = progress_->font();
    font.setPixelSize(18);
    progress_->setFont(font);
    progress_->setStyleSheet(QStringLiteral("color: #%1; background: transparent;").arg(kProgressColor, 6, 16, QLatin1Char('0')));
    progress_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    progress_->setTextInteractionFlags(Qt::NoTextInteraction);
    progress_->setText(QStringLiteral("0%"));
    layoutOverlays();
    downloadPDF(*remotePath, *localPath);
}

void PVPDFController::setLoadingVisible(bool visible)
{
    loading_->setVisible(visible);
    progress_->setVisible(visible);
    if (loadingMovie_) {
        if (visible)
            loadingMovie_->start();
        else
            loadingMovie_->stop();
    }
    if (visible) {
        loading_->raise();
        progress_->raise();
    }
}

void PVPDFController::downloadPDF(const QString &url, const QString &saveURL)
{
    ViewController::dismissNoDataView(this);
    layoutOverlays();
    setLoadingVisible(true);
    logInfo(QStringLiteral("start downloading pdf: ") + loggableAddress(url));

    QPointer<PVPDFController> self(this);
    apiRequest_
        ->downloadFileWithUrl(url, saveURL,
                              [self](float fraction) {
                                  if (!self || !std::isfinite(fraction))
                                      return;
                                  const float percent = std::clamp(fraction * 100.0f, 0.0f, 100.0f);
                                  self->progress_->setText(QString::number(int(percent)) + QStringLiteral("%"));
                              })
        .successWithHandler([self, url, saveURL](const QJsonObject &) {
            if (!self)
                return;
            logInfo(QStringLiteral("download finished: : ") + loggableAddress(url));
            self->updatePDFView(saveURL);
            self->setLoadingVisible(false);
            if (!self->document_) {
                // What arrived is no PDF: it must not be taken for the courseware next time.
                QFile::remove(saveURL);
                logInfo(QStringLiteral("download error: : ") + loggableAddress(url) + QStringLiteral(": ") +
                        QStringLiteral("not a readable PDF"));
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

void PVPDFController::showReload(const QString &url, const QString &saveURL)
{
    QPointer<PVPDFController> self(this);
    ViewController::showNoDataView(this, ViewController::EmptyDataType::noNetwork, {}, std::nullopt, std::nullopt,
                                   [self, url, saveURL] {
                                       if (self)
                                           self->downloadPDF(url, saveURL);
                                   });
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

QPdfDocument *PVPDFController::openDocument(const QString &localPath)
{
    auto *document = new QPdfDocument(this);
    const QPdfDocument::Error error = document->load(localPath);
    if (error != QPdfDocument::Error::None || document->status() != QPdfDocument::Status::Ready ||
        document->pageCount() <= 0) {
        logWarning(QStringLiteral("courseware PDF does not open (error %1)").arg(int(error)));
        delete document;
        return nullptr;
    }
    return document;
}

void PVPDFController::setDocument(QPdfDocument *document)
{
    QPdfDocument *old = document_;
    document_ = document;
    pdfView_->setDocument(document_);
    delete old;
    publishPageCount();
}

void PVPDFController::publishPageCount()
{
    if (globalInfo_)
        globalInfo_->setPageCount(document_ ? document_->pageCount() : 0);
}

void PVPDFController::updatePDFView(const QString &localPath)
{
    setDocument(openDocument(localPath));
    pdfView_->setDisplayModeSinglePage();
    if (!document_) {
        emit documentFailed(QStringLiteral("unreadable"));
        return;
    }
    emit documentShown();

    const QString teacher = user_ ? user_->teacherId : QString();
    LearnIMUtil *im = imUtil_ ? imUtil_ : LearnIMUtil::instance();
    const std::optional<QList<int64_t>> held = im->cachedPages();
    if (held && !held->isEmpty()) {
        onChangePageMessage(teacher, held->last());
        im->clearCachedPageMessage();
    } else {
        QTimer::singleShot(0, this, [this, teacher] { onChangePageMessage(teacher, 1); });
    }

    const QRectF bounds = rect();
    QTimer::singleShot(0, this, [this, bounds] {
        adjustPDFSize();
        const QSizeF doc = pdfView_->documentBounds();
        if (const auto scale = reciprocalOfMax(doc.width() / kReferenceWidth, doc.height() / kReferenceHeight);
            scale && globalInfo_)
            globalInfo_->pdfscale = *scale;
        QRectF frame = bounds;
        if (const auto page = pageFrame())
            frame = *page;
        if (globalInfo_)
            globalInfo_->pdfHeight = frame.height();
    });
}

void PVPDFController::viewDidAppear()
{
    if (!viewFirstAppear)
        return;
    viewFirstAppear = false;
    const std::optional<QRectF> frame = pageFrame();
    if (!frame)
        return;
    const double w = width() - kFitMargin;
    const double h = height() - kFitMargin;
    if (w <= 0 || h <= 0)
        return;
    // The frame is measured at the current scale.
    if (const auto scale = reciprocalOfMax(frame->width() / w, frame->height() / h))
        pdfView_->setScaleFactor(*scale * pdfView_->scaleFactor());
}

void PVPDFController::adjustPDFSize(const QSizeF &size)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    const QSizeF doc = pdfView_->documentBounds();
    if (const auto scale = reciprocalOfMax(doc.width() / size.width(), doc.height() / size.height()))
        pdfView_->setScaleFactor(*scale);
}

void PVPDFController::adjustPDFSize() { adjustPDFSize(QSizeF(size())); }

int PVPDFController::currentPageIndex() const
{
    if (!pdfView_->document())
        return 0;
    return std::max(0, pdfView_->currentPage());
}

std::optional<QRectF> PVPDFController::pageFrame() const { return pdfView_->pageFrame(); }

QSizeF PVPDFController::documentSize() const
{
    if (pdfView_->currentPage() < 0)
        return {0, 0};
    return pdfView_->rowSize();
}

QPointF PVPDFController::pdfInitialOffset() const
{
    if (!pdfView_->hasDocumentView())
        return {0, 0};
    const double s = pdfView_->scaleFactor();
    const QSizeF frame = pdfView_->documentFrameSize();
    const QSizeF page = pdfView_->pageViewBounds();
    return {(frame.width() - page.width()) / (2 * s), (frame.height() - page.height()) / (2 * s)};
}

void PVPDFController::onChangePageMessage(const QString &userId, int64_t toPage)
{
    if (!document_ || !pdfView_->document())
        return;
    if (toPage < 1 || toPage > pdfView_->pageCount())
        return;
    if (!user_ || userId != user_->teacherId)
        return;
    const int oldPage = currentPageIndex();
    // A class opened after the document was shown starts without the count.
    publishPageCount();
    pdfView_->goToPage(int(toPage - 1));
    if (LearnPDFPageChangeDelegate *delegate = pageChangeDelegate.get())
        delegate->pageChangedWithOldpage(oldPage, currentPageIndex());
}

void PVPDFController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadViewIfNeeded();
    viewDidAppear();
}

void PVPDFController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(QRgb(kBackgroundColor)));
}

void PVPDFController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (viewLoaded_)
        pdfView_->setGeometry(rect());
    layoutOverlays();
}

void PVPDFController::layoutOverlays()
{
    const QPoint centre(width() / 2, height() / 2 - 20);
    loading_->setGeometry(centre.x() - kLoadingSide / 2, centre.y() - kLoadingSide / 2, kLoadingSide, kLoadingSide);
    const int progressHeight = 28;
    progress_->setGeometry(0, loading_->geometry().bottom() + 1, width(), progressHeight);
}
