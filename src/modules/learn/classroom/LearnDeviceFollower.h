#pragma once
// Follows changes of the device lists during a lesson: when the teacher's saved microphone,
// speaker or camera is listed again (by name), the first listed device of that name is selected,
// with the id the list gives it now; the camera's test is restarted first. A saved device that is
// not listed changes nothing.

#include "general/utils/LearnDevice.h"

#include <QList>

#include <functional>
#include <optional>

class LearnDeviceFollower
{
public:
    // The device operations it needs; the device-test facade's by default.
    struct Devices
    {
        std::function<QList<LearnDevice>(DeviceType)> list;
        std::function<std::optional<LearnDevice>(DeviceType)> saved;
        std::function<void(const LearnDevice &)> select;
        std::function<void()> stopCameraTest;
        std::function<void()> startCameraTest;
    };

    explicit LearnDeviceFollower(Devices devices);

    // The device-test facade's lists and operations and the preferences.
    static Devices facadeDevices();

    void devicesChanged(DeviceType type);

private:
    Devices m_devices;
};
