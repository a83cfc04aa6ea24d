#pragma once
// The classroom's entry to the gateway for the local camera, the media room, the recording and the
// sharing of the whole screen or one window. It orders a share's steps: the classroom user, the
// notice to the class, the screen capture and the video chat.
//
// The share state lives in the open class's user record (LearnUser): shareWindowId -1 nothing
// shared, 0 the whole screen, else the shared window's number. It drives the open class's
// signalling layer and gateway (LearnIMUtil::classroomLayer()); while no class is open its calls
// do nothing.

#include "modules/learn/util/LearnScreenShareDelegate.h"
#include "modules/learn/vendor/LearnWeakDelegate.h"

#include <QString>

#include <cstdint>

class ClassroomSession;
class LearnIMUtil;
class LearnRoomRelevant;
class LearnUser;
class LearnVendorKit;
class QWidget;

class LearnVideoUtil
{
public:
    // The process's one facade, created on first use.
    static LearnVideoUtil *instance();

    // Held weakly: the video chat that set itself here may close before the next one replaces it.
    LearnWeakDelegate<LearnScreenShareDelegate> delegate;
    // The recording's key, kept by the open class; empty while none.
    QString recordKey() const;

    // The open class, its signalling layer and that layer's gateway; null while no class is open.
    ClassroomSession *session() const;
    LearnIMUtil *imUtil() const;
    LearnVendorKit *gateway() const;

    static QWidget *enableLocalVideo();
    static void openLocalVideo();
    static void closeLocalVideo();
    static void enterRoom(const QString &roomId, uint64_t uid, const QString &token,
                          LearnRoomRelevant *roomDelegate = nullptr);
    static void exitRoom();
    static void renewChannelKey(const QString &key);
    void startRecording(const QString &key);
    void stopRecording();

    // Starts a share while nothing is shared; the whole screen only while the teacher's video is
    // open. A window share mixes the shared video's sound file, when there is one.
    static void screenShare(uint64_t windowId);
    // Switches the share to a window (or the whole screen) without the checks.
    static void directScreenShare(uint64_t windowId);
    // Pauses the capture and tells the class, keeping the shared window for a later resume.
    static void directStopScreenShare();
    // Ends the share, while the teacher's video is open, and the sound mixing that came with it.
    static void stopScreenShare();
};
