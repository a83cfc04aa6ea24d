// The column's participant controls: the teacher's microphone against who asks, presence from the
// board, the enlarged video, the teacher's tile while the screen is shared, the camera view after
// the settings window, and a column whose class has closed.

#include "PVColumnFixture.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "modules/learn/im/LearnIMWire.h"
#include "modules/learn/videochat/PVColumnReceivers.h"
#include "modules/learn/videochat/PVVideoZoom.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using columntest::Classroom;

// The permission messages (type 402) sent, as "<uid>:<type>:<enabled>".
QStringList permissionsSent(FakeSignallingKit &kit)
{
    QStringList out;
    const QRegularExpression re("\"data\": \\{[^}]*\"enabled\": (\\d+),[^}]*\"type\": (\\d+),[^}]*\"uid\": \"(\\w+)\"");
    for (const QString &call : kit.takeCalls()) {
        if (!call.contains("\"type\": 402"))
            continue;
        const auto m = re.match(call);
        out << (m.hasMatch() ? m.captured(3) + ":" + m.captured(2) + ":" + m.captured(1) : call);
    }
    return out;
}

QStringList highlightsSent(FakeSignallingKit &kit)
{
    QStringList out;
    for (const QString &call : kit.takeCalls()) {
        const QRegularExpression re("\"highlight\": (\\d).*?\"uid\": \"(\\w+)\"",
                                    QRegularExpression::DotMatchesEverythingOption);
        if (const auto m = re.match(call); m.hasMatch())
            out << (m.captured(1) == "1" ? "on:" : "off:") + m.captured(2);
    }
    return out;
}

