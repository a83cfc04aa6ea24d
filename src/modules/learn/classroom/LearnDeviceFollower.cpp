/*
 * Reacts to a changed device list by looking for the saved device's name in it and selecting the
 * entry found. All access to devices and preferences goes through the functions in Devices, so the
 * matching itself depends on no engine; facadeDevices() supplies the ones that do.
 */
#include "modules/learn/classroom/LearnDeviceFollower.h"

#include "general/utils/Preferences.h"
#include "modules/learn/util/LearnTestUtil.h"

// The functions are called without a check, so each must be set: calling an empty std::function
// throws.
LearnDeviceFollower::LearnDeviceFollower(Devices devices) : m_devices(std::move(devices)) {}

LearnDeviceFollower::Devices LearnDeviceFollower::facadeDevices()
{
    Devices devices;
    // List and saved device are read at each call, so a change is judged by their current values.
    devices.list = [](DeviceType type) {
        switch (type) {
        case DeviceType::Microphone:
            return LearnTestUtil::microphoneDeviceList();
        case DeviceType::Speaker:
            return LearnTestUtil::speakerDeviceList();
        case DeviceType::Camera:
            return LearnTestUtil::cameraDeviceList();
        }
        // Reached only by a value outside the three cases; the empty list then matches nothing.
        return QList<LearnDevice>();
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
    devices.select = [](const LearnDevice &device) { LearnTestUtil::setDeviceWithDevice(device); };
    devices.stopCameraTest = [] { LearnTestUtil::stopCameraTest(); };
    devices.startCameraTest = [] { LearnTestUtil::startCameraTest(); };
    return devices;
}

void LearnDeviceFollower::devicesChanged(DeviceType type)
{
    const QList<LearnDevice> list = m_devices.list(type);
    const std::optional<LearnDevice> saved = m_devices.saved(type);
    // With nothing saved for this type there is no device to follow.
    if (!saved)
        return;
    // The first listed device of the saved one's name.
    std::optional<LearnDevice> listed;
    for (const LearnDevice &device : list) {
        // Names need not be unique. If the saved name is listed twice, with ids 7 and 9, the entry
        // with 7 is taken, whatever id was saved.
        if (device.deviceName == saved->deviceName) {
            listed = device;
            break;
        }
    }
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
