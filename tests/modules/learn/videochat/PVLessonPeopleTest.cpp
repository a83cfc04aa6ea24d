// Who sent a chat line: relation, avatar and nickname from the lesson's people.

#include "modules/learn/videochat/PVLessonPeople.h"

#include <gtest/gtest.h>

namespace {

// Builds small lessons by hand and runs one table of senders through the relation, nickname and
// avatar lookups. Two helpers assemble the people, and each row pairs a lesson and a sender id
// with the three results expected together. The relation depends on the student list alone, while
// nickname and avatar can also fall back to the teacher.
Student student(std::optional<QString> sid, std::optional<QString> nickname, std::optional<QString> avatar)
{
    Student s;
    s.sid = std::move(sid);
    s.nickname = std::move(nickname);
    s.avatar = std::move(avatar);
    return s;
}

// Passing std::nullopt gives a lesson with no student list at all. Without a teacher there is
// nothing to fall back to, so missing values are expected as empty strings.
std::optional<ScheduleLesson> lesson(std::optional<QList<Student>> students, bool withTeacher)
{
    ScheduleLesson l;
    l.students = std::move(students);
    if (withTeacher) {
        Teacher t;
        t.nickname = "Emma";
        t.avatar = "http://host/emma.png";
        t.tid = "80231";
        l.teacher = t;
    }
    return l;
}

TEST(PVLessonPeople, LookupsByStudentSidWithTheTeacherAsFallback)
{
    // The student without a sid guards the empty sender: "" must not match a missing sid, or that
    // row would give "Nobody" instead of "". The two entries with sid "7" differ so that a lookup
    // stopping at the first would return "First" rather than "Emma".
    const QList<Student> people{student("3103", "Grace", "http://host/g.png"), student(std::nullopt, "Nobody", "n"),
                                student("7", "First", "http://host/1.png"), student("7", "", std::nullopt),
                                student("3104", std::nullopt, "")};
    const struct
    {
        const char *name;
        // Optional because the lookups also accept no lesson, which still counts the sender as the
        // teacher.
        std::optional<ScheduleLesson> lesson;
        QString sender;
        MessageRelation relation;
        QString nickname;
        QString avatar;
    } cases[] = {
        {"match", lesson(people, true), "3103", MessageRelation::Other, "Grace", "http://host/g.png"},
        // Not a student: counted as the teacher, whoever it is; the teacher's id is not compared.
        {"none", lesson(people, true), "99", MessageRelation::Teacher, "Emma", "http://host/emma.png"},
        {"teacher's own id", lesson(people, true), "80231", MessageRelation::Teacher, "Emma", "http://host/emma.png"},
        // The last of two matches decides, even empty: then the teacher's values stand in.
        {"duplicates", lesson(people, true), "7", MessageRelation::Other, "Emma", "http://host/emma.png"},
        {"empty fields", lesson(people, false), "3104", MessageRelation::Other, "", ""},
        {"empty sender", lesson(people, false), "", MessageRelation::Teacher, "", ""},
        {"exact text", lesson(people, true), " 3103", MessageRelation::Teacher, "Emma", "http://host/emma.png"},
        {"no students", lesson(std::nullopt, true), "3103", MessageRelation::Teacher, "Emma", "http://host/emma.png"},
        {"no lesson", std::nullopt, "3103", MessageRelation::Teacher, "", ""},
    };
    // EXPECT rather than ASSERT lets the remaining lookups and rows run after a mismatch, with the
    // trace naming the failing row.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PVLessonPeople::relationFromUserId(c.lesson, c.sender), c.relation);
        EXPECT_EQ(PVLessonPeople::nicknameFromUserId(c.lesson, c.sender), c.nickname);
        EXPECT_EQ(PVLessonPeople::avatarFromUserId(c.lesson, c.sender), c.avatar);
    }
}

} // namespace
