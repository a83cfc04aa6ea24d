#pragma once
// How the video-and-chat column calls the classroom's main controller.

#include <QRect>
#include <QString>

class QWidget;

class PVVideoChatDelegate
{
public:
    virtual ~PVVideoChatDelegate() = default;

    // A chat message arrived while the chat panel is closed.
    virtual void newMessageComing() {}
    // `view`, taken out of uid's tile, is to be shown enlarged.
    virtual void videoZoomInView(QWidget * /*view*/, const QString & /*uid*/) {}
    // The enlarged video, if any, is to end.
    virtual void remoteVideoZoomout() {}
    // Sending a chat message failed with the error "400".
    virtual void sendMessage400Error() {}
    // A participant was rewarded: `rect` is their tile's frame in `superview`.
    virtual void showEncourageAnimationTo(const QRect & /*rect*/, QWidget * /*superview*/) {}
};
