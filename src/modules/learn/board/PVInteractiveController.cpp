/*
 * Joins the parts of the classroom board and passes outside events on to them. The constructor
 * makes most parts, but the page layers, tools and connections wait for the first show event,
 * which runs loadViewIfNeeded(). pdfController and lesson are handed on at that moment, so they
 * have to be set before the board is shown. From then on most methods just forward to the part in
 * charge, while connectParts() links the parts to each other. The paging keys are installed and
 * removed as the board is shown or hidden and as window or text field focus changes.
 */
#include "modules/learn/board/PVInteractiveController.h"

#include "general/http/KeyFeatureHttpService.h"
#include "general/views/LearnButton.h"
#include "general/views/LearnToastUtil.h"
#include "modules/learn/board/LearnBoardMessages.h"
#include "modules/learn/board/LearnBoardPaging.h"
#include "modules/learn/board/LearnBoardPanels.h"
#include "modules/learn/board/LearnBoardText.h"
#include "modules/learn/board/LearnBoardTools.h"
#include "modules/learn/board/LearnClassLeaving.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPagingKeys.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/videochat/PVColumnReceivers.h"
#include "modules/learn/videochat/PVVideoChatController.h"

// m_panels is built from m_tools. Members are initialised in the order of their declaration, not
// of this list, so m_tools has to stay declared ahead of m_panels.
PVInteractiveController::PVInteractiveController(ClassroomSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_tools(new LearnBoardTools(this))
    , m_paging(new LearnBoardPaging(this))
    , m_messages(new LearnBoardMessages(session, this))
    , m_leaving(new LearnClassLeaving(session, this, this))
    , m_panels(new LearnBoardPanels(session, this, m_tools))
    , m_text(std::make_unique<LearnBoardText>(session))
{
    // The board lies over the courseware: only what is drawn on it covers the page.
    setAttribute(Qt::WA_TranslucentBackground);
}

PVInteractiveController::~PVInteractiveController()
{
    // Done in the destructor's body, while m_paging and its keys are still there to be asked.
    removeKeyMonitor();
}

LearnIMUtil *PVInteractiveController::signalling() const
{
    // The session is held by reference and has to outlive the board. The pointer is never null and
    // the object stays the session's own; the same goes for classroomUser().
    return &m_session.im();
}

LearnUser *PVInteractiveController::classroomUser() const
{
    return &m_session.user();
}

void PVInteractiveController::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    // Set before the work below, because layoutTools() returns early while it is false. It also
    // makes a nested call harmless.
    m_loaded = true;
    LearnGlobalInfo *info = signalling()->globalInfo();

    // m_pages has to exist before the setPages() calls and connectParts(). m_paging and m_messages
    // get a plain pointer while ownership stays here, so replacing m_pages later would mean
    // calling both setPages() again.
    m_pages = std::make_unique<LearnPageBoards>(m_session, this, pdfController);
    m_text->globalInfo = info;
    m_paging->setPages(pdfController, m_pages.get());
    m_messages->setPages(pdfController, m_pages.get());
    m_tools->build(info);
    m_panels->fill(lesson);
    connectParts();

    m_paging->toolbar()->delegate = this;
    m_paging->toolbar()->show();
    m_pages->setTopView(m_tools);
    layoutTools();
    updatePageIndicator();
    addKeyMonitor();
}

// Must run only once, which the guard in loadViewIfNeeded() ensures: a second run would double
// every connection, and one click on erase would be sent twice.
void PVInteractiveController::connectParts()
{
    // The stored callbacks are not Qt connections and are not cut when the board goes. They hold
    // guarded pointers, which turn null with their object, and check them at each call.
    QPointer<PVInteractiveController> self(this);
    LearnBoardMessages *messages = m_messages;
    m_text->sender = [messages = QPointer<LearnBoardMessages>(messages)](int64_t atPage, const QList<uint64_t> &ptArray,
                                                                         double fontSize, const QString &text,
                                                                         int64_t color) {
        if (messages)
            messages->sendText(atPage, ptArray, fontSize, text, color);
    };
    // Set before the user can bring up a layer, since a layer made without it would get neither
    // its message link nor its click handler. Whether the text tool is on is asked at each click,
    // not when the layer is made.
    m_pages->layerCreated = [self](LearnPaintView *layer) {
        if (!self)
            return;
        self->m_messages->attachLayer(layer);
        layer->touchStartCallBack = [self](const QPointF &point, LearnPaintView *view) {
            if (self)
                self->m_text->paintViewClickWithPoint(point, view, self->m_tools->textinputSelect());
        };
    };

    connect(m_tools, &LearnBoardTools::penChanged, this, &PVInteractiveController::penChanged);
    // An entry that is open when the tool changes is dealt with at once; with none open there is
    // nothing to do.
    connect(m_tools, &LearnBoardTools::textToolChanged, this, [this] {
        if (m_text->textinputing())
            m_text->handleInputTextView();
    });
    connect(m_tools, &LearnBoardTools::eraseClicked, this, [this] {
        if (!pdfController || !m_pages)
            return;
        const int page = pdfController->currentPageIndex();
        // value() gives null for a page that has no layer and does not add one. Such a page has
        // nothing to erase, so no message is sent either.
        LearnPaintView *layer = m_pages->paintViews.value(page);
        if (!layer)
            return;
        m_messages->sendErase(page);
        layer->erase();
    });
    connect(m_tools, &LearnBoardTools::colorChosen, this,
            [this](const QColor &color) { m_text->setEntryColor(color); });
    connect(m_tools, &LearnBoardTools::panelClicked, m_panels, &LearnBoardPanels::buttonClicked);
    connect(m_tools, &LearnBoardTools::shareClicked, this, &PVInteractiveController::shareClick);
    m_panels->attach(m_tools->jiaoan(), m_tools->audio(), m_tools->video(), [self] {
        if (self)
            self->mutexBtnsAllAble();
    });
    // Page turns go straight from the paging to the messages, and permission to draw straight from
    // the messages to the tools; neither passes through a method of the board.
    connect(m_paging, &LearnBoardPaging::pageTurned, m_messages, &LearnBoardMessages::sendPage);
    connect(m_messages, &LearnBoardMessages::drawingAllowed, m_tools, &LearnBoardTools::setDrawingAllowed);
}

