/*
 * Builds lesson and teacher JSON, signs a teacher in, and gathers fake services for a classroom to
 * run on. The services point into one Kits object, so a classroom made from them has to be
 * destroyed before that Kits. While it lives, a Kits also sets process-wide state: the classroom
 * layer, the test gateway and the signed-in user, all cleared again by its destructor. Tests act
 * through the classroom, then read the recorded calls, and each read empties its list.
 */
#pragma once
// Shared parts of the classroom's tests: a classroom over fake kits (every call recorded), a
// clock that moves only when told, a seeded random source, and lessons and profiles to open.

#include "general/utils/Reachability.h"
#include "models/ScheduleLesson.h"
#include "modules/learn/classroom/ClassroomServices.h"
#include "modules/learn/classroom/LearnAnimationClock.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/util/LearnTestUtil.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "modules/login/manager/UserProfile.h"
#include "support/FakeClass.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <memory>

namespace classroomtest {

inline QJsonObject teacherJson(const QString &tid = "80231", const QString &nickname = "Emma Wilson")
{
    QJsonObject teacher{{"id", tid}, {"tid", tid}};
    // Only a null nickname is left out; an empty one is written as an empty string.
    if (!nickname.isNull())
        teacher.insert("nickname", nickname);
    return teacher;
}

// A lesson of the sample service's shape; fields given as null are left out.
inline QJsonObject lessonJson(const QString &classId = "50004", const QString &roomId = "room_50004",
                              const QString &mediaKey = "media-key-50004")
{
    // The lesson's id stays 50004 whatever classId is passed, so two lessons made here differ only
    // in class_id, room_id and media_key.
    QJsonObject lesson{
        {"id", "50004"},
        {"teacher", teacherJson()},
        {"student", QJsonArray{QJsonObject{{"id", "s3103"},
                                           {"sid", "3103"},
                                           {"nickname", "Grace Liu"},
                                           {"agorainfo", QJsonObject{{"sig_key", "sample-signalling-key-3103"}}}}}}};
    if (!classId.isNull())
        lesson.insert("class_id", classId);
    if (!roomId.isNull())
        lesson.insert("room_id", roomId);
    QJsonObject agora{{"class_key", "class-key"}};
    if (!mediaKey.isNull())
        agora.insert("media_key", mediaKey);
    lesson.insert("agorainfo", agora);
    return lesson;
}

inline void signIn(const QString &id = "80231", const QString &sigKey = "sample-signalling-key-80231",
                   const QString &nickname = "Emma Wilson")
{
    QJsonObject teacher{{"tid", id}};
    // A null id leaves out only "id"; "tid" is written either way.
    if (!id.isNull())
        teacher.insert("id", id);
    if (!nickname.isNull())
        teacher.insert("nickname", nickname);
    if (!sigKey.isNull())
        teacher.insert("agorainfo", QJsonObject{{"sig_key", sigKey}});
    UserProfile::shared().user = Teacher(teacher);
}

// A reachability source the test sets.
class SwitchSource : public ReachabilitySource
{
public:
    unsigned value = ReachabilityFlag::reachable;
    unsigned flags() override { return value; }
    // The callback is dropped, so a changed value notifies nobody and is seen only when flags() is
    // next read.
    bool start(std::function<void()>) override { return true; }
    void stop() override {}
};

// The parts a classroom works with, over fake kits.
struct Kits : testsupport::FakeClass<>
{
    FakeSignallingKit &signalling = kit;
    ManualAnimationClock clock;
    QRandomGenerator random{20261213};
    SwitchSource *source = new SwitchSource;
    // Takes ownership of source, which must therefore be declared first; the raw pointer stays for
    // tests to set value.
    Reachability reachability{std::unique_ptr<ReachabilitySource>(source)};

    Kits()
    {
        LearnIMUtil::setClassroomLayerForTesting(im.get());
        LearnTestUtil::setGateway(gateway.get());
        signIn();
    }
    ~Kits()
    {
        LearnIMUtil::setClassroomLayerForTesting(nullptr);
        LearnTestUtil::setGateway(nullptr);
        UserProfile::shared().user.reset();
    }

    ClassroomServices services()
    {
        ClassroomServices s;
        s.im = im.get();
        s.gateway = gateway.get();
        s.sharedReachability = [this] { return &reachability; };
        s.clock = &clock;
        // A bound of 0 gives 0 without drawing, so the seeded sequence does not advance.
        s.uniform = [this](uint32_t bound) { return bound ? random.bounded(bound) : 0u; };
        return s;
    }

    // Signalling and engine calls so far, then forgets them.
    QStringList signallingCalls() { return signalling.takeCalls(); }
    QStringList engineCalls() { return engine.takeCalls(); }
};

// Finds calls recorded with arguments after the name, where QStringList::contains() would need the
// whole entry.
inline bool containsPrefix(const QStringList &calls, const QString &prefix)
{
    for (const QString &call : calls) {
        if (call.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace classroomtest
