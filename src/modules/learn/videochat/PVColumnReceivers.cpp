/*
 * Passes callbacks from the media room and the signalling layer on to the column, which holds the
 * state they act on. Remote video events find their tile in VideoMap by user id and change nothing
 * for an id without one. Microphone messages first pass a check of the sender against the lesson's
 * people. Delivery reports go to the chat panel, failures by way of the column. Beyond the column
 * pointer, the only state kept here is whether the local video has been reported.
 */
#include "modules/learn/videochat/PVColumnReceivers.h"

#include "general/utils/logger/Log.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/videochat/PVChatPanel.h"
#include "modules/learn/videochat/PVLessonPeople.h"
#include "modules/learn/videochat/PVVideoChatController.h"

PVColumnReceivers::PVColumnReceivers(PVVideoChatController *column) : QObject(column), m_column(column) {}

void PVColumnReceivers::tokenExpired()
{
    if (!m_column->isClassClosed())
        m_column->renewMediaKey();
}

void PVColumnReceivers::enterRoomSuccess()
{
    logInfo(QStringLiteral("----success"));
    // Recording needs the lesson's media key; without a lesson or a key none is started.
    if (!m_column->isClassClosed() && m_column->lesson && m_column->lesson->media_key)
        LearnVideoUtil::instance()->startRecording(*m_column->lesson->media_key);
}

void PVColumnReceivers::enterRoomFailedWithMsg(const QString &)
{
    logError(QStringLiteral("----enterFailed"));
}

void PVColumnReceivers::localVideoReady()
{
    // Only the first report lays out the local tile; repeats end here.
    if (m_localVideoLoaded)
        return;
    m_localVideoLoaded = true;
    if (LearnVideoView *me = m_column->VideoMap.value(m_column->classroomUser()->learnIMUserId))
        me->enableVideoLayout();
}

void PVColumnReceivers::remoteVideoReadyWithView(QWidget *view, const QString &userId)
{
    LearnVideoView *tile = m_column->VideoMap.value(userId);
    if (!tile || !view) {
        logInfo(QStringLiteral("视频窗口不存在"));
        return;
    }
    view->setObjectName(QStringLiteral("videoView"));
    tile->addVideoViewWithView(view);
    tile->setVideoHidden(false);
    logInfo(QStringLiteral("更新视频窗口"));
}

void PVColumnReceivers::remoteVideoLeaveWithUserId(const QString &userId)
{
    if (LearnVideoView *tile = m_column->VideoMap.value(userId))
        tile->setVideoHidden(true);
}

void PVColumnReceivers::onZoominingWithUid(const QString &uid)
{
    m_column->onZoominingWithUid(uid);
}

// Decides by the sender's relation: an id on the lesson's student list is refused, other ids pass,
// and after the class has closed none does.
bool PVColumnReceivers::microphoneSwitchAllowedFrom(const QString &userId) const
{
    if (m_column->isClassClosed())
        return false;
    if (PVLessonPeople::relationFromUserId(m_column->lesson, userId) == MessageRelation::Other) {
        logWarning(QStringLiteral("audio permission message from the student %1 dropped: a student does not switch "
                                  "the teacher's microphone")
                       .arg(userId));
        return false;
    }
    return true;
}

void PVColumnReceivers::onDisableAudio(const QString &userId)
{
    if (microphoneSwitchAllowedFrom(userId))
        LearnAudioUtil::closeLocalAudio();
}

void PVColumnReceivers::onenableAudio(const QString &userId)
{
    if (microphoneSwitchAllowedFrom(userId))
        LearnAudioUtil::openLocalAudio();
}

void PVColumnReceivers::onMessageSendErrorWithErrorMsg(const QString &errorMsg, int64_t seq)
{
    // Failures go through the column rather than straight to the panel, because the column can
    // still ask for a reconnect when there is no panel.
    m_column->messageSendFailed(errorMsg, seq);
}

void PVColumnReceivers::onMessageSendSuccessWithSeq(int64_t seq)
{
    if (PVChatPanel *panel = m_column->chatPanel())
        panel->messageSent(seq);
}
