#include "modules/learn/board/LearnClassLeaving.h"

#include "general/http/KeyFeatureHttpService.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnAVManager.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/videochat/PVVideoChatController.h"
#include "modules/learn/videochat/PVVideoChatDelegate.h"
#include "modules/login/application/AppDelegate.h"

void LearnClassLeaving::leave(KeyFeatureHttpService *report, const QString &lessonId, LearnUser *user,
                              PVVideoChatController *videoController)
{
    if (report)
        report->makePointWhenExitClassWithLessonid(lessonId);
    // The class hears these end only while the channels are still open.
    if (user->shareWindowId() != -1)
        LearnVideoUtil::directStopScreenShare();
    LearnAVManager::instance()->stopAllAudioPlay();
    if (!user->videoShareVoiceFileURL().isEmpty())
        LearnAudioUtil::stopMixAudio();
    if (videoController)
        if (PVVideoChatDelegate *classroom = videoController->delegate.get())
            classroom->remoteVideoZoomout();

    LearnVideoUtil::exitRoom();
    LearnVideoUtil::closeLocalVideo();
    user->setShareWindowId(-1);
    user->setTeacherVideoOpened(false);
    user->setVideoShareVoiceFileURL(QString());
    if (MainMenu *menu = AppDelegate::shared().mainMenu())
        menu->masterAppearance();
    LearnAVManager::instance()->disposal();
    NotificationCenter::instance().post(NotificationName::LearningClassClosed);
}
