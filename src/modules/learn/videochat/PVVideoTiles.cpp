/*
 * Fills the video column with its tiles and reads two values out of lesson data: a reward count
 * and the id for joining the media channel. The build step makes the teacher's tile first, then
 * walks the lesson's students in order and returns the tiles by user id. The tiles are children of
 * the list widget, which owns them; the returned map only points at them. Nothing is kept between
 * calls.
 */
#include "modules/learn/videochat/PVVideoTiles.h"

#include "general/views/VideoListView.h"
#include "modules/learn/participants/LearnThumbCountView.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "modules/learn/videochat/PVLessonPeople.h"

namespace {

LearnVideoView *newTile(VideoListView *list, LearnIMUtil *im, const QString &userId,
                        LearnVideoViewDelegate *tileDelegate)
{
    auto *tile = new LearnVideoView(QRect(0, 0, PVVideoTiles::kTileWidth, PVVideoTiles::kTileHeight), list);
    tile->setObjectName(QStringLiteral("tile"));
    tile->setIMUtil(im);
    tile->setUserId(userId);
    tile->setVideoViewDelegate(tileDelegate);
    return tile;
}

} // namespace

QHash<QString, LearnVideoView *> PVVideoTiles::build(VideoListView *list, LearnIMUtil *im, const QString &teacherId,
                                                     const std::optional<ScheduleLesson> &lesson,
                                                     LearnVideoViewDelegate *tileDelegate, QWidget *localRenderView)
{
    QHash<QString, LearnVideoView *> map;
    // No lesson, or a lesson without a student list, counts as no students: the result then holds
    // the teacher's tile alone.
    const QList<Student> students = lesson && lesson->students ? *lesson->students : QList<Student>();

    LearnVideoView *me = newTile(list, im, teacherId, tileDelegate);
    me->setSelfVideo();
    me->disableVideoLayout();
    // The teacher is the local user and counts as present at once, while the students' tiles below
    // start as absent with their video hidden.
    me->setUserJoined(true);
    me->setTipWithTip(QStringLiteral("Screen sharing..."));
    me->setNicknameWithName(QStringLiteral("Me"));
    if (localRenderView) {
        localRenderView->setObjectName(QStringLiteral("videoView"));
        me->addVideoViewWithView(localRenderView);
    }
    // A student record filed under the teacher's own id gives the teacher's tile its thumbs.
    for (const Student &student : students) {
        if (student.sid.value_or(QString()) == teacherId) {
            me->thumbView()->addCountWithNum(likeCount(student.like_num));
            break;
        }
    }
    me->show();
    list->updateFrame();
    map.insert(teacherId, me);

    for (const Student &student : students) {
        const QString userId = student.sid.value_or(QString());
        LearnVideoView *tile = newTile(list, im, userId, tileDelegate);
        tile->setStatusWithTip(QStringLiteral("Student absent"));
        tile->setNicknameWithName(PVLessonPeople::nicknameFromUserId(lesson, userId));
        tile->setVideoHidden(true);
        tile->thumbView()->addCountWithNum(likeCount(student.like_num));
        tile->show();
        list->updateFrame();
        // Inserting replaces an entry with the same id, so students 5, 5 and 6 give three tiles in
        // the list but two map entries. A record without an id is filed under the empty string.
        map.insert(userId, tile);
    }
    return map;
}

int64_t PVVideoTiles::likeCount(const std::optional<QString> &likeNum)
{
    // The conversion clears the flag on empty, non-numeric and overflowing text, and the count is
    // then 0; the text 12 gives 12.
    bool ok = false;
    const qlonglong value = likeNum.value_or(QStringLiteral("0")).toLongLong(&ok, 10);
    return ok ? value : 0;
}

std::optional<uint64_t> PVVideoTiles::mediaJoinUid(const std::optional<QString> &roomId, const QString &teacherId,
                                                   const std::optional<QString> &token)
{
    // An empty room name or key cannot join either: treated as missing.
    if (!roomId || roomId->isEmpty())
        return std::nullopt;
    const std::optional<uint64_t> uid = LearnVendorKit::parseUid(teacherId);
    if (!uid || !token || token->isEmpty())
        return std::nullopt;
    return uid;
}