void PVInteractiveController::penChanged(bool on)
{
    if (!m_pages || !pdfController)
        return;
    const int page = pdfController->currentPageIndex();
    // A page gets its layer only when the pen is first turned on there; turning the pen off never
    // makes one. The layer comes before setPenSelect(), so that it is already among the pages when
    // the pen state is applied.
    if (on && !m_pages->paintViews.value(page))
        m_pages->createNewWhiteBoardWithPage(page);
    m_pages->setPenSelect(on);
}

void PVInteractiveController::shareClick(bool on)
{
    LearnUser *u = classroomUser();
    LearnButton *button = m_tools->share();
    // Sharing starts only from an id of -1 and stops only at id 0, the one passed to
    // screenShare(). Turning on while the id is 0 starts no second share, and a share under some
    // other id, such as 5, is left alone both ways.
    if (u->teacherVideoOpened()) {
        if (on && u->shareWindowId() == -1)
            LearnVideoUtil::screenShare(0);
        else if (!on && u->shareWindowId() == 0)
            LearnVideoUtil::stopScreenShare();
    } else {
        LearnToastUtil::toastWithWindow(this, QStringLiteral("Please open your video first."));
        // Nothing is shared without the teacher's video: the button does not stay on.
        if (on)
            button->setIsSelected(false);
    }
    // Both calls run on every path and use the button's state, not the argument: without the
    // teacher's video, on may be true while the button has just been put back to off.
    m_tools->holdOthersWhileSelected(button);
    updateVideoUnitStateWithFlag(button->isSelected());
}

void PVInteractiveController::layoutTools()
{
    // A resize can arrive before the first showing, when the tools are not built yet.
    // loadViewIfNeeded() calls this again once they are.
    if (!m_loaded)
        return;
    m_tools->place(height());
    m_paging->place(size());
    m_panels->relayout();
}

// ---- the tool column -------------------------------------------------------------------------

void PVInteractiveController::penClick()
{
    m_tools->penClick();
}
void PVInteractiveController::textinputClick()
{
    m_tools->textinputClick();
}
void PVInteractiveController::mutexBtnsAllDisable()
{
    m_tools->mutexBtnsAllDisable();
}
// The panels reach this too, through the callback given to them in connectParts().
void PVInteractiveController::mutexBtnsAllAble()
{
    m_tools->mutexBtnsAllAble();
}
void PVInteractiveController::updatePaletteItemIndicatorWithIndex(int index)
{
    m_tools->updatePaletteItemIndicatorWithIndex(index);
}
void PVInteractiveController::paletteItemClick(int index)
{
    m_tools->paletteItemClick(index);
}
void PVInteractiveController::closeEvent_()
{
    m_tools->closeEvent_();
}
void PVInteractiveController::addAcessaryViewWithView_(QWidget *panel)
{
    m_panels->addAcessaryViewWithView_(panel);
}
void PVInteractiveController::updateVideoUnitStateWithFlag(bool flag)
{
    m_panels->setScreenShareOn(flag);
}
void PVInteractiveController::videoOpen(QWidget *)
{
    m_tools->share()->setDoubleState(true);
}
void PVInteractiveController::videoClose(QWidget *)
{
    m_tools->share()->setDoubleState(false);
}

// ---- paging and zoom -------------------------------------------------------------------------

