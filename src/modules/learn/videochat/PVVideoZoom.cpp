/*
 * Moves one render view at a time between its tile and the classroom's enlarged-video window, and
 * switches the teacher's tile for screen sharing. The tile's button and the class message both end
 * in enlarge, which first gives back the view that is out. m_zoomingVideoView names the tile whose
 * view is away; that tile still returns the view's pointer, which is how the view gets home.
 */
#include "modules/learn/videochat/PVVideoZoom.h"

#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/videochat/PVVideoChatController.h"

PVVideoZoom::PVVideoZoom(PVVideoChatController *column) : QObject(column), m_column(column) {}

void PVVideoZoom::videoZoomIn(QWidget *tile)
{
    auto *videoTile = qobject_cast<LearnVideoView *>(tile);
    // A covered tile has nothing to show: no video yet, gone offline, or enlarged already.
    if (!videoTile || !videoTile->videoView() || !videoTile->coverView()->isHidden())
        return;
    const QString userId = videoTile->userId();
    enlarge(videoTile);
    // Sent for the button only: onZoominingWithUid, which serves the class's request, sends
    // nothing, so clients do not answer each other.
    m_column->signalling()->sendHighlightUserMessage(userId);
}

void PVVideoZoom::onZoominingWithUid(const QString &uid)
{
    LearnVideoView *tile = m_column->VideoMap.value(uid);
    if (tile && tile->videoView())
        enlarge(tile);
}

void PVVideoZoom::enlarge(LearnVideoView *tile)
{
    // Ending the previous enlargement calls into the classroom, and the tile might not survive
    // that, so it is checked again before use.
    QPointer<LearnVideoView> guard(tile);
    videoZoomOut();
    if (!guard || !tile->videoView())
        return;
    m_zoomingVideoView = tile;
    tile->setTipWithTip(QStringLiteral("Video zoomining..."));
    tile->setVideoHidden(true);
    QWidget *view = tile->videoView();
    view->setParent(nullptr);
    // The tile's rounded corners are cut for the tile's size; enlarged, the view shows whole.
    view->clearMask();
    if (m_column->delegate)
        m_column->delegate->videoZoomInView(view, tile->userId());
}

void PVVideoZoom::videoZoomOut()
{
    if (m_column->delegate)
        m_column->delegate->remoteVideoZoomout();
    // The classroom may have come back here while closing its window: then nothing is left.
    if (LearnVideoView *tile = m_zoomingVideoView) {
        // Cleared before the view goes back, so that a nested call finds nothing to return a
        // second time.
        m_zoomingVideoView = nullptr;
        if (QWidget *view = tile->videoView()) {
            tile->addVideoViewWithView(view);
            tile->setVideoHidden(false);
        }
    }
    m_zoomingVideoView = nullptr;
}

void PVVideoZoom::screenBeginShare()
{
    videoZoomOut();
    LearnVideoView *me = m_column->VideoMap.value(m_column->classroomUser()->teacherId);
    if (!me)
        return;
    me->setTipWithTip(QStringLiteral("Screen sharing..."));
    shareLayoutLater(true);
    me->setScreenShare(true);
}

void PVVideoZoom::screenStopShare()
{
    LearnVideoView *me = m_column->VideoMap.value(m_column->classroomUser()->teacherId);
    if (!me)
        return;
    shareLayoutLater(false);
    me->setScreenShare(false);
}

void PVVideoZoom::shareLayoutLater(bool share)
{
    QPointer<LearnVideoView> me = m_column->VideoMap.value(m_column->classroomUser()->teacherId);
    QPointer<PVVideoChatController> column(m_column);
    // Each step carries its own value: a start at 0 s and a stop at 0.4 s set the shared layout at
    // 1.0 s and take it back at 1.4 s. The tile is the context, so its deletion drops the step.
    m_column->afterSeconds(1.0, me, [me, column, share] {
        if (me && column && !column->isClassClosed())
            me->setVideoShare(share);
    });
}
