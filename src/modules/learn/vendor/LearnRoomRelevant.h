#pragma once
// Receiver of media-room events from the gateway (the video chat).

#include <QString>

class QWidget;

class LearnRoomRelevant
{
public:
    virtual ~LearnRoomRelevant() = default;

    // The channel key expired; the receiver fetches a new one and renews it.
    virtual void tokenExpired() = 0;

    virtual void enterRoomSuccess() {}
    virtual void enterRoomFailedWithMsg(const QString & /*msg*/) {}
    virtual void remoteVideoReadyWithView(QWidget * /*view*/, const QString & /*userId*/) {}
    virtual void remoteVideoLeaveWithUserId(const QString & /*userId*/) {}
    virtual void remoteVideoDisabled() {}
    virtual void leaveRoomSuccess() {}
    virtual void leaveRoomFailedWithMsg(const QString & /*msg*/) {}
    virtual void localVideoReady() {}
};
