#include "modules/learn/board/PVInteractiveController.h"

#include "general/http/KeyFeatureHttpService.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/views/LearnButton.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/videochat/PVVideoChatController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

PVInteractiveController::PVInteractiveController(QWidget *parent) : QWidget(parent)
{
    // The board lies over the courseware: only what is drawn on it covers the page.
    setAttribute(Qt::WA_TranslucentBackground);
}

PVInteractiveController::~PVInteractiveController()
{
    removeKeyMonitor();
}

LearnIMUtil *PVInteractiveController::signalling() const
{
    return im ? im : LearnIMUtil::instance();
}

void PVInteractiveController::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (!user)
        user = LearnUser::instance();

    m_pages = std::make_unique<LearnPageBoards>(this, pdfController);
    m_pages->setClassroom(signalling()->globalInfo(), user);
    QPointer<PVInteractiveController> self(this);
    m_pages->layerCreated = [self](LearnPaintView *layer) {
        layer->setStrokeSender([self](int64_t page, int64_t color, const QList<uint64_t> &points) {
            if (self)
                self->signalling()->sendHighlighterMessage(page, color, points);
        });
    };

    m_pen =
        new LearnButton(ViewStyle::namedImage(QStringLiteral("t_pen")), {}, LearnButton::defaultHighlightColor(), this);
    m_pen->setDoubleState(true);
    m_pen->setLogLabel(QStringLiteral("pen"));
    m_pen->setClickHandler([self] {
        if (self)
            self->penClick();
    });
    m_eraser = new LearnButton(ViewStyle::namedImage(QStringLiteral("t_eraser")), {},
                               LearnButton::defaultHighlightColor(), this);
    m_eraser->setLogLabel(QStringLiteral("eraser"));
    m_eraser->setClickHandler([self] {
        if (self)
            self->eraserClick();
    });
    m_toolbar = new LearnPDFToolBar(this);
    m_toolbar->delegate = this;
    m_pages->setTopView(m_pen);
    layoutTools();
    updatePageIndicator();
}

void PVInteractiveController::layoutTools()
{
    if (!m_loaded)
        return;
    m_pen->setGeometry(kToolLeft, kToolTop, LearnButton::kImageWidth, LearnButton::kImageHeight);
    m_eraser->setGeometry(kToolLeft, kToolTop + LearnButton::kImageHeight + 6, LearnButton::kImageWidth,
                          LearnButton::kImageHeight);
    m_toolbar->setGeometry((width() - LearnPDFToolBar::kSize.width()) / 2,
                           height() - kToolBarBottom - LearnPDFToolBar::kSize.height(), LearnPDFToolBar::kSize.width(),
                           LearnPDFToolBar::kSize.height());
    for (QWidget *tool :
         {static_cast<QWidget *>(m_pen), static_cast<QWidget *>(m_eraser), static_cast<QWidget *>(m_toolbar)})
        tool->raise();
}

void PVInteractiveController::penClick()
{
    m_penSelect = m_pen->isSelected();
    if (m_pages)
        m_pages->setPenSelect(m_penSelect);
}

void PVInteractiveController::eraserClick()
{
    m_eraser->setIsSelected(false);
    if (!pdfController || !m_pages)
        return;
    const int page = pdfController->currentPageIndex();
    if (LearnPaintView *layer = m_pages->paintViews.value(page))
        layer->erase();
    signalling()->sendEraseMessage(page + 1);
}

void PVInteractiveController::updatePageIndicator()
{
    if (!m_toolbar || !pdfController || !pdfController->pdfView()->document())
        return;
    const LearnPDFView *view = pdfController->pdfView();
    if (view->currentPage() < 0)
        return;
    m_toolbar->setPageNum(QStringLiteral("%1/%2").arg(view->currentPage() + 1).arg(view->pageCount()));
}

void PVInteractiveController::turnPage(bool forward)
{
    if (!pdfController)
        return;
    const int oldPage = pdfController->currentPageIndex();
    if (forward)
        pdfController->pdfView()->goToNextPage();
    else
        pdfController->pdfView()->goToPreviousPage();
    updatePageIndicator();
    const int newPage = pdfController->currentPageIndex();
    signalling()->sendChangePageMessage(newPage + 1);
    if (m_pages)
        m_pages->newPageWithOldPage(oldPage, newPage);
}

void PVInteractiveController::goPrevious()
{
    turnPage(false);
}
void PVInteractiveController::goNext()
{
    turnPage(true);
}

void PVInteractiveController::zoomOut()
{
    if (pdfController)
        pdfController->pdfView()->zoomOut();
    if (m_pages)
        m_pages->notifyPaintView();
}

void PVInteractiveController::zoomIn()
{
    if (pdfController)
        pdfController->pdfView()->zoomIn();
    if (m_pages)
        m_pages->notifyPaintView();
}

void PVInteractiveController::reset()
{
    if (pdfController)
        pdfController->adjustPDFSize();
    if (m_pages)
        m_pages->notifyPaintView();
}

void PVInteractiveController::pdfReady()
{
    updatePageIndicator();
}

void PVInteractiveController::pageChangedWithOldpage(int oldpage, int newpage)
{
    updatePageIndicator();
    if (m_pages)
        m_pages->newPageWithOldPage(oldpage, newpage);
}

