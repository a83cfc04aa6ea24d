#pragma once
// The teaching board over the courseware: a layer over each opened page (strokes of both sides),
// the pen and the eraser, the courseware tool bar (zoom, reset, pages) and paging by the arrow
// keys; what the class draws, writes and erases; presence passed on to the video column. As the
// classroom window's delegate it ends the class when that window closes: it reports the exit,
// leaves the media room and the class channel, and posts "LearningClassClosed".

#include "general/views/LearnWindowDelegate.h"
#include "models/ScheduleLesson.h"
#include "modules/learn/board/LearnPDFPageChangeDelegate.h"
#include "modules/learn/board/LearnPDFReadyDelegate.h"
#include "modules/learn/board/LearnPDFToolBarDelegate.h"
#include "modules/learn/im/LearnInterestInteractDelegate.h"
#include "modules/learn/videochat/PVTextFieldResponderDelegate.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>

class LearnButton;
class LearnIMUtil;
class LearnPDFToolBar;
class LearnPageBoards;
class LearnUser;
class PVPDFController;
class PVVideoChatController;

class PVInteractiveController : public QWidget,
                                public LearnInterestInteractDelegate,
                                public LearnWindowDelegate,
                                public PVTextFieldResponderDelegate,
                                public LearnPDFReadyDelegate,
                                public LearnPDFPageChangeDelegate,
                                public LearnPDFToolBarDelegate
{
    Q_OBJECT
public:
    static constexpr int kToolBarBottom = 10;
    static constexpr int kToolLeft = 10;
    static constexpr int kToolTop = 10;

    explicit PVInteractiveController(QWidget *parent = nullptr);
    ~PVInteractiveController() override;

    std::optional<ScheduleLesson> lesson;
    PVPDFController *pdfController = nullptr;
    QPointer<PVVideoChatController> videoController;
    // The signalling layer and classroom user it works with (the process's when unset).
    LearnIMUtil *im = nullptr;
    LearnUser *user = nullptr;

    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }
    // Whether the class has been closed through its window.
    bool classClosed() const { return m_closed; }

    LearnButton *pen() const { return m_pen; }
    LearnButton *eraser() const { return m_eraser; }
    LearnPDFToolBar *toolbar() const { return m_toolbar; }
    LearnPageBoards *pages() const { return m_pages.get(); }
    bool penSelect() const { return m_penSelect; }
    bool monitor() const { return m_monitor; }

    void penClick();
    void eraserClick();
    void updatePageIndicator();
    // The scale after the board went from `previous` to `current` with the page frame `frame` at
    // scale `scale`; none keeps the scale (also for zero sizes).
    static std::optional<double> resizedScale(double scale, const QSizeF &frame, const QSizeF &previous,
                                              const QSizeF &current);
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
    // Key paging: installed while the classroom window is active.
    void addKeyMonitor();
    void removeKeyMonitor();
    // LearnWindowDelegate (the classroom window)
    void windowWillClose(QWidget *window) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LearnIMUtil *signalling() const;
    void turnPage(bool forward);
    void layoutTools();

    LearnButton *m_pen = nullptr;
    LearnButton *m_eraser = nullptr;
    LearnPDFToolBar *m_toolbar = nullptr;
    std::unique_ptr<LearnPageBoards> m_pages;
    QSizeF m_previousSize;
    bool m_penSelect = false;
    bool m_monitor = false;
    bool m_loaded = false;
    bool m_closed = false;
};
