#include "modules/learn/util/LearnVideoUtil.h"

#include "general/utils/ProcessTeardown.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"

#include <QGuiApplication>
#include <QScreen>

LearnVideoUtil *LearnVideoUtil::instance()
{
    static ProcessSingleton<LearnVideoUtil> holder(ProcessTeardown::ClassroomFacades);
    return holder.get([] { return new LearnVideoUtil; });
}

LearnVendorKit *LearnVideoUtil::kit()
{
    return gateway ? gateway : LearnVendorKit::instance();
}

LearnIMUtil *LearnVideoUtil::im()
{
    return imUtil ? imUtil : LearnIMUtil::instance();
}

LearnUser *LearnVideoUtil::classroomUser()
{
    return user ? user : LearnUser::instance();
}

QWidget *LearnVideoUtil::enableLocalVideo()
{
    return instance()->kit()->enableLocalVideo();
}

void LearnVideoUtil::openLocalVideo()
{
    instance()->kit()->openLocalVideo();
}

void LearnVideoUtil::closeLocalVideo()
{
    instance()->kit()->closeLocalVideo();
}

void LearnVideoUtil::enterRoom(const QString &roomId, uint64_t uid, const QString &token,
                               LearnRoomRelevant *roomDelegate)
{
    instance()->kit()->enterRoom(roomId, uid, token, roomDelegate);
}

void LearnVideoUtil::exitRoom()
{
    instance()->stopRecording();
    instance()->kit()->exitRoom();
}

void LearnVideoUtil::renewChannelKey(const QString &key)
{
    instance()->kit()->renewChannelKey(key);
}

void LearnVideoUtil::startRecording(const QString &key)
{
    recordKey = key;
    kit()->startRecording(key);
}

void LearnVideoUtil::stopRecording()
{
    kit()->stopRecording(recordKey);
    recordKey.clear();
}

void LearnVideoUtil::screenShare(uint64_t windowId)
{
    LearnVideoUtil *self = instance();
    LearnUser *user = self->classroomUser();
    if (user->shareWindowId() != -1)
        return;
    if (windowId != 0 && !user->videoShareVoiceFileURL().isEmpty())
        LearnAudioUtil::playMixAudio(user->videoShareVoiceFileURL());
    if (windowId == 0 && !user->teacherVideoOpened())
        return;
    if (windowId == 0) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            user->videoWidth = screen->geometry().width();
            user->videoHeight = screen->geometry().height();
        }
    }
    user->setShareWindowId(static_cast<int64_t>(windowId));
    self->im()->sendStartScreenShareMessage();
    self->kit()->shareScreen(windowId);
    if (auto *d = self->delegate.get())
        d->screenBeginShare();
}

void LearnVideoUtil::directScreenShare(uint64_t windowId)
{
    LearnVideoUtil *self = instance();
    if (auto *d = self->delegate.get())
        d->screenBeginShare();
    self->kit()->stopScreenShare();
    self->classroomUser()->setShareWindowId(static_cast<int64_t>(windowId));
    self->kit()->shareScreen(windowId);
    self->im()->sendStartScreenShareMessage();
}

void LearnVideoUtil::directStopScreenShare()
{
    LearnVideoUtil *self = instance();
    if (auto *d = self->delegate.get())
        d->screenStopShare();
    self->im()->sendStopScreenShareMessage();
    self->kit()->stopScreenShare();
}

void LearnVideoUtil::stopScreenShare()
{
    LearnVideoUtil *self = instance();
    LearnUser *user = self->classroomUser();
    if (!user->teacherVideoOpened())
        return;
    if (auto *d = self->delegate.get())
        d->screenStopShare();
    user->setShareWindowId(-1);
    self->im()->sendStopScreenShareMessage();
    self->kit()->stopScreenShare();
    if (!user->videoShareVoiceFileURL().isEmpty()) {
        user->setVideoShareVoiceFileURL(QString());
        LearnAudioUtil::stopMixAudio();
    }
}
