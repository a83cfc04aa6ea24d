#pragma once
// The video column's receivers of the media room (the gateway) and of the signalling layer's own
// events (delivery reports, enlarged video, the teacher's microphone). Each event goes to the
// column's tiles, chat panel or zoom; once the class has closed, nothing is done.

#include "modules/learn/im/LearnIMDelegate.h"
#include "modules/learn/vendor/LearnRoomRelevant.h"

#include <QObject>

class PVVideoChatController;

class PVColumnReceivers : public QObject, public LearnRoomRelevant, public LearnIMDelegate
{
    Q_OBJECT
public:
    explicit PVColumnReceivers(PVVideoChatController *column);

    // LearnRoomRelevant
    void tokenExpired() override;
    void enterRoomSuccess() override;
    void enterRoomFailedWithMsg(const QString &msg) override;
    void localVideoReady() override;
    void remoteVideoReadyWithView(QWidget *view, const QString &userId) override;
    void remoteVideoLeaveWithUserId(const QString &userId) override;

    // LearnIMDelegate
    void onZoominingWithUid(const QString &uid) override;
    // A student's client cannot switch the teacher's microphone: only others are obeyed.
    void onDisableAudio(const QString &userId) override;
    void onenableAudio(const QString &userId) override;
    void onMessageSendErrorWithErrorMsg(const QString &errorMsg, int64_t seq) override;
    void onMessageSendSuccessWithSeq(int64_t seq) override;

private:
    bool microphoneSwitchAllowedFrom(const QString &userId) const;

    PVVideoChatController *m_column;
    bool m_localVideoLoaded = false;
};