void PVInteractiveController::updatePageIndicator()
{
    m_paging->updatePageIndicator();
}
void PVInteractiveController::windowResize()
{
    // Qt delivers a pending resize ahead of the show event, so the first one finds the paging
    // without its pages and is dropped. showEvent() hands over the size afterwards.
    if (m_loaded)
        m_paging->windowResize(QSizeF(size()));
}
void PVInteractiveController::zoomOut()
{
    m_paging->zoomOut();
}
void PVInteractiveController::zoomIn()
{
    m_paging->zoomIn();
}
void PVInteractiveController::reset()
{
    m_paging->reset();
}
void PVInteractiveController::goPrevious()
{
    m_paging->goPrevious();
}
void PVInteractiveController::goNext()
{
    m_paging->goNext();
}
void PVInteractiveController::pdfReady()
{
    m_paging->updatePageIndicator();
}
void PVInteractiveController::pageChangedWithOldpage(int oldpage, int newpage)
{
    m_paging->pageChangedWithOldpage(oldpage, newpage);
}
bool PVInteractiveController::monitor() const
{
    // Asked of the keys themselves, so there is no second flag here to keep in step.
    return m_paging->keys()->installed();
}
void PVInteractiveController::addKeyMonitor()
{
    // On the first showing this runs twice in a row, from loadViewIfNeeded() and from showEvent(),
    // so install() has to bear being repeated. The same holds for remove(), which closing, hiding
    // and the destructor can each call.
    m_paging->keys()->install();
}
void PVInteractiveController::removeKeyMonitor()
{
    m_paging->keys()->remove();
}
// The paging keys are let go while a text field has the focus. textFieldLoseFocus() takes them
// back, so the two calls have to come in pairs.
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

// ---- what the class sends and receives -------------------------------------------------------

void PVInteractiveController::onHighlighterMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                                             const QList<uint64_t> &ptArray)
{
    m_messages->onHighlighterMessageWithUserId(userId, atPage, color, ptArray);
}
void PVInteractiveController::onEraseMessageWithUserId(const QString &userId, int64_t toPage)
{
    m_messages->onEraseMessageWithUserId(userId, toPage);
}
void PVInteractiveController::onDrawTextMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                                          const QList<uint64_t> &ptArray, double fontSize,
                                                          const QString &text)
{
    m_messages->onDrawTextMessageWithUserId(userId, atPage, color, ptArray, fontSize, text);
}
void PVInteractiveController::onUserJoinedWithUserId(const QString &userId)
{
    m_messages->onUserJoinedWithUserId(userId);
}
void PVInteractiveController::onUserLeavedWithUserId(const QString &userId)
{
    m_messages->onUserLeavedWithUserId(userId);
}
void PVInteractiveController::onUserListWithUids(const QStringList &uids)
{
    m_messages->onUserListWithUids(uids);
}
void PVInteractiveController::onenableWhiteboard()
{
    m_messages->setWhiteboardEnabled(true);
}
void PVInteractiveController::onDisableWhiteboard()
{
    m_messages->setWhiteboardEnabled(false);
}

// ---- the board's widget and the end of the class ---------------------------------------------

void PVInteractiveController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Has to come first, as the paging needs its pages for what follows. On later showings it
    // returns at once.
    loadViewIfNeeded();
    // Every showing starts at the top of the courseware.
    if (pdfController && pdfController->pdfView() && pdfController->pdfView()->hasDocumentView())
        pdfController->pdfView()->scrollDocumentTo(QPointF(0, 0));
    // The board handles the classroom window's activation and closing.
    if (window() != this)
        LearnWindowDelegate::setDelegate(window(), this);
    m_paging->setPreviousSize(QSizeF(size()));
    // Needed on later showings, when loading is skipped and hideEvent() has removed the keys.
    addKeyMonitor();
}

void PVInteractiveController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden board must not go on reacting to paging keys meant for whatever is shown instead.
    removeKeyMonitor();
}

void PVInteractiveController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The tools are placed for the new size before the paging is told of it. Both calls do nothing
    // until the board is loaded.
    layoutTools();
    windowResize();
}

void PVInteractiveController::windowWillClose(QWidget *)
{
    // Once the class counts as closed there is nothing left to announce, and the window may simply
    // go.
    if (m_leaving->classClosed())
        return;
    removeKeyMonitor();
    // The lesson, its id and the video controller may each be absent. leaveOnce() then gets an
    // empty id or null receivers and has to cope with both.
    m_leaving->leaveOnce(lesson && lesson->id ? *lesson->id : QString(),
                         videoController ? videoController->receivers() : nullptr);
}

void PVInteractiveController::httpServiceSuccessedWithResponseData(HttpService *,
                                                                   const std::optional<QNetworkRequest> &,
                                                                   const std::optional<QJsonValue> &)
{
    // Neither the service nor the request is looked at, so every success that arrives here is
    // reported as the leaving's. Another kind of request answered by this object would have to be
    // told apart first, here and in the failure handler.
    LearnClassLeaving::reportSucceeded();
}

void PVInteractiveController::httpServiceFailedWithError(HttpService *, const std::optional<QNetworkRequest> &,
                                                         const HttpError &error)
{
    LearnClassLeaving::reportFailed(error);
}
