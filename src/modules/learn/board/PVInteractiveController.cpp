// The board over the courseware: its set-up, paging and zoom, the members' board messages and
// comings and goings, the window's key handling and the report when the class is left.
#include "modules/learn/board/PVInteractiveController.h"

#include "general/http/KeyFeatureHttpService.h"
#include "general/utils/logger/Log.h"
#include "general/views/LearnButton.h"
#include "general/views/LearnRightCornerView.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/board/LearnBoardPalette.h"
#include "modules/learn/board/LearnBoardPanels.h"
#include "modules/learn/board/LearnBoardText.h"
#include "modules/learn/board/LearnClassLeaving.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPagingKeys.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/ClassroomSession.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/videochat/PVVideoChatController.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

LearnButton *toolButton(const char *image, QWidget *parent)
{
    return new LearnButton(ViewStyle::namedImage(QLatin1String(image)), {}, LearnButton::defaultHighlightColor(),
                           parent);
}

} // namespace

PVInteractiveController::PVInteractiveController(ClassroomSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_toolContainerView(new LearnRightCornerView(this))
    , m_pen(toolButton("t_pen", m_toolContainerView))
    , m_textInputTool(toolButton("inputtext", m_toolContainerView))
    , m_eraser(toolButton("t_eraser", m_toolContainerView))
    , m_colorImage(toolButton("t_color", m_toolContainerView))
    , m_colorView(new LearnColorSwatch(m_colorImage))
    , m_jiaoan(toolButton("t_jiaoan", m_toolContainerView))
    , m_audio(toolButton("t_audio", m_toolContainerView))
    , m_video(toolButton("t_video", m_toolContainerView))
    , m_share(toolButton("t_share", m_toolContainerView))
    , m_palette(new LearnBoardPalette)
    , m_toolbar(new LearnPDFToolBar(this))
    , m_panels(new LearnBoardPanels(this, m_toolContainerView))
    , m_featureHttpService(new KeyFeatureHttpService)
    , m_text(std::make_unique<LearnBoardText>())
    , m_keys(new LearnPagingKeys(this))
{
    // The board lies over the courseware: only what is drawn on it covers the page.
    setAttribute(Qt::WA_TranslucentBackground);
    m_featureHttpService->setDelegate(this);
    m_colorView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_toolContainerView->hide();
    m_toolbar->hide();
}

PVInteractiveController::~PVInteractiveController()
{
    removeKeyMonitor();
    // The palette leaves the board while closed.
    delete m_palette;
    // An exit report on its way is let finish; its answer is no longer logged.
    if (KeyFeatureHttpService *report = m_featureHttpService) {
        QNetworkReply *pending = report->request();
        if (pending && pending->isRunning()) {
            report->setParent(QCoreApplication::instance());
            connect(pending, &QNetworkReply::finished, report, &QObject::deleteLater);
        } else {
            delete report;
        }
    }
}

LearnIMUtil *PVInteractiveController::signalling() const
{
    return &m_session.im();
}

LearnUser *PVInteractiveController::classroomUser() const
{
    return &m_session.user();
}

KeyFeatureHttpService *PVInteractiveController::featureHttpService() const
{
    return m_featureHttpService;
}

QList<LearnButton *> PVInteractiveController::columnButtons() const
{
    return {m_pen, m_textInputTool, m_eraser, m_colorImage, m_jiaoan, m_video, m_audio, m_share};
}

void PVInteractiveController::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    LearnGlobalInfo *info = signalling()->globalInfo();

    m_pages = std::make_unique<LearnPageBoards>(m_session, this, pdfController);
    m_text->globalInfo = info;
    m_text->user = classroomUser();
    QPointer<PVInteractiveController> self(this);
    m_text->sender = [self](int64_t atPage, const QList<uint64_t> &ptArray, double fontSize, const QString &text,
                            int64_t color) {
        if (self)
            self->signalling()->sendDrawTextMessage(atPage, ptArray, fontSize, text, color);
    };
    m_pages->layerCreated = [self](LearnPaintView *layer) {
        layer->setStrokeSender([self](const LearnIMWire::Stroke &stroke) {
            if (self)
                self->signalling()->sendStroke(stroke);
        });
        layer->touchStartCallBack = [self](const QPointF &point, LearnPaintView *view) {
            if (self)
                self->m_text->paintViewClickWithPoint(point, view, self->m_textinputSelect);
        };
    };

    buildColumn();
    addClickHandlers();
    m_panels->fill(lesson);
    m_palette->itemClicked = [self](int index) {
        if (self)
            self->paletteItemClick(index);
    };
    m_palette->closeClicked = [self] {
        if (self)
            self->closeEvent_();
    };
    updatePaletteItemIndicatorWithIndex(0);

    m_keys->previous = [self] {
        if (self)
            self->goPrevious();
    };
    m_keys->next = [self] {
        if (self)
            self->goNext();
    };
    m_toolbar->delegate = this;
    m_toolbar->show();
    m_pages->setTopView(m_toolContainerView);
    layoutTools();
    updatePageIndicator();
    addKeyMonitor();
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

void PVInteractiveController::windowResize()
{
    if (m_previousSize.isNull() || !m_loaded)
        return;
    const QSizeF current(size());
    if (pdfController)
        if (const auto frame = pdfController->currentPageFrame())
            if (const auto scale = LearnPageBoards::resizedScale(pdfController->pdfView()->scaleFactor(), frame->size(),
                                                                 m_previousSize, current))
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
    if (const LearnUser *user = classroomUser(); user->teacherVideoOpened() && user->shareWindowId() != -1)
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
    m_pen->setDisableAction(false);
    m_textInputTool->setDisableAction(false);
}

void PVInteractiveController::onDisableWhiteboard()
{
    if (m_pen->isSelected())
        m_pen->click();
    m_pen->setDisableAction(true);
    m_textInputTool->setDisableAction(true);
}

void PVInteractiveController::textFieldOnFocus()
{
    removeKeyMonitor();
}
void PVInteractiveController::textFieldLoseFocus()
{
    addKeyMonitor();
}

void PVInteractiveController::windowDidBecomeKey(QWidget *)
{
    addKeyMonitor();
}

void PVInteractiveController::windowDidResignKey(QWidget *)
{
    removeKeyMonitor();
}

bool PVInteractiveController::monitor() const
{
    return m_keys->installed();
}

void PVInteractiveController::addKeyMonitor()
{
    m_keys->install();
}

void PVInteractiveController::removeKeyMonitor()
{
    m_keys->remove();
}

void PVInteractiveController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadViewIfNeeded();
    // The board handles the classroom window's activation and closing.
    if (window() != this)
        LearnWindowDelegate::setDelegate(window(), this);
    m_previousSize = QSizeF(size());
    addKeyMonitor();
}

void PVInteractiveController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    removeKeyMonitor();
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
    LearnClassLeaving::leave(m_featureHttpService, lesson && lesson->id ? *lesson->id : QString(), classroomUser(),
                             videoController);
}

void PVInteractiveController::httpServiceSuccessedWithResponseData(HttpService *,
                                                                   const std::optional<QNetworkRequest> &,
                                                                   const std::optional<QJsonValue> &)
{
    logInfo(QStringLiteral("退出课堂打点成功"));
}

void PVInteractiveController::httpServiceFailedWithError(HttpService *, const std::optional<QNetworkRequest> &,
                                                         const HttpError &error)
{
    logError(QStringLiteral("退出课堂打点失败, error = ") + error.description());
}
