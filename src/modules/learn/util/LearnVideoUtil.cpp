/*
 * Passes the classroom's camera, room, recording and sharing calls to the gateway of the open
 * class. Nothing is cached: each call looks up the class layer, its session, the session's
 * signalling layer and that layer's gateway, and a null at any step turns the call into a no-op.
 * The share functions also update the user's shareWindowId, send the notice to the class and
 * inform the weakly held delegate, each in its own order.
 */
#include "modules/learn/util/LearnVideoUtil.h"

#include "general/utils/ProcessTeardown.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"

#include <QGuiApplication>
#include <QScreen>

LearnVideoUtil *LearnVideoUtil::instance()
{
    static ProcessSingleton<LearnVideoUtil> holder(ProcessTeardown::ClassroomFacades);
    return holder.get([] { return new LearnVideoUtil; });
}

ClassroomSession *LearnVideoUtil::session() const
{
    LearnIMUtil *layer = LearnIMUtil::classroomLayer();
    return layer ? layer->session() : nullptr;
}

LearnIMUtil *LearnVideoUtil::imUtil() const
{
    ClassroomSession *open = session();
    return open ? &open->im() : nullptr;
}

LearnVendorKit *LearnVideoUtil::gateway() const
{
    LearnIMUtil *layer = imUtil();
    return layer ? layer->gateway() : nullptr;
}

QString LearnVideoUtil::recordKey() const
{
    const ClassroomSession *open = session();
    return open ? open->recordKey : QString();
}

QWidget *LearnVideoUtil::enableLocalVideo()
{
    LearnVendorKit *kit = instance()->gateway();
    return kit ? kit->enableLocalVideo() : nullptr;
}

void LearnVideoUtil::openLocalVideo()
{
    if (LearnVendorKit *kit = instance()->gateway())
        kit->openLocalVideo();
}

void LearnVideoUtil::closeLocalVideo()
{
    if (LearnVendorKit *kit = instance()->gateway())
        kit->closeLocalVideo();
}

void LearnVideoUtil::enterRoom(const QString &roomId, uint64_t uid, const QString &token,
                               LearnRoomRelevant *roomDelegate)
{
    if (LearnVendorKit *kit = instance()->gateway())
        kit->enterRoom(roomId, uid, token, roomDelegate);
}

void LearnVideoUtil::exitRoom()
{
    // The recording is stopped while the room is still joined. This runs even when nothing was
    // recorded, and the kit then receives an empty key.
    instance()->stopRecording();
    if (LearnVendorKit *kit = instance()->gateway())
        kit->exitRoom();
}

void LearnVideoUtil::renewChannelKey(const QString &key)
{
    if (LearnVendorKit *kit = instance()->gateway())
        kit->renewChannelKey(key);
}

void LearnVideoUtil::startRecording(const QString &key)
{
    // The key is stored in the class so that stopRecording can hand the same one back to the kit.
    if (ClassroomSession *open = session())
        open->recordKey = key;
    if (LearnVendorKit *kit = gateway())
        kit->startRecording(key);
}

void LearnVideoUtil::stopRecording()
{
    // Copied before the clear below, since the kit needs the key the recording was started with.
    const QString key = recordKey();
    if (ClassroomSession *open = session())
        open->recordKey.clear();
    if (LearnVendorKit *kit = gateway())
        kit->stopRecording(key);
}

void LearnVideoUtil::screenShare(uint64_t windowId)
{
    LearnVideoUtil *self = instance();
    ClassroomSession *open = self->session();
    if (!open || !self->gateway())
        return;
    LearnUser *user = &open->user();
    // A whole-screen share has id 0, so only -1 counts as idle. After directStopScreenShare the id
    // is still set and this returns too; resuming or changing windows goes through
    // directScreenShare.
    if (user->shareWindowId() != -1)
        return;
    // Mixing is limited to window shares, so the early return for the whole screen below can't
    // leave a sound playing.
    if (windowId != 0 && !user->videoShareVoiceFileURL().isEmpty())
        LearnAudioUtil::playMixAudio(user->videoShareVoiceFileURL());
    if (windowId == 0 && !user->teacherVideoOpened())
        return;
    if (windowId == 0) {
        // The size comes from the primary screen in Qt's device-independent pixels; a window share
        // leaves videoWidth and videoHeight as they were.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            user->videoWidth = screen->geometry().width();
            user->videoHeight = screen->geometry().height();
        }
    }
    // The id is recorded before the notice and the capture, so code reached from either already
    // finds the share marked as running.
    user->setShareWindowId(static_cast<int64_t>(windowId));
    self->imUtil()->sendStartScreenShareMessage();
    self->gateway()->shareScreen(windowId);
    if (auto *d = self->delegate.get())
        d->screenBeginShare();
}

void LearnVideoUtil::directScreenShare(uint64_t windowId)
{
    LearnVideoUtil *self = instance();
    ClassroomSession *open = self->session();
    if (!open || !self->gateway())
        return;
    if (auto *d = self->delegate.get())
        d->screenBeginShare();
    // The running capture ends before the id changes and the next one starts. Unlike in
    // screenShare, the delegate hears first and the class is told last.
    self->gateway()->stopScreenShare();
    open->user().setShareWindowId(static_cast<int64_t>(windowId));
    self->gateway()->shareScreen(windowId);
    self->imUtil()->sendStartScreenShareMessage();
}

void LearnVideoUtil::directStopScreenShare()
{
    LearnVideoUtil *self = instance();
    if (!self->session() || !self->gateway())
        return;
    // shareWindowId is deliberately not reset here: sharing window 42 leaves 42 in the user
    // record, and only stopScreenShare puts back -1.
    if (auto *d = self->delegate.get())
        d->screenStopShare();
    self->imUtil()->sendStopScreenShareMessage();
    self->gateway()->stopScreenShare();
}

void LearnVideoUtil::stopScreenShare()
{
    LearnVideoUtil *self = instance();
    ClassroomSession *open = self->session();
    if (!open || !self->gateway())
        return;
    LearnUser *user = &open->user();
    // The share has to be ended before the teacher's video is closed; afterwards this returns with
    // the id and the sound mixing untouched.
    if (!user->teacherVideoOpened())
        return;
    if (auto *d = self->delegate.get())
        d->screenStopShare();
    // Back to -1, which lets screenShare start again.
    user->setShareWindowId(-1);
    self->imUtil()->sendStopScreenShareMessage();
    self->gateway()->stopScreenShare();
    if (!user->videoShareVoiceFileURL().isEmpty()) {
        // Clearing the URL keeps the next window share from mixing this file again, and a repeated
        // stop from ending the mixing twice.
        user->setVideoShareVoiceFileURL(QString());
        LearnAudioUtil::stopMixAudio();
    }
}
