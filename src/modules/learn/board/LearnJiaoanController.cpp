/*
 * Shows a lesson plan PDF in a window with a toolbar over it. The caller sets the resource before
 * the first load; viewDidLoad() then shows the local copy or downloads it first. Both routes end
 * in updatePDFViewWithUrl(), which swaps the document and emits documentShown or documentFailed.
 * Arrow keys turn pages through an event filter on the application, which is installed on loading
 * or activation and removed on deactivation or close.
 */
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
    : QWidget(parent)
    , m_pdfView(new LearnPDFView(this))
    , m_apiRequest(new LearnAPIRequestUtil(this))
    , m_toolbar(new LearnPDFToolBar(this))
{
    resize(kViewSize);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x46, 0x44, 0x44));
    setPalette(palette);
}

LearnJiaoanController::~LearnJiaoanController()
{
    // Covers a window destroyed without being closed; after a close this does nothing.
    removeKeyMonitor();
}

void LearnJiaoanController::loadViewIfNeeded()
{
    // Reached both from the code that opens the window and from showEvent(), so only the first
    // call may load.
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    viewDidLoad();
}

void LearnJiaoanController::viewDidLoad()
{
    m_pdfView->setGeometry(rect());
    if (resource) {
        const std::optional<QString> remote = resource->resource().path();
        const std::optional<QString> local = resource->resource().localPath();
        // Both paths are needed, one to fetch from and one to store at; if either is missing the
        // view stays empty.
        if (remote && local) {
            // The download's own handler does not fetch again, so a file that stays unreadable
            // cannot start a loop.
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
    // The PDF view fills the whole window, so the toolbar has to be lifted above it.
    m_toolbar->raise();
    m_toolbar->delegate = this;
    resizeEvent(nullptr);
    updatePageIndicator();
    addKeyMonitor();
}

void LearnJiaoanController::download(const QString &url, const QString &localPath)
{
    // The window may be closed and deleted while the download runs; the handler then does nothing.
    QPointer<LearnJiaoanController> self(this);
    // A file that does not match the record's checksum is not kept: it fails like any download.
    m_apiRequest->downloadFileWithUrl(url, localPath, {}, resource ? resource->resource().checksum() : QString())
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
    // The document is null exactly when the latest load failed, because a failed load also drops
    // the one shown before.
    return m_document != nullptr;
}

void LearnJiaoanController::updatePDFViewWithUrl(const QString &localPath)
{
    auto *document = new QPdfDocument(this);
    // A file that loads but has no pages counts as a failure too.
    if (document->load(localPath) != QPdfDocument::Error::None || document->pageCount() <= 0) {
        delete document;
        document = nullptr;
    }
    QPdfDocument *old = m_document;
    m_document = document;
    // The view is switched to the new document, or to none, before the old one is deleted, so it
    // is not left pointing at freed memory.
    m_pdfView->setDocument(m_document);
    delete old;
    m_pdfView->setDisplayModeSinglePage();
    if (m_pdfView->currentPage() >= 0) {
        m_pdfView->goToPage(m_pdfView->currentPage());
        m_pdfView->scrollDocumentTo(QPointF(0, 0)); // the top of the page
    }
    updatePageIndicator();
    if (m_document)
        emit documentShown();
    else
        emit documentFailed();
}

void LearnJiaoanController::updatePageIndicator()
{
    if (!m_pdfView->document() || m_pdfView->currentPage() < 0)
        return;
    // Pages count from 0 inside and from 1 on screen: page 0 of 12 reads "1/12".
    m_toolbar->setPageNum(QStringLiteral("%1/%2").arg(m_pdfView->currentPage() + 1).arg(m_pdfView->pageCount()));
}

void LearnJiaoanController::zoomOut()
{
    m_pdfView->zoomOut();
}
void LearnJiaoanController::zoomIn()
{
    m_pdfView->zoomIn();
}

void LearnJiaoanController::reset()
{
    const QSizeF doc = m_pdfView->documentBounds();
    if (!(width() > 0) || !(height() > 0))
        return;
    // The larger ratio decides, so the whole page fits: bounds of 1200 by 800 in a window of 600
    // by 800 give max(2, 1) = 2 and a scale of 0.5.
    const double m = std::max(doc.width() / width(), doc.height() / height());
    // Empty bounds give 0, which would otherwise be divided by.
    if (std::isfinite(m) && m > 0)
        m_pdfView->setScaleFactor(1.0 / m);
}

void LearnJiaoanController::goPrevious()
{
    m_pdfView->goToPreviousPage();
    updatePageIndicator();
}

void LearnJiaoanController::goNext()
{
    m_pdfView->goToNextPage();
    updatePageIndicator();
}

void LearnJiaoanController::addKeyMonitor()
{
    if (m_monitor)
        return;
    m_monitor = true;
    // Installed on the application, so keys are seen whichever child has the focus.
    qApp->installEventFilter(this);
}

void LearnJiaoanController::removeKeyMonitor()
{
    if (!m_monitor)
        return;
    m_monitor = false;
    qApp->removeEventFilter(this);
}

void LearnJiaoanController::windowDidBecomeKey()
{
    addKeyMonitor();
}
void LearnJiaoanController::windowDidResignKey()
{
    removeKeyMonitor();
}

bool LearnJiaoanController::eventFilter(QObject *watched, QEvent *event)
{
    // Keys belong to the plan only while its window is the active one.
    if (m_monitor && event->type() == QEvent::KeyPress && window()->isActiveWindow()) {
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
        // Swallows each key press while the window is active, not just the arrows; other keys
        // reach no widget.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool LearnJiaoanController::event(QEvent *event)
{
    // Activation follows the window, so the filter is in place only while keys are meant for the
    // plan, and add and remove may repeat without harm.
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
    // Removed at once, since a closed window may live on if it is not set to delete itself.
    removeKeyMonitor();
    QWidget::closeEvent(event);
}

void LearnJiaoanController::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    m_pdfView->setGeometry(rect());
    // Centred horizontally and kept kToolBarBottom above the lower edge at any window size.
    m_toolbar->setGeometry((width() - LearnPDFToolBar::kSize.width()) / 2,
                           height() - kToolBarBottom - LearnPDFToolBar::kSize.height(), LearnPDFToolBar::kSize.width(),
                           LearnPDFToolBar::kSize.height());
}
