#pragma once
// Fills the classroom user for one classroom: the lesson's teacher always; the class id and the
// signed-in teacher's signalling identity only all together. When one of them is missing the
// identity is cleared, so that no login runs with what an earlier class left behind.

#include "models/ScheduleLesson.h"

#include <QStringList>

#include <optional>

class LearnUser;
class UserProfile;

class LearnClassroomIdentity
{
public:
    LearnClassroomIdentity() = delete;

    // Writes the user's fields; returns what is missing for the signalling login ("class id",
    // "profile id", "signalling key"), empty when the identity is complete.
    static QStringList apply(LearnUser &user, const std::optional<ScheduleLesson> &lesson, const UserProfile &profile);
};
