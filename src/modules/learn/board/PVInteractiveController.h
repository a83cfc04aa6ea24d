#pragma once
// The teaching board over the courseware. This edition carries what the classroom relies on: it
// receives strokes and presence from the signalling layer (presence goes on to the video column),
// and as the classroom window's delegate it ends the class when that window closes: it reports
// the exit, leaves the media room and the class channel, and posts "LearningClassClosed".

#include "general/views/LearnWindowDelegate.h"
#include "models/ScheduleLesson.h"
#include "modules/learn/board/LearnPDFPageChangeDelegate.h"
#include "modules/learn/board/LearnPDFReadyDelegate.h"
#include "modules/learn/im/LearnInterestInteractDelegate.h"
#include "modules/learn/videochat/PVTextFieldResponderDelegate.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class PVPDFController;
class PVVideoChatController;

class PVInteractiveController : public QWidget,
                                public LearnInterestInteractDelegate,
                                public LearnWindowDelegate,
                                public PVTextFieldResponderDelegate,
                                public LearnPDFReadyDelegate,
                                public LearnPDFPageChangeDelegate
{
    Q_OBJECT
public:
    explicit PVInteractiveController(QWidget *parent = nullptr);

    std::optional<ScheduleLesson> lesson;
    PVPDFController *pdfController = nullptr;
    QPointer<PVVideoChatController> videoController;

    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }
    // Whether the class has been closed through its window.
    bool classClosed() const { return m_closed; }

    // LearnInterestInteractDelegate
    void onUserJoinedWithUserId(const QString &userId) override;
    void onUserLeavedWithUserId(const QString &userId) override;
    void onUserListWithUids(const QStringList &uids) override;
    // LearnWindowDelegate (the classroom window)
    void windowWillClose(QWidget *window) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_loaded = false;
    bool m_closed = false;
};
