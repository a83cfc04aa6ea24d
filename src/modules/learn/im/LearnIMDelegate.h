#pragma once
// Receiver of screen sharing, enlarged video, audio permission and the results of sends.

#include <QString>

#include <cstdint>

class LearnIMDelegate
{
public:
    virtual ~LearnIMDelegate() = default;

    virtual void onScreenShareWithWidth(double /*width*/, double /*height*/) {}
    virtual void onStopScreenShare() {}
    virtual void onZoominingWithUid(const QString & /*uid*/) {}
    virtual void onZoomoutWithUid(const QString & /*uid*/) {}
    // userId: the sender, as the kit authenticated it.
    virtual void onDisableAudio(const QString & /*userId*/) {}
    virtual void onenableAudio(const QString & /*userId*/) {}
    virtual void onLoginoutWithErrorMsg(const QString & /*errorMsg*/) {}
    virtual void onChannelLeaved() {}
    virtual void onChannelUserJoinedWithUserId(const QString & /*userId*/) {}
    virtual void onChannelUserLeavedWithUserId(const QString & /*userId*/) {}
    // seq: the number the sender handed to the gateway.
    virtual void onMessageSendErrorWithErrorMsg(const QString & /*errorMsg*/, int64_t /*seq*/) {}
    virtual void onMessageSendSuccessWithSeq(int64_t /*seq*/) {}
    virtual void onMessageChannelReceiveWithUserId(const QString & /*userId*/, const QString & /*msg*/) {}
    virtual void onMessageInstantReceiveWithUserId(const QString & /*userId*/, const QString & /*msg*/) {}
    virtual void onMessageChannelReceiveApplaudWithUserId(const QString & /*userId*/) {}
    virtual void onMessageInstantReceiveApplaudWithUserId(const QString & /*userId*/) {}
};
