#include "modules/learn/classroom/LearnDeviceFollower.h"

#include "general/utils/Preferences.h"
#include "modules/learn/vendor/LearnVendorKit.h"

namespace {

int engineType(DeviceType type)
{
    switch (type) {
    case DeviceType::Microphone:
        return 0;
    case DeviceType::Speaker:
        return 1;
    case DeviceType::Camera:
        return 3;
    }
    return 0;
}

// The listed device of the saved one's name, the first of that name.
std::optional<LearnDevice> listedByName(const QList<LearnDevice> &list, const LearnDevice &saved)
{
    for (const LearnDevice &device : list) {
        if (device.deviceName == saved.deviceName)
            return device;
    }
    return std::nullopt;
}

} // namespace

LearnDeviceFollower::LearnDeviceFollower(Devices devices) : m_devices(std::move(devices)) {}

LearnDeviceFollower::Devices LearnDeviceFollower::facadeDevices(LearnVendorKit *gateway)
{
    LearnVendorKit *kit = gateway ? gateway : LearnVendorKit::instance();
    Devices devices;
    devices.list = [kit](DeviceType type) {
        QList<LearnDevice> list;
        for (const AgoraRtcDeviceInfo &info : kit->loadDeviceOf(engineType(type)))
            list.append(LearnDevice{info.deviceId, info.deviceName, type});
        return list;
    };
    devices.saved = [](DeviceType type) -> std::optional<LearnDevice> {
        switch (type) {
        case DeviceType::Microphone:
            return Preferences::testingMicrophoneDevice();
        case DeviceType::Speaker:
            return Preferences::testingPlayerDevice();
        case DeviceType::Camera:
            return Preferences::testingCameraDevice();
        }
        return std::nullopt;
    };
    devices.select = [kit](const LearnDevice &device) {
        kit->agoraKit->setDevice(engineType(device.deviceType), device.deviceId);
    };
    devices.stopCameraTest = [kit] { kit->agoraKit->stopCaptureDeviceTest(); };
    devices.startCameraTest = [kit] {
        kit->agoraKit->enableLocalVideo(true);
        kit->agoraKit->startCaptureDeviceTest(nullptr);
    };
    return devices;
}

void LearnDeviceFollower::devicesChanged(DeviceType type)
{
    const QList<LearnDevice> list = m_devices.list(type);
    const std::optional<LearnDevice> saved = m_devices.saved(type);
    if (!saved)
        return;
    const std::optional<LearnDevice> listed = listedByName(list, *saved);
    if (!listed)
        return;
    if (type == DeviceType::Camera) {
        m_devices.stopCameraTest();
        m_devices.startCameraTest();
    }
    // The id may have changed since the device was saved (plugged into another port): the listed
    // one is the one the engine knows now.
    m_devices.select(*listed);
}

void LearnDeviceFollower::applySavedChoices()
{
    for (DeviceType type : {DeviceType::Microphone, DeviceType::Speaker, DeviceType::Camera}) {
        const QList<LearnDevice> list = m_devices.list(type);
        const std::optional<LearnDevice> saved = m_devices.saved(type);
        std::optional<LearnDevice> chosen = saved ? listedByName(list, *saved) : std::nullopt;
        if (!chosen && !list.isEmpty())
            chosen = list.first();
        if (chosen)
            m_devices.select(*chosen);
    }
}
