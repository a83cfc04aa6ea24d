#pragma once
// Receiver of the signalling login's outcome: login, class channel, kick-out and logout.

#include <QString>

class LearnIMLoginRelevantDelegate
{
public:
    virtual ~LearnIMLoginRelevantDelegate() = default;

    virtual void onLoginSuccess() {}
    // errorMsg: the kit's error code in decimal.
    virtual void onLoginFailed(const QString & /*errorMsg*/) {}
    virtual void onChannelJoined() {}
    virtual void onChannelJoinFailed(const QString & /*errorMsg*/) {}
    virtual void onKickout() {}
    virtual void onLogout() {}
};
