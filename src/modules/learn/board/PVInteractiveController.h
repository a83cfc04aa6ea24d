#pragma once
// The teaching board over the courseware: the tool column (pen, text, eraser, pen colours with the
// palette, teaching plan, videos, audios, screen sharing), a layer over each opened page (strokes
// and texts of both sides), the courseware tool bar (zoom, reset, pages) and paging by the arrow
// keys; what the class draws, writes and erases; presence passed on to the video column. As the
// classroom window's delegate it ends the class when that window closes. It hears the teacher's
// own tile (LearnVideoViewDelegate) and answers none of its reports.

#include "general/http/HttpDelegate.h"
#include "general/views/LearnWindowDelegate.h"
#include "models/ScheduleLesson.h"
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
class LearnBoardPalette;
class LearnBoardPanels;
class LearnBoardText;
class LearnButton;
class LearnIMUtil;
class LearnPDFToolBar;
class ClassroomSession;
class LearnPageBoards;
class LearnPagingKeys;
class LearnPaintView;
class LearnRightCornerView;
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
    static constexpr int kToolBarBottom = 10;
    static constexpr QSize kColumnSize{46, 363};
    static constexpr int kFirstButtonTop = 10;
    static constexpr int kDividerHeight = 4;
    static constexpr int kDividerGap = 3;
    static constexpr QRect kSwatchFrame{15, 13, 16, 16};
    static constexpr int kPaletteLeft = 66;

    explicit PVInteractiveController(ClassroomSession &session, QWidget *parent = nullptr);
    ~PVInteractiveController() override;

    std::optional<ScheduleLesson> lesson;
    PVPDFController *pdfController = nullptr;
    QPointer<PVVideoChatController> videoController;

    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }
    // Whether the class has been closed through its window.
    bool classClosed() const { return m_closed; }

    LearnRightCornerView *toolContainerView() const { return m_toolContainerView; }
    LearnButton *pen() const { return m_pen; }
    LearnButton *textInputTool() const { return m_textInputTool; }
    LearnButton *eraser() const { return m_eraser; }
    LearnButton *colorImage() const { return m_colorImage; }
    NSImageView *colorView() const { return m_colorView; }
    NSImageView *divider() const { return m_divider; }
    LearnButton *jiaoan() const { return m_jiaoan; }
    LearnButton *audio() const { return m_audio; }
    LearnButton *video() const { return m_video; }
    LearnButton *share() const { return m_share; }
    // The column's buttons from the top.
    QList<LearnButton *> columnButtons() const;
    const QList<LearnButton *> &mutexBtns() const { return m_mutexBtns; }
    LearnBoardPalette *palette() const { return m_palette; }
    LearnBoardPanels *panels() const { return m_panels; }
    LearnPDFToolBar *toolbar() const { return m_toolbar; }
    LearnPageBoards *pages() const { return m_pages.get(); }
    LearnBoardText *text() const { return m_text.get(); }
    KeyFeatureHttpService *featureHttpService() const;
    bool penSelect() const { return m_penSelect; }
    bool textinputSelect() const { return m_textinputSelect; }
    bool monitor() const;
    QSizeF previousSize() const { return m_previousSize; }

    // Tools and palette.
    void penClick();
    void textinputClick();
    void eraserClick();
    void mutexBtnsAllDisable();
    void mutexBtnsAllAble();
    // While `button` is on, the other mutually exclusive buttons are off limits.
    void holdOthersWhileSelected(LearnButton *button);
    void updatePaletteItemIndicatorWithIndex(int index);
    void paletteItemClick(int index);
    void closeEvent_();
    // Shows a panel beside the tool column, in front of everything else.
    void addAcessaryViewWithView_(QWidget *panel);
    void updateVideoUnitStateWithFlag(bool flag);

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
    void buildColumn();
    void addClickHandlers();
    void layoutTools();
    void turnPage(bool forward);
    void shareClick();
    void panelClick(LearnButton *button);

    ClassroomSession &m_session;
    LearnRightCornerView *m_toolContainerView;
    LearnButton *m_pen;
    LearnButton *m_textInputTool;
    LearnButton *m_eraser;
    LearnButton *m_colorImage;
    NSImageView *m_colorView;
    NSImageView *m_divider = nullptr;
    LearnButton *m_jiaoan;
    LearnButton *m_audio;
    LearnButton *m_video;
    LearnButton *m_share;
    LearnBoardPalette *m_palette;
    LearnPDFToolBar *m_toolbar;
    LearnBoardPanels *m_panels;
    QList<LearnButton *> m_mutexBtns;
    QPointer<KeyFeatureHttpService> m_featureHttpService;
    std::unique_ptr<LearnPageBoards> m_pages;
    std::unique_ptr<LearnBoardText> m_text;
    LearnPagingKeys *m_keys;
    QSizeF m_previousSize{0, 0};
    bool m_penSelect = false;
    bool m_textinputSelect = false;
    bool m_loaded = false;
    bool m_closed = false;
};