TEST(PVVideoChatController, OnlySomeoneOtherThanAStudentSwitchesTheTeachersMicrophone)
{
    const struct
    {
        const char *sender;
        bool enable;
        QStringList engine; // the microphone calls that follow
    } cases[] = {
        {"3103", false, {}},
        {"3104", true, {}},
        {"90001", false, {"muteLocalAudioStream(true)"}},
        {"90001", true, {"muteLocalAudioStream(false)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.sender).arg(c.enable).toStdString());
        Classroom room;
        room.layer.engine.calls.clear();
        LogCapture log;
        PVColumnReceivers *receivers = room.column->receivers();
        c.enable ? receivers->onenableAudio(c.sender) : receivers->onDisableAudio(c.sender);
        EXPECT_EQ(room.layer.engine.calls.filter("muteLocalAudioStream"), c.engine);
        EXPECT_EQ(log.text().contains(QString("audio permission message from the student %1 dropped").arg(c.sender)),
                  c.engine.isEmpty());
    }
}

TEST(PVVideoChatController, AJoiningParticipantIsToldWhatItsTileHasSwitchedOff)
{
    const struct
    {
        const char *name;
        bool audio, drawing;
        QStringList sent;
    } cases[] = {
        {"both on", true, true, {}},
        {"audio off", false, true, {"3103:8:0"}},
        {"drawing off", true, false, {"3103:1:0"}},
        {"both off: audio first", false, false, {"3103:8:0", "3103:1:0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Classroom room;
        room.signIn();
        LearnVideoView *grace = room.tile("3103");
        grace->setIsAudioOpen(c.audio);
        grace->setIsDrawLineOpen(c.drawing);
        room.column->checkAndSyncUserControl("3103");
        room.layer.drain();
        EXPECT_EQ(permissionsSent(room.layer.kit), c.sent);
        room.column->checkAndSyncUserControl("99999");
        room.layer.drain();
        EXPECT_TRUE(permissionsSent(room.layer.kit).isEmpty());
    }
}

TEST(PVVideoChatController, TheJoinedMarkFollowsPresenceAndALeaverClosesTheEnlargedVideo)
{
    Classroom room;
    LearnVideoView *grace = room.tile("3103");
    room.column->enableUserControl("3103");
    EXPECT_TRUE(grace->userJoined());
    room.column->enableUserControl("99999");
    EXPECT_EQ(room.column->VideoMap.size(), 3);
    room.column->disableUserControl("3103");
    EXPECT_FALSE(grace->userJoined());
    room.column->videoStatusReset("3103");
    EXPECT_EQ(grace->statusLabel()->text(), "Student leave");
    EXPECT_EQ(room.zoomouts, 1);
    // No tile: nothing changes, the enlarged video still closes.
    room.column->videoStatusReset("99999");
    EXPECT_EQ(room.zoomouts, 2);
}

TEST(PVVideoChatController, MediaRoomEventsMapOntoTheTiles)
{
    Classroom room;
    PVColumnReceivers *events = room.column->receivers();
    LogCapture log;
    // Joined: the recording starts under the lesson's media key, when there is one.
    events->enterRoomSuccess();
    EXPECT_TRUE(room.layer.engine.calls.filter("startRecordingService").isEmpty());
    room.column->lesson->media_key = "lesson-media-key";
    events->enterRoomSuccess();
    EXPECT_EQ(room.layer.engine.calls.filter("startRecordingService").size(), 1);
    EXPECT_EQ(room.layer.engine.lastRecordingKey, "lesson-media-key");
    events->enterRoomFailedWithMsg("进入频道调用失败: -17");
    // A view for a participant without a tile is shown nowhere.
    auto *stray = new QWidget;
    events->remoteVideoReadyWithView(stray, "99999");
    EXPECT_EQ(stray->parentWidget(), nullptr);
    delete stray;
    LearnVideoView *grace = room.tile("3103");
    QWidget *first = room.videoFor("3103");
    EXPECT_EQ(grace->videoView(), first);
    EXPECT_TRUE(grace->coverView()->isHidden());
    QWidget *second = room.videoFor("3103");
    EXPECT_EQ(grace->videoView(), second);
    EXPECT_EQ(second->parentWidget(), grace);
    events->remoteVideoLeaveWithUserId("3103");
    EXPECT_FALSE(grace->coverView()->isHidden());
    EXPECT_EQ(grace->videoView(), second); // kept
    events->remoteVideoLeaveWithUserId("99999");
    const QString text = log.text();
    EXPECT_TRUE(text.contains("----success"));
    EXPECT_TRUE(text.contains("----enterFailed"));
    // The failure's own text is not logged ("-17" alone would match the log's dates).
    EXPECT_FALSE(text.contains("进入频道调用失败"));
    EXPECT_TRUE(text.contains("视频窗口不存在"));
    EXPECT_TRUE(text.contains("更新视频窗口"));
    EXPECT_FALSE(text.contains("lesson-media-key"));
    delete first;
}

TEST(PVVideoChatController, TheFirstLocalFrameUncoversTheTeachersTileOnce)
{
    for (const bool tileUnderSignallingId : {true, false}) {
        SCOPED_TRACE(tileUnderSignallingId);
        Classroom room;
        room.layer.user.learnIMUserId = tileUnderSignallingId ? "80231" : "10001";
        LearnVideoView *me = room.column->teacherViewView();
        ASSERT_FALSE(me->coverView()->isHidden());
        room.column->receivers()->localVideoReady();
        EXPECT_EQ(me->coverView()->isHidden(), tileUnderSignallingId);
        // Only the first frame counts, also when it found no tile.
        room.layer.user.learnIMUserId = "80231";
        me->disableVideoLayout();
        room.column->receivers()->localVideoReady();
        EXPECT_FALSE(me->coverView()->isHidden());
    }
}

TEST(PVVideoZoom, TheZoomButtonEnlargesOnlyAShowingVideoAndTellsTheClass)
{
    Classroom room;
    room.signIn();
    LearnVideoView *grace = room.tile("3103");
    LearnVideoView *leo = room.tile("3104");
    // Covered tiles: no video yet, or the video went offline.
    room.column->videoZoomIn(grace);
    QWidget *graceVideo = room.videoFor("3103");
    room.column->receivers()->remoteVideoLeaveWithUserId("3103");
    room.column->videoZoomIn(grace);
    EXPECT_EQ(room.zoomouts, 0);
    EXPECT_TRUE(room.zoomins.isEmpty());
    room.layer.drain();
    EXPECT_TRUE(highlightsSent(room.layer.kit).isEmpty());

    room.column->receivers()->remoteVideoReadyWithView(graceVideo, "3103");
    ASSERT_FALSE(graceVideo->mask().isEmpty()); // the tile's rounded corners
    room.column->videoZoomIn(grace);
    EXPECT_EQ(room.column->zoomingVideoView(), grace);
    EXPECT_EQ(grace->tipLabel()->text(), "Video zoomining...");
    EXPECT_FALSE(grace->coverView()->isHidden());
    ASSERT_EQ(room.zoomins.size(), 1);
    EXPECT_EQ(room.zoomins[0].first, graceVideo);
    EXPECT_EQ(room.zoomins[0].second, "3103");
    EXPECT_EQ(graceVideo->parentWidget(), nullptr);
    EXPECT_TRUE(graceVideo->mask().isEmpty()); // shown whole when enlarged
    EXPECT_EQ(grace->videoView(), graceVideo);
    room.layer.drain();
    EXPECT_EQ(highlightsSent(room.layer.kit), QStringList{"on:3103"});
    // The enlarged tile is covered: its zoom button does nothing.
    room.column->videoZoomIn(grace);
    EXPECT_EQ(room.zoomins.size(), 1);

    // B while A is enlarged: A is given back first, then B goes, with one highlight for B.
    QWidget *leoVideo = room.videoFor("3104");
    const int zoomoutsBefore = room.zoomouts;
    room.column->videoZoomIn(leo);
    EXPECT_EQ(room.zoomouts, zoomoutsBefore + 1);
    EXPECT_EQ(graceVideo->parentWidget(), grace);
    EXPECT_TRUE(grace->coverView()->isHidden());
    EXPECT_FALSE(graceVideo->mask().isEmpty());
    EXPECT_EQ(room.column->zoomingVideoView(), leo);
    EXPECT_EQ(room.zoomins.last().first, leoVideo);
    room.layer.drain();
    EXPECT_EQ(highlightsSent(room.layer.kit), QStringList{"on:3104"});
}

TEST(PVVideoZoom, AHighlightFromTheClassEnlargesAnyTileWithAViewAndSendsNothing)
{
    Classroom room;
    room.signIn();
    LearnVideoView *grace = room.tile("3103");
    room.column->onZoominingWithUid("3103"); // no render view yet
    room.column->onZoominingWithUid("99999");
    EXPECT_TRUE(room.zoomins.isEmpty());
    QWidget *video = room.videoFor("3103");
    room.column->receivers()->remoteVideoLeaveWithUserId("3103"); // covered: the cover is not looked at
    room.column->receivers()->onZoominingWithUid("3103");
    EXPECT_EQ(room.column->zoomingVideoView(), grace);
    // Again for the enlarged participant: given back, then enlarged again.
    room.column->onZoominingWithUid("3103");
    EXPECT_EQ(room.zoomins.size(), 2);
    EXPECT_EQ(room.zoomins.last().first, video);
    EXPECT_EQ(room.column->zoomingVideoView(), grace);
    room.layer.drain();
    EXPECT_TRUE(highlightsSent(room.layer.kit).isEmpty());
}

TEST(PVVideoZoom, GivingBackIsSafeWhenTheClassroomCallsBackWhileClosingItsWindow)
{
    Classroom room;
    // Nothing enlarged: the classroom is still asked to close its window.
    room.column->videoZoomOut();
    EXPECT_EQ(room.zoomouts, 1);

    LearnVideoView *grace = room.tile("3103");
    QWidget *video = room.videoFor("3103");
    room.column->videoZoomIn(grace);
    room.onZoomout = [&] {
        room.onZoomout = nullptr;
        room.column->videoZoomOut();
    };
    room.column->videoZoomOut();
    EXPECT_EQ(room.zoomouts, 4); // the outer call and the inner one
    EXPECT_EQ(video->parentWidget(), grace);
    EXPECT_TRUE(grace->coverView()->isHidden());
    EXPECT_EQ(room.column->zoomingVideoView(), nullptr);
    // The tip stays as it was.
    EXPECT_EQ(grace->tipLabel()->text(), "Video zoomining...");
}

TEST(PVVideoZoom, TheTeachersTileTurnsToTheSharedLayoutOneSecondAfterTheShareStarts)
{
    const struct
    {
        const char *name;
        double stopAfter; // seconds after the start; negative: no stop
        bool shared;      // the layout once every step has run
    } cases[] = {
        {"started", -1, true},
        {"started and stopped within a second", 0.4, false},
        {"started and stopped later", 2.0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Classroom room;
        ASSERT_EQ(LearnVideoUtil::instance()->delegate.get(), room.column->zoom());
        LearnVideoView *me = room.column->teacherViewView();
        room.column->receivers()->localVideoReady(); // not under the teacher's signalling id: still covered
        me->enableVideoLayout();
        const int zoomouts = room.zoomouts;
        room.column->zoom()->screenBeginShare();
        EXPECT_EQ(room.zoomouts, zoomouts + 1); // any enlargement ends
        EXPECT_EQ(me->tipLabel()->text(), "Screen sharing...");
        EXPECT_TRUE(me->screenShare());
        EXPECT_TRUE(me->coverView()->isHidden()); // not before a second has passed
        if (c.stopAfter >= 0) {
            room.advance(c.stopAfter);
            room.column->zoom()->screenStopShare();
            EXPECT_FALSE(me->screenShare());
        }
        room.advance(3.0);
        EXPECT_EQ(!me->coverView()->isHidden(), c.shared);
        EXPECT_EQ(!me->tipLabel()->isHidden(), c.shared);
        EXPECT_EQ(me->statusLabel()->isHidden(), c.shared);
    }
}

TEST(PVVideoChatController, TheTeachersTileGetsAFreshCameraViewAfterTheSettingsWindow)
{
    Classroom room;
    room.layer.user.learnIMUserId = "80231";
    LearnVideoView *me = room.column->teacherViewView();
    QWidget *before = me->videoView();
    room.layer.engine.calls.clear();
    NotificationCenter::instance().post(NotificationName::SettingViewControllerDidClose);
    EXPECT_EQ(me->videoView(), before); // later on the main queue
    room.layer.drain();
    EXPECT_EQ(room.layer.engine.calls.filter("setupLocalVideo").size(), 1);
    ASSERT_NE(me->videoView(), nullptr);
    EXPECT_NE(me->videoView(), before);
    EXPECT_EQ(me->videoView()->parentWidget(), me);
}

// Once the class has closed the column observes nothing and its deferred steps do nothing: the
// camera does not come back after class.
TEST(PVVideoChatController, AfterTheClassClosedNothingRunsAndTheCameraStaysOff)
{
    Classroom room;
    room.signIn();
    room.layer.user.learnIMUserId = "80231";
    LearnVideoView *me = room.column->teacherViewView();
    me->enableVideoLayout();
    room.column->zoom()->screenBeginShare(); // its delayed step is still pending
    QWidget *graceVideo = room.videoFor("3103");
    // A settings window that closes just as the class ends: its deferred step is pending too.
    NotificationCenter::instance().post(NotificationName::SettingViewControllerDidClose);
    NotificationCenter::instance().post(NotificationName::LearningClassClosed);
    EXPECT_TRUE(room.column->isClassClosed());
    EXPECT_EQ(LearnVideoUtil::instance()->delegate.get(), nullptr);
    EXPECT_EQ(room.layer.im->imDelegate.get(), nullptr);
    room.layer.engine.calls.clear();
    NotificationCenter::instance().post(NotificationName::SettingViewControllerDidClose);
    room.layer.drain();
    room.advance(2.0);
    EXPECT_TRUE(room.layer.engine.calls.filter(QRegularExpression("LocalVideo|startPreview")).isEmpty());
    EXPECT_TRUE(me->coverView()->isHidden()); // the share's step did nothing
    room.column->videoZoomIn(room.tile("3103"));
    room.column->receivers()->onDisableAudio("90001");
    room.column->receivers()->tokenExpired();
    EXPECT_TRUE(room.zoomins.isEmpty());
    EXPECT_EQ(graceVideo->parentWidget(), room.tile("3103"));
    EXPECT_TRUE(room.layer.engine.calls.isEmpty());
}

} // namespace
