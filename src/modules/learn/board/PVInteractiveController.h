#pragma once
// The teaching board over the courseware. It answers the roles the classroom gives it and passes
// each to the part that holds it: the tool column with its palette (LearnBoardTools), paging and
// zoom with the tool bar and the arrow keys (LearnBoardPaging), what the class sends and receives
// (LearnBoardMessages) and the end of the class (LearnClassLeaving); the page layers
// (LearnPageBoards), the courseware panels and the text entry are its too. It connects the parts'
// signals to one another. It hears the teacher's own tile (LearnVideoViewDelegate) and answers
// its videoOpen and videoClose, which switch the share button's two-state mode on and off; no
// tile sends either today, so for now they change nothing.

#include "general/http/HttpDelegate.h"
#include "general/views/LearnWindowDelegate.h"
#include "models/ScheduleLesson.h"
#include "modules/learn/board/LearnBoardPaging.h"
#include "modules/learn/board/LearnBoardTools.h"
#include "modules/learn/board/LearnClassLeaving.h"
#include "modules/learn/board/LearnPDFPageChangeDelegate.h"
#include "modules/learn/board/LearnPDFReadyDelegate.h"
#include "modules/learn/board/LearnPDFToolBarDelegate.h"
#include "modules/learn/im/LearnInterestInteractDelegate.h"
#include "modules/learn/participants/LearnVideoViewDelegate.h"
#include "modules/learn/videochat/PVTextFieldResponderDelegate.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>

class KeyFeatureHttpService;
class LearnBoardMessages;
class LearnBoardPalette;
class LearnBoardPanels;
class LearnBoardText;
class LearnButton;
class ClassroomSession;
class LearnIMUtil;
class LearnPDFToolBar;
class LearnPageBoards;
class LearnPaintView;
class LearnUser;
class NSImageView;
class PVPDFController;
class PVVideoChatController;

class PVInteractiveController : public QWidget,
                                public LearnInterestInteractDelegate,
                                public LearnWindowDelegate,
                                public PVTextFieldResponderDelegate,
                                public LearnPDFReadyDelegate,
                                public LearnPDFPageChangeDelegate,
                                public LearnPDFToolBarDelegate,
                                public HttpCompletionDelegate,
                                public LearnVideoViewDelegate
{
    Q_OBJECT
public:
    explicit PVInteractiveController(ClassroomSession &session, QWidget *parent = nullptr);
    ~PVInteractiveController() override;

    std::optional<ScheduleLesson> lesson;
    PVPDFController *pdfController = nullptr;
    // The video column beside the board; what the board hears for it, the class's session announces.
    QPointer<PVVideoChatController> videoController;

    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }
    // Whether the class has been closed through its window.
    bool classClosed() const { return m_leaving->classClosed(); }

    // The parts.
    LearnBoardTools *tools() const { return m_tools; }
    LearnBoardPaging *paging() const { return m_paging; }
    LearnBoardMessages *messages() const { return m_messages; }
    LearnClassLeaving *leaving() const { return m_leaving; }
    LearnBoardPanels *panels() const { return m_panels; }
    LearnPageBoards *pages() const { return m_pages.get(); }
    LearnBoardText *text() const { return m_text.get(); }

    // The board's named members, held by its parts.
    LearnRightCornerView *toolContainerView() const { return m_tools; }
    LearnButton *pen() const { return m_tools->pen(); }
    LearnButton *textInputTool() const { return m_tools->textInputTool(); }
    LearnButton *eraser() const { return m_tools->eraser(); }
    LearnButton *colorImage() const { return m_tools->colorImage(); }
    NSImageView *colorView() const { return m_tools->colorView(); }
    LearnButton *jiaoan() const { return m_tools->jiaoan(); }
    LearnButton *audio() const { return m_tools->audio(); }
    LearnButton *video() const { return m_tools->video(); }
    LearnButton *share() const { return m_tools->share(); }
    const QList<LearnButton *> &mutexBtns() const { return m_tools->mutexBtns(); }
    LearnBoardPalette *palette() const { return m_tools->palette(); }
    LearnPDFToolBar *toolbar() const { return m_paging->toolbar(); }
    KeyFeatureHttpService *featureHttpService() const { return m_leaving->featureHttpService(); }
    bool penSelect() const { return m_tools->penSelect(); }
    bool textinputSelect() const { return m_tools->textinputSelect(); }
    bool monitor() const;
    QSizeF previousSize() const { return m_paging->previousSize(); }

    // Tools and palette.
    void penClick();
    void textinputClick();
    void mutexBtnsAllDisable();
    void mutexBtnsAllAble();
    void updatePaletteItemIndicatorWithIndex(int index);
    void paletteItemClick(int index);
    void closeEvent_();
    // Shows a panel beside the tool column, in front of everything else.
    void addAcessaryViewWithView_(QWidget *panel);
    void updateVideoUnitStateWithFlag(bool flag);
    // LearnVideoViewDelegate
    void videoOpen(QWidget *view) override;
    void videoClose(QWidget *view) override;

    void updatePageIndicator();
    void windowResize();

    // LearnPDFToolBarDelegate
    void zoomOut() override;
    void zoomIn() override;
    void reset() override;
    void goPrevious() override;
    void goNext() override;
    // LearnPDFReadyDelegate, LearnPDFPageChangeDelegate
    void pdfReady() override;
    void pageChangedWithOldpage(int oldpage, int newpage) override;
    // LearnInterestInteractDelegate
    void onHighlighterMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                        const QList<uint64_t> &ptArray) override;
    void onEraseMessageWithUserId(const QString &userId, int64_t toPage) override;
    void onDrawTextMessageWithUserId(const QString &userId, int64_t atPage, int64_t color,
                                     const QList<uint64_t> &ptArray, double fontSize, const QString &text) override;
    void onUserJoinedWithUserId(const QString &userId) override;
    void onUserLeavedWithUserId(const QString &userId) override;
    void onUserListWithUids(const QStringList &uids) override;
    void onenableWhiteboard() override;
    void onDisableWhiteboard() override;
    // PVTextFieldResponderDelegate
    void textFieldOnFocus() override;
    void textFieldLoseFocus() override;
    // Key paging: installed while the classroom window is active and no chat input has focus.
    void addKeyMonitor();
    void removeKeyMonitor();
    // LearnWindowDelegate (the classroom window)
    void windowDidBecomeKey(QWidget *window) override;
    void windowDidResignKey(QWidget *window) override;
    void windowWillClose(QWidget *window) override;
    // HttpCompletionDelegate (the exit report)
    void httpServiceSuccessedWithResponseData(HttpService *service, const std::optional<QNetworkRequest> &request,
                                              const std::optional<QJsonValue> &data) override;
    void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &request,
                                    const HttpError &error) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LearnIMUtil *signalling() const;
    LearnUser *classroomUser() const;
    void connectParts();
    void layoutTools();
    void penChanged(bool on);
    void shareClick(bool on);

    ClassroomSession &m_session;
    LearnBoardTools *m_tools;
    LearnBoardPaging *m_paging;
    LearnBoardMessages *m_messages;
    LearnClassLeaving *m_leaving;
    LearnBoardPanels *m_panels;
    std::unique_ptr<LearnPageBoards> m_pages;
    std::unique_ptr<LearnBoardText> m_text;
    bool m_loaded = false;
};
