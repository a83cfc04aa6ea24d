#include "modules/learn/board/LearnJiaoanController.h"

#include "general/http/LearnAPIRequestUtil.h"
#include "general/utils/logger/Log.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPDFView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPdfDocument>
#include <QPointer>

#include <algorithm>
#include <cmath>

LearnJiaoanController::LearnJiaoanController(QWidget *parent)
    : QWidget(parent),
      pdfView_(new LearnPDFView(this)),
      apiRequest_(new LearnAPIRequestUtil(this)),
      toolbar_(new LearnPDFToolBar(this))
{
    resize(kViewSize);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x46, 0x44, 0x44));
    setPalette(palette);
}

LearnJiaoanController::~LearnJiaoanController() { removeKeyMonitor(); }

void LearnJiaoanController::loadViewIfNeeded()
{
    if (viewLoaded_)
        return;
    viewLoaded_ = true;
    viewDidLoad();
}

void LearnJiaoanController::viewDidLoad()
{
    pdfView_->setGeometry(rect());
    if (resource) {
        const std::optional<QString> remote = resource->resource().path();
        const std::optional<QString> local = resource->resource().localPath();
        if (remote && local) {
            if (resource->resource().isDownloaded()) {
                if (!showFile(*local)) {
                    // A damaged local copy is fetched again, once.
                    QFile::remove(*local);
                    download(*remote, *local);
                }
            } else {
                download(*remote, *local);
            }
        }
    }
    toolbar_->raise();
    toolbar_->delegate = this;
    resizeEvent(nullptr);
    updatePageIndicator();
    addKeyMonitor();
}

void LearnJiaoanController::download(const QString &url, const QString &localPath)
{
    QPointer<LearnJiaoanController> self(this);
    apiRequest_->downloadFileWithUrl(url, localPath)
        .successWithHandler([self, localPath](const QJsonObject &) {
            if (!self)
                return;
            if (!self->showFile(localPath)) {
                QFile::remove(localPath);
                logError(QStringLiteral("teaching plan is not a readable PDF"));
            }
        })
        .errorWithHandler([](const QString &message) { logError(message); });
}

bool LearnJiaoanController::showFile(const QString &localPath)
{
    updatePDFViewWithUrl(localPath);
    return document_ != nullptr;
}

void LearnJiaoanController::updatePDFViewWithUrl(const QString &localPath)
{
    auto *document = new QPdfDocument(this);
    if (document->load(localPath) != QPdfDocument::Error::None || document->pageCount() <= 0) {
        delete document;
        document = nullptr;
    }
    QPdfDocument *old = document_;
    document_ = document;
    pdfView_->setDocument(document_);
    delete old;
    pdfView_->setDisplayModeSinglePage();
    if (pdfView_->currentPage() >= 0) {
        pdfView_->goToPage(pdfView_->currentPage());
        pdfView_->scrollDocumentTo(QPointF(0, 0)); // the top of the page
    }
    updatePageIndicator();
    if (document_)
        emit documentShown();
    else
        emit documentFailed();
}

void LearnJiaoanController::updatePageIndicator()
{
    if (!pdfView_->document() || pdfView_->currentPage() < 0)
        return;
    toolbar_->setPageNum(QStringLiteral("%1/%2").arg(pdfView_->currentPage() + 1).arg(pdfView_->pageCount()));
}

void LearnJiaoanController::zoomOut() { pdfView_->zoomOut(); }
void LearnJiaoanController::zoomIn() { pdfView_->zoomIn(); }

void LearnJiaoanController::reset()
{
    const QSizeF doc = pdfView_->documentBounds();
    if (!(width() > 0) || !(height() > 0))
        return;
    const double m = std::max(doc.width() / width(), doc.height() / height());
    if (std::isfinite(m) && m > 0)
        pdfView_->setScaleFactor(1.0 / m);
}

void LearnJiaoanController::goPrevious()
{
    pdfView_->goToPreviousPage();
    updatePageIndicator();
}

void LearnJiaoanController::goNext()
{
    pdfView_->goToNextPage();
    updatePageIndicator();
}

void LearnJiaoanController::addKeyMonitor()
{
    if (monitor_)
        return;
    monitor_ = true;
    qApp->installEventFilter(this);
}

void LearnJiaoanController::removeKeyMonitor()
{
    if (!monitor_)
        return;
    monitor_ = false;
    qApp->removeEventFilter(this);
}

void LearnJiaoanController::windowDidBecomeKey() { addKeyMonitor(); }
void LearnJiaoanController::windowDidResignKey() { removeKeyMonitor(); }

bool LearnJiaoanController::eventFilter(QObject *watched, QEvent *event)
{
    // Keys belong to the plan only while its window is the active one.
    if (monitor_ && event->type() == QEvent::KeyPress && window()->isActiveWindow()) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            goPrevious();
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            goNext();
            break;
        default:
            break;
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool LearnJiaoanController::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        windowDidBecomeKey();
    else if (event->type() == QEvent::WindowDeactivate)
        windowDidResignKey();
    return QWidget::event(event);
}

void LearnJiaoanController::showEvent(QShowEvent *event)
{
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

void LearnJiaoanController::closeEvent(QCloseEvent *event)
{
    removeKeyMonitor();
    QWidget::closeEvent(event);
}

void LearnJiaoanController::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    pdfView_->setGeometry(rect());
    toolbar_->setGeometry((width() - LearnPDFToolBar::kSize.width()) / 2,
                          height() - kToolBarBottom - LearnPDFToolBar::kSize.height(), LearnPDFToolBar::kSize.width(),
                          LearnPDFToolBar::kSize.height());
}
