#pragma once
// The participant tiles of the video column: the teacher's own tile first, then one tile per
// student of the lesson in the lesson's order, stacked in a VideoListView, and the map of tiles
// by user id. The map keeps the tile added last under a user id; every tile stays in the list.

#include "models/ScheduleLesson.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

class LearnIMUtil;
class LearnVideoView;
class LearnVideoViewDelegate;
class QWidget;
class VideoListView;

class PVVideoTiles
{
public:
    static constexpr int kTileWidth = 260;
    static constexpr int kTileHeight = 194;

    // Builds the tiles into `list`, sending through `im`. `localRenderView` (may be null) goes into
    // the teacher's tile.
    static QHash<QString, LearnVideoView *> build(VideoListView *list, LearnIMUtil *im, const QString &teacherId,
                                                  const std::optional<ScheduleLesson> &lesson,
                                                  LearnVideoViewDelegate *tileDelegate, QWidget *localRenderView);

    // A reward count as the lesson stores it: a decimal integer, 0 when absent or unreadable.
    static int64_t likeCount(const std::optional<QString> &likeNum);
    // The user id with which the media channel is joined, or none when the room, the teacher's
    // numeric id or the key is missing.
    static std::optional<uint64_t> mediaJoinUid(const std::optional<QString> &roomId, const QString &teacherId,
                                                const std::optional<QString> &token);
};
