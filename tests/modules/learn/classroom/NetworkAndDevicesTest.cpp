// The classroom across network trouble (the no-network bar and the signalling reconnect) and
// across device-list changes (the saved device selected again).

#include "ClassroomTestSupport.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/Preferences.h"
#include "general/views/CanvasView.h"
#include "general/views/ViewController.h"
#include "modules/learn/classroom/LearnDeviceFollower.h"
#include "modules/learn/classroom/PVLearnController.h"
#include "modules/learn/videochat/PVVideoChatController.h"

#include <gtest/gtest.h>

using classroomtest::Kits;

namespace {

// The payload is the monitor itself, typed as a plain QObject pointer, and carries no reachability
// value: whoever handles it has to ask the monitor, so a row sets the source before it posts.
void post(Reachability *sender)
{
    NotificationCenter::instance().post(NotificationName::ReachabilityChanged,
                                        QVariant::fromValue(static_cast<QObject *>(sender)));
}

// Uses isVisibleTo because the network tests never show the classroom's window: isVisible would be
// false for a bar that is up. The bar must also be a direct child of the view.
bool barShown(QWidget *view)
{
    CanvasView *bar = ViewController::noNetworkView(view);
    return bar && bar->parentWidget() == view && bar->isVisibleTo(view);
}

// The rows run in order on one controller, so each starts with the bar as the row before left it.
// The third row expects the bar still up from the second; the fourth takes it down and logs in
// once.
TEST(ClassroomNetwork, TheBarAndTheReconnectFollowTheSharedMonitor)
{
    Kits kits;
    PVLearnController learn(kits.services());
    learn.setLesson(ScheduleLesson(classroomtest::lessonJson()));
    learn.loadViewIfNeeded();
    // A second monitor with a source of its own. Its notification must neither hide the bar nor
    // start a login, even though the classroom's own source already reads reachable in that row.
    Reachability other(std::make_unique<classroomtest::SwitchSource>());
    // Reading the calls also empties the record, so logins made while the view loaded are not
    // counted in the first row.
    kits.signallingCalls();

    enum Login { Unchanged, LoggedIn, Failed };
    struct Step
    {
        const char *what;
        Reachability *sender;
        bool reachable;
        Login state;
        bool barAfter;
        int logins; // new login2 calls
    };
    const Step steps[] = {
        {"unreachable", &kits.reachability, false, Failed, true, 0},
        {"unreachable again", &kits.reachability, false, Failed, true, 0},
        {"another monitor, reachable", &other, true, Failed, true, 0},
        {"reachable, login failed", &kits.reachability, true, Failed, false, 1},
        {"reachable while logged in", &kits.reachability, true, LoggedIn, false, 0},
        {"no monitor", nullptr, false, Failed, false, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // Set before the notification goes out, because the login state at that moment decides
        // whether a reachable network leads to a login.
        if (step.state == Failed)
            kits.gateway->loginState = LoginStatus::LoginFailed;
        if (step.state == LoggedIn)
            kits.gateway->loginState = LoginStatus::LoginSuccess;
        kits.source->value = step.reachable ? ReachabilityFlag::reachable : 0;
        // The last branch posts with no payload at all, which must leave the bar hidden although
        // the source reads unreachable.
        if (step.sender == &other)
            post(&other);
        else if (step.sender)
            post(step.sender);
        else
            NotificationCenter::instance().post(NotificationName::ReachabilityChanged);
        EXPECT_EQ(barShown(&learn), step.barAfter);
        EXPECT_EQ(kits.signallingCalls().filter("login2").size(), step.logins);
    }
    // One bar at most, however often it was shown.
    EXPECT_LE(learn.findChildren<CanvasView *>().size(), 1);
}

// The error is compared as a whole: "4000" begins with "400" and still asks for no login.
TEST(ClassroomNetwork, A400SendErrorAsksForAReconnectAndLeavesTheBarAlone)
{
    Kits kits;
    PVLearnController learn(kits.services());
    learn.setLesson(ScheduleLesson(classroomtest::lessonJson()));
    learn.loadViewIfNeeded();
    kits.signallingCalls();
    const struct
    {
        const char *error;
        int logins;
    } cases[] = {{"400", 1}, {"401", 0}, {"4000", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        // Set again for each row, so that a login asked for by the row before cannot decide this
        // one.
        kits.gateway->loginState = LoginStatus::UnLogin;
        learn.videoController()->messageSendFailed(c.error);
        EXPECT_EQ(kits.signallingCalls().filter("login2").size(), c.logins);
        EXPECT_FALSE(barShown(&learn));
    }
}

// Devices: a recording of the selections made on a scripted list.
struct Devices
{
    // Keyed by the device type as an int. A type without an entry reads as an empty list, and in
    // the saved devices as none saved.
    QHash<int, QList<LearnDevice>> lists;
    QHash<int, std::optional<LearnDevice>> saved;
    QStringList calls;

    // The callbacks hold a pointer to this object, so it must stay in place and outlive the
    // follower it returns.
    LearnDeviceFollower follower()
    {
        LearnDeviceFollower::Devices d;
        d.list = [this](DeviceType t) { return lists.value(int(t)); };
        d.saved = [this](DeviceType t) { return saved.value(int(t)); };
        d.select = [this](const LearnDevice &device) {
            calls.append(QString("select(%1,%2)").arg(deviceTypeRawValue(device.deviceType), device.deviceId));
        };
        // Camera test calls go into the same list as the selections, so a comparison checks their
        // order too.
        d.stopCameraTest = [this] { calls.append("stopCameraTest"); };
        d.startCameraTest = [this] { calls.append("startCameraTest"); };
        return LearnDeviceFollower(d);
    }
};

LearnDevice device(DeviceType type, const QString &id, const QString &name)
{
    return LearnDevice{id, name, type};
}

// The match is by name and the id comes from the current list: saved s1 "Headset" with s9
// "Headset" listed selects s9. Of two devices with one name the first listed wins, here m7.
// Without a match nothing is called, not even the camera test's restart.
TEST(ClassroomDevices, TheSavedDeviceIsSelectedAgainByTheIdNowListed)
{
    using T = DeviceType;
    const struct
    {
        const char *what;
        T type;
        QList<LearnDevice> list;
        std::optional<LearnDevice> saved;
        QStringList calls;
    } cases[] = {
        {"none saved", T::Microphone, {device(T::Microphone, "m1", "USB Mic")}, std::nullopt, {}},
        {"name gone",
         T::Microphone,
         {device(T::Microphone, "m2", "Built-in")},
         device(T::Microphone, "m1", "USB Mic"),
         {}},
        {"back again",
         T::Speaker,
         {device(T::Speaker, "s1", "Headset")},
         device(T::Speaker, "s1", "Headset"),
         {"select(Speaker,s1)"}},
        {"new id",
         T::Speaker,
         {device(T::Speaker, "s9", "Headset")},
         device(T::Speaker, "s1", "Headset"),
         {"select(Speaker,s9)"}},
        {"two of one name",
         T::Microphone,
         {device(T::Microphone, "m7", "USB Mic"), device(T::Microphone, "m8", "USB Mic")},
         device(T::Microphone, "m1", "USB Mic"),
         {"select(Microphone,m7)"}},
        {"camera present",
         T::Camera,
         {device(T::Camera, "c2", "HD Cam")},
         device(T::Camera, "c1", "HD Cam"),
         {"stopCameraTest", "startCameraTest", "select(Camera,c2)"}},
        {"camera absent", T::Camera, {device(T::Camera, "c2", "Other")}, device(T::Camera, "c1", "HD Cam"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Devices devices;
        devices.lists[int(c.type)] = c.list;
        devices.saved[int(c.type)] = c.saved;
        // The other kinds have a saved device listed too: a change of one kind leaves them alone.
        for (T other : {T::Microphone, T::Speaker, T::Camera}) {
            // Following one of these by mistake would record a call such as "select(Camera,x)" and
            // fail the comparison.
            if (other != c.type) {
                devices.lists[int(other)] = {device(other, "x", "X")};
                devices.saved[int(other)] = device(other, "x", "X");
            }
        }
        LearnDeviceFollower follower = devices.follower();
        follower.devicesChanged(c.type);
        EXPECT_EQ(devices.calls, c.calls);
    }
}

TEST(ClassroomDevices, TheClassroomFollowsTheEnginesListsUntilItsViewDisappears)
{
    Kits kits;
    // The list and the saved microphone must be in place before the view loads, because loading
    // already selects: saved m1 "USB Mic" is found under the id m9.
    kits.engine.devices[0] = {AgoraRtcDeviceInfo{0, 0, "m9", "USB Mic"}};
    Preferences::setTestingMicrophoneDevice(LearnDevice{"m1", "USB Mic", DeviceType::Microphone});
    PVLearnController learn(kits.services());
    learn.setLesson(ScheduleLesson(classroomtest::lessonJson()));
    learn.loadViewIfNeeded();
    EXPECT_TRUE(kits.engineCalls().contains("setDevice(0,m9)"));

    kits.gateway->rtcEngineDeviceStateChanged(&kits.engine, QString("m9"), 0, 1);
    // The check after loading emptied the record, so this call can only come from the device
    // change.
    EXPECT_TRUE(kits.engineCalls().contains("setDevice(0,m9)"));
    // Shown first because hiding a widget that was never shown sends no hide event, and the view
    // would not count as disappearing.
    learn.show();
    learn.hide();
    kits.gateway->rtcEngineDeviceStateChanged(&kits.engine, QString("m9"), 0, 1);
    // Nothing emptied the record since the last check, so showing and hiding must not select the
    // device either.
    EXPECT_FALSE(kits.engineCalls().contains("setDevice(0,m9)"));
}

} // namespace
