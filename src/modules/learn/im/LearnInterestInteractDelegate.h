#pragma once
// Receiver of strokes, texts, erasing, drawing permission, presence and courseware playback.
// Pages count from 1; colours and points are packed (LearnIMEncoding).

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class LearnInterestInteractDelegate
{
public:
    virtual ~LearnInterestInteractDelegate() = default;

    virtual void onAudioPlayWithAid(const QString & /*aid*/) {}
    virtual void onVideoPlayWithVid(const QString & /*vid*/) {}
    virtual void onHighlighterMessageWithUserId(const QString & /*userId*/, int64_t /*atPage*/, int64_t /*color*/,
                                                const QList<uint64_t> & /*ptArray*/)
    {
    }
    virtual void onEraseMessageWithUserId(const QString & /*userId*/, int64_t /*toPage*/) {}
    virtual void onUserJoinedWithUserId(const QString & /*userId*/) {}
    virtual void onUserLeavedWithUserId(const QString & /*userId*/) {}
    virtual void onUserListWithUids(const QStringList & /*uids*/) {}
    virtual void onDisableWhiteboard() {}
    virtual void onenableWhiteboard() {}
    virtual void onDrawTextMessageWithUserId(const QString & /*userId*/, int64_t /*atPage*/, int64_t /*color*/,
                                             const QList<uint64_t> & /*ptArray*/, double /*fontSize*/,
                                             const QString & /*text*/)
    {
    }
};
