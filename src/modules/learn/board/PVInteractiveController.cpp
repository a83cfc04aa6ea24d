#include "modules/learn/board/PVInteractiveController.h"

#include "general/http/KeyFeatureHttpService.h"
#include "general/utils/logger/Log.h"
#include "general/views/LearnButton.h"
#include "general/views/LearnRightCornerView.h"
#include "general/views/LearnToastUtil.h"
#include "general/views/NSImageView.h"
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
#include "modules/learn/board/LearnTextinputView.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/util/LearnVideoUtil.h"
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

PVInteractiveController::PVInteractiveController(QWidget *parent)
    : QWidget(parent)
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
    return im ? im : LearnIMUtil::instance();
}

LearnUser *PVInteractiveController::classroomUser() const
{
    return user ? user : LearnUser::instance();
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
    if (!user)
        user = LearnUser::instance();
    LearnGlobalInfo *info = signalling()->globalInfo();

    m_pages = std::make_unique<LearnPageBoards>(this, pdfController);
    m_pages->setClassroom(info, user);
    m_text->globalInfo = info;
    m_text->user = user;
    QPointer<PVInteractiveController> self(this);
    m_text->sender = [self](int64_t atPage, const QList<uint64_t> &ptArray, double fontSize, const QString &text,
                            int64_t color) {
        if (self)
            self->signalling()->sendDrawTextMessage(atPage, ptArray, fontSize, text, color);
    };
    m_pages->layerCreated = [self](LearnPaintView *layer) {
        layer->setStrokeSender([self](int64_t page, int64_t color, const QList<uint64_t> &points) {
            if (self)
                self->signalling()->sendHighlighterMessage(page, color, points);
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

void PVInteractiveController::buildColumn()
{
    m_toolContainerView->resize(kColumnSize);
    m_toolContainerView->show();
    const struct
    {
        LearnButton *button;
        const char *tip;
        const char *label;
        const char *disabled;
    } table[] = {
        {m_pen, "Pen", "画笔", nullptr},
        {m_textInputTool, "Text", "文字输入", nullptr},
        {m_eraser, "Eraser", "橡皮擦", nullptr},
        {m_colorImage, "Pen Colors", "颜色选择", nullptr},
        {m_jiaoan, "Teaching Plan", "教案", "jiaoan_disable"},
        {m_video, "Videos", "视频", "video_disable"},
        {m_audio, "Audios", "音频", "audio_disable"},
        {m_share, "Screen Sharing", "桌面共享", "share_disable"},
    };
    int top = kFirstButtonTop;
    for (const auto &row : table) {
        row.button->setToolTip(QString::fromUtf8(row.tip));
        row.button->setLogLabel(QString::fromUtf8(row.label));
        if (row.disabled)
            row.button->setDisableImage(ViewStyle::namedImage(QLatin1String(row.disabled)));
        // The eraser acts once per click; the others stay on until clicked again.
        row.button->setDoubleState(row.button != m_eraser);
        row.button->setGeometry(0, top, LearnButton::kImageWidth, LearnButton::kImageHeight);
        row.button->show();
        top += LearnButton::kImageHeight;
        if (row.button == m_colorImage) {
            m_divider = new NSImageView(m_toolContainerView);
            m_divider->setImage(ViewStyle::namedImage(QStringLiteral("divider_tool"), {kColumnSize.width(), 4}));
            m_divider->setGeometry(0, top, kColumnSize.width(), kDividerHeight);
            m_divider->show();
            top += kDividerHeight + kDividerGap;
        }
    }
    m_colorView->setGeometry(kSwatchFrame);
    m_colorView->setCornerRadius(3);
    m_colorView->setBackgroundColor(Qt::red);
    m_colorView->show();

    m_mutexBtns = {m_jiaoan, m_audio, m_video, m_share};
}

void PVInteractiveController::addClickHandlers()
{
    QPointer<PVInteractiveController> self(this);
    auto on = [self](void (PVInteractiveController::*handler)()) {
        return [self, handler] {
            if (self)
                (self.data()->*handler)();
        };
    };
    m_eraser->addClickWithHandler(on(&PVInteractiveController::eraserClick));
    m_pen->addClickWithHandler(on(&PVInteractiveController::penClick));
    m_textInputTool->addClickWithHandler(on(&PVInteractiveController::textinputClick));
    m_colorImage->addClickWithHandler([self] {
        if (!self)
            return;
        if (self->m_colorImage->isSelected()) {
            self->m_palette->setParent(self);
            self->layoutTools();
            self->m_palette->show();
            self->m_palette->raise();
        } else {
            self->m_palette->hide();
            self->m_palette->setParent(nullptr);
        }
    });
    for (LearnButton *button : {m_jiaoan, m_audio, m_video})
        button->addClickWithHandler([self, button] {
            if (self)
                self->panelClick(button);
        });
    m_panels->attach(m_jiaoan, m_audio, m_video, on(&PVInteractiveController::mutexBtnsAllAble));
    m_share->addClickWithHandler(on(&PVInteractiveController::shareClick));
}

void PVInteractiveController::panelClick(LearnButton *button)
{
    m_panels->buttonClicked(button);
    if (button->isSelected()) {
        mutexBtnsAllDisable();
        button->setDisableAction(false);
    } else {
        mutexBtnsAllAble();
    }
}

void PVInteractiveController::addAcessaryViewWithView_(QWidget *panel)
{
    m_panels->addAcessaryViewWithView_(panel);
}

void PVInteractiveController::shareClick()
{
    LearnUser *u = classroomUser();
    const bool on = m_share->isSelected();
    if (u->teacherVideoOpened()) {
        if (on && u->shareWindowId() == -1)
            LearnVideoUtil::screenShare(0);
        else if (!on && u->shareWindowId() == 0)
            LearnVideoUtil::stopScreenShare();
    } else {
        LearnToastUtil::toastWithWindow(this, QStringLiteral("Please open your video first."));
        // Nothing is shared without the teacher's video: the button does not stay on.
        if (on)
            m_share->setIsSelected(false);
    }
    if (m_share->isSelected()) {
        mutexBtnsAllDisable();
        m_share->setDisableAction(false);
    } else {
        mutexBtnsAllAble();
    }
    updateVideoUnitStateWithFlag(m_share->isSelected());
}

void PVInteractiveController::updateVideoUnitStateWithFlag(bool flag)
{
    m_panels->setScreenShareOn(flag);
}

void PVInteractiveController::layoutTools()
{
    if (!m_loaded)
        return;
    m_toolContainerView->move(0, (height() - kColumnSize.height()) / 2);
    m_toolbar->setGeometry((width() - LearnPDFToolBar::kSize.width()) / 2,
                           height() - kToolBarBottom - LearnPDFToolBar::kSize.height(), LearnPDFToolBar::kSize.width(),
                           LearnPDFToolBar::kSize.height());
    m_palette->move(kPaletteLeft, (height() - LearnBoardPalette::kSize.height()) / 2);
    m_toolContainerView->raise();
    m_toolbar->raise();
    if (m_palette->parent() == this)
        m_palette->raise();
    m_panels->relayout();
}

void PVInteractiveController::penClick()
{
    if (m_textinputSelect)
        m_textInputTool->click();
    m_penSelect = !m_penSelect;
    if (!m_pages || !pdfController)
        return;
    const int page = pdfController->currentPageIndex();
    if (m_penSelect && !m_pages->paintViews.value(page))
        m_pages->createNewWhiteBoardWithPage(page);
    m_pages->setPenSelect(m_penSelect);
}

void PVInteractiveController::textinputClick()
{
    if (m_penSelect)
        m_pen->click();
    m_textinputSelect = !m_textinputSelect;
    if (m_text->textinputing())
        m_text->handleInputTextView();
}

void PVInteractiveController::eraserClick()
{
    // A one-shot tool: it never stays on.
    m_eraser->setIsSelected(false);
    if (!pdfController || !m_pages)
        return;
    const int page = pdfController->currentPageIndex();
    LearnPaintView *layer = m_pages->paintViews.value(page);
    if (!layer)
        return;
    signalling()->sendEraseMessage(page + 1);
    layer->erase();
}

void PVInteractiveController::mutexBtnsAllDisable()
{
    for (LearnButton *button : std::as_const(m_mutexBtns))
        button->setDisableAction(true);
}

void PVInteractiveController::mutexBtnsAllAble()
{
    for (LearnButton *button : std::as_const(m_mutexBtns))
        button->setDisableAction(false);
}

void PVInteractiveController::updatePaletteItemIndicatorWithIndex(int index)
{
    if (index < 0 || index >= m_palette->colors().size())
        return;
    m_palette->showIndicatorAt(index);
    const QColor color = m_palette->colors().at(index);
    m_colorView->setBackgroundColor(color);
    signalling()->globalInfo()->color = color;
}

void PVInteractiveController::paletteItemClick(int index)
{
    if (index >= 0 && index < m_palette->colors().size()) {
        updatePaletteItemIndicatorWithIndex(index);
        m_palette->hide();
        m_palette->setParent(nullptr);
        m_colorImage->setIsSelected(false);
        if (LearnTextinputView *entry = m_text->entry()) {
            // The whole open entry takes the new colour.
            const QColor color = signalling()->globalInfo()->color;
            QPalette textPalette = entry->palette();
            textPalette.setColor(QPalette::Text, color);
            entry->setPalette(textPalette);
            QTextCursor cursor = entry->textCursor();
            entry->selectAll();
            entry->setTextColor(color);
            entry->setTextCursor(cursor);
            entry->setTextColor(color);
        }
    }
    if (!m_penSelect && !m_textinputSelect)
        m_pen->click();
}

void PVInteractiveController::closeEvent_()
{
    logInfo(QStringLiteral("关闭窗口"));
    m_colorImage->setIsSelected(false);
    m_palette->hide();
    m_palette->setParent(nullptr);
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
