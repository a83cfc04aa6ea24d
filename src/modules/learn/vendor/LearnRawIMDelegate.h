#pragma once
// The raw signalling events, delivered by the gateway on the main thread. Implemented by the
// signalling layer.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

class LearnRawIMDelegate
{
public:
    virtual ~LearnRawIMDelegate() = default;

    virtual void onLoginSuccess() {}
    virtual void onLoginFailed(uint64_t /*code*/) {}
    virtual void onLoginout(uint64_t /*code*/) {}
    virtual void onKickout() {}
    virtual void onChannelJoined() {}
    virtual void onChannelJoinFailed(uint64_t /*code*/) {}
    virtual void onChannelLeaved() {}
    virtual void onChannelUserJoined(const QString & /*userId*/) {}
    virtual void onChannelUserLeaved(const QString & /*userId*/) {}
    virtual void onMessageSendError(uint64_t /*code*/, int64_t /*seq*/) {}
    virtual void onMessageSendSuccess(int64_t /*seq*/) {}
    // `msg` always holds a text.
    virtual void onMessageChannelReceive(const QString & /*userId*/, const QVariant & /*msg*/) {}
    virtual void onMessageInstantReceive(const QString & /*userId*/, const QVariant & /*msg*/) {}
    virtual void onChannelUserList(const QStringList & /*uids*/) {}
    virtual void onChannelUserJoinedError() {}
    virtual void onChannelUserLeavedError() {}
    virtual void onMessageChannelReceiveError() {}
    virtual void onMessageInstantReceiveError() {}
};