std::optional<double> PVInteractiveController::resizedScale(double scale, const QSizeF &frame, const QSizeF &previous,
                                                            const QSizeF &current)
{
    const double pw = previous.width(), ph = previous.height();
    const double W = current.width(), H = current.height();
    if (!(pw > 0) || !(ph > 0) || !(W > 10) || !(H > 10))
        return std::nullopt;
    const double rw = (W - pw) / pw, rh = (H - ph) / ph;
    const double sw = frame.width() / (W - 10), sh = frame.height() / (H - 10);
    std::optional<double> result;
    if (rw > 0 || rh > 0) {
        if (!((sw >= 1 && rw <= 0) || (sh >= 1 && rh <= 0)))
            result = scale * (1 + std::max(rw, rh));
    } else if ((sw >= 1 && rw >= 0) || (sh >= 1 && rh >= 0)) {
        if (sw >= 1 && sh >= 1)
            result = scale * (1 + std::min(rw, rh));
    } else {
        result = scale * (1 + std::min(rw, rh));
    }
    if (result && (!std::isfinite(*result) || *result <= 0 || *result == scale))
        return std::nullopt;
    return result;
}

void PVInteractiveController::windowResize()
{
    if (m_previousSize.isNull() || !m_loaded)
        return;
    const QSizeF current(size());
    if (pdfController)
        if (const auto frame = pdfController->currentPageFrame())
            if (const auto scale =
                    resizedScale(pdfController->pdfView()->scaleFactor(), frame->size(), m_previousSize, current))
                pdfController->pdfView()->setScaleFactor(*scale);
    m_previousSize = current;
    m_pages->updatePaintMinSize();
    m_pages->notifyPaintView();
}

void PVInteractiveController::onHighlighterMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                                             const QList<uint64_t> &ptArray)
{
    if (m_pages)
        m_pages->receiveStroke(userId, atPage, color, ptArray);
}

void PVInteractiveController::onEraseMessageWithUserId(const QString &userId, int64_t toPage)
{
    if (m_pages)
        m_pages->receiveErase(userId, toPage);
}

void PVInteractiveController::onDrawTextMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                                          const QList<uint64_t> &ptArray, double fontSize,
                                                          const QString &text)
{
    if (m_pages)
        m_pages->receiveText(userId, atPage, color, ptArray, fontSize, text);
}

void PVInteractiveController::onUserJoinedWithUserId(const QString &userId)
{
    if (pdfController)
        signalling()->sendChangePageMessageTo(userId, int64_t(pdfController->currentPageIndex()) + 1);
    if (user && user->teacherVideoOpened() && user->shareWindowId() != -1)
        signalling()->sendStartScreenShareMessageTo(userId);
    if (videoController)
        videoController->checkAndSyncUserControl(userId);
    if (videoController)
        videoController->enableUserControl(userId);
}

void PVInteractiveController::onUserLeavedWithUserId(const QString &userId)
{
    if (!videoController)
        return;
    videoController->disableUserControl(userId);
    videoController->videoStatusReset(userId);
}

void PVInteractiveController::onUserListWithUids(const QStringList &uids)
{
    for (const QString &uid : uids)
        if (videoController)
            videoController->enableUserControl(uid);
    if (pdfController && pdfController->currentPageIndex() == 0)
        signalling()->sendChangePageMessage(1);
}

void PVInteractiveController::onenableWhiteboard()
{
    if (!m_loaded)
        return;
    m_pen->setDisableAction(false);
}

void PVInteractiveController::onDisableWhiteboard()
{
    if (!m_loaded)
        return;
    if (m_pen->isSelected())
        m_pen->click();
    m_pen->setDisableAction(true);
}

void PVInteractiveController::textFieldOnFocus()
{
    removeKeyMonitor();
}
void PVInteractiveController::textFieldLoseFocus()
{
    addKeyMonitor();
}

void PVInteractiveController::addKeyMonitor()
{
    if (m_monitor)
        return;
    m_monitor = true;
    qApp->installEventFilter(this);
}

void PVInteractiveController::removeKeyMonitor()
{
    if (!m_monitor)
        return;
    m_monitor = false;
    qApp->removeEventFilter(this);
}

bool PVInteractiveController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_monitor && event->type() == QEvent::KeyPress && window()->isActiveWindow()) {
        // Typing in a field is never paging.
        QWidget *focus = QApplication::focusWidget();
        if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus)
            || qobject_cast<QPlainTextEdit *>(focus))
            return QWidget::eventFilter(watched, event);
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            goPrevious();
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            goNext();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PVInteractiveController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadViewIfNeeded();
    // The board handles the closing of the classroom window.
    if (window() != this)
        LearnWindowDelegate::setDelegate(window(), this);
    if (m_previousSize.isNull())
        m_previousSize = QSizeF(size());
    addKeyMonitor();
}

void PVInteractiveController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTools();
    windowResize();
}

void PVInteractiveController::windowWillClose(QWidget *)
{
    if (m_closed)
        return;
    m_closed = true;
    removeKeyMonitor();
    const QString lessonId = lesson && lesson->id ? *lesson->id : QString();
    // The report outlives the classroom, which ends as soon as the notification is handled.
    auto *exitReport = new KeyFeatureHttpService(QCoreApplication::instance());
    exitReport->makePointWhenExitClassWithLessonid(lessonId);
    LearnVideoUtil::exitRoom();
    NotificationCenter::instance().post(NotificationName::LearningClassClosed);
}
