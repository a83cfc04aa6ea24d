#pragma once
// What closing the classroom window does, in order: the exit report first; then, while the class
// still hears it, a running share, the courseware and shared-video mixing and an enlarged video
// end; then the media room and the class channel are left, the camera turned off, the classroom
// user's share values reset, the menu bar given back, the courseware players let go, and
// "LearningClassClosed" posted last.

#include <QString>

class KeyFeatureHttpService;
class LearnUser;
class PVVideoChatController;

class LearnClassLeaving
{
public:
    LearnClassLeaving() = delete;

    static void leave(KeyFeatureHttpService *report, const QString &lessonId, LearnUser *user,
                      PVVideoChatController *videoController);
};
