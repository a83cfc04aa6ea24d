#pragma once
// The video column's enlarged video and the teacher's tile while the screen is shared.
//
// At most one tile is enlarged: its render view leaves the tile for the classroom's enlarged-video
// window and the tile shows its cover with the tip "Video zoomining..."; a new enlargement gives
// the previous one back first. Sharing the screen ends any enlargement and, one second later on
// the column's clock, turns the teacher's tile to the shared layout (and back after a stop).

#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/util/LearnScreenShareDelegate.h"

#include <QObject>
#include <QPointer>
#include <QString>

class PVVideoChatController;

class PVVideoZoom : public QObject, public LearnScreenShareDelegate
{
    Q_OBJECT
public:
    explicit PVVideoZoom(PVVideoChatController *column);

    LearnVideoView *zoomingVideoView() const { return m_zoomingVideoView; }

    // A tile's zoom button: only a tile whose video shows; tells every client to enlarge it too.
    void videoZoomIn(QWidget *tile);
    // The class enlarges a participant (a highlight message): any tile holding a render view.
    void onZoominingWithUid(const QString &uid);
    // Gives the enlarged render view back to its tile. Safe to re-enter from the classroom's
    // window closing, which calls it back.
    void videoZoomOut();

    // LearnScreenShareDelegate
    void screenBeginShare() override;
    void screenStopShare() override;

private:
    void enlarge(LearnVideoView *tile);
    void shareLayoutLater(bool share);

    PVVideoChatController *m_column;
    QPointer<LearnVideoView> m_zoomingVideoView;
};
