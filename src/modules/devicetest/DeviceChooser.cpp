#include "modules/devicetest/DeviceChooser.h"

#include "general/utils/Preferences.h"
#include "modules/learn/util/LearnTestUtil.h"

#include <QComboBox>
#include <QSignalBlocker>

DeviceChooser::DeviceChooser(DeviceType kind, QComboBox *comboBox, QObject *parent)
    : QObject(parent), kind_(kind), comboBox_(comboBox)
{
    if (comboBox_)
        connect(comboBox_, &QComboBox::activated, this, &DeviceChooser::selectionDidChange);
}

std::optional<LearnDevice> DeviceChooser::rememberedDevice(DeviceType kind)
{
    switch (kind) {
    case DeviceType::Speaker:
        return Preferences::testingPlayerDevice();
    case DeviceType::Camera:
        return Preferences::testingCameraDevice();
    case DeviceType::Microphone:
        break;
    }
    return Preferences::testingMicrophoneDevice();
}

void DeviceChooser::rememberDevice(DeviceType kind, const LearnDevice &device)
{
    switch (kind) {
    case DeviceType::Speaker:
        Preferences::setTestingPlayerDevice(device);
        return;
    case DeviceType::Camera:
        Preferences::setTestingCameraDevice(device);
        return;
    case DeviceType::Microphone:
        break;
    }
    Preferences::setTestingMicrophoneDevice(device);
}

void DeviceChooser::setDeviceList(const QList<LearnDevice> &devices)
{
    deviceList_ = devices;
    if (comboBox_) {
        const QSignalBlocker block(comboBox_.data());
        comboBox_->clear();
        for (const LearnDevice &device : deviceList_)
            comboBox_->addItem(device.deviceName); // shown as plain text
    }
    selectDefaultDevice();
}

void DeviceChooser::selectDefaultDevice()
{
    if (deviceList_.isEmpty())
        return;
    int index = -1;
    if (const auto remembered = rememberedDevice(kind_)) {
        for (int i = 0; i < deviceList_.size(); ++i) {
            if (deviceList_[i].deviceName == remembered->deviceName) {
                index = i;
                break;
            }
        }
    }
    const bool matched = index >= 0;
    if (!matched)
        index = 0;
    if (beforeDefaultSelection)
        beforeDefaultSelection();
    const LearnDevice device = deviceList_[index];
    LearnTestUtil::setDeviceWithDevice(device);
    if (!matched || storesMatchedDevice)
        rememberDevice(kind_, device);
    if (comboBox_) {
        const QSignalBlocker block(comboBox_.data());
        comboBox_->setCurrentIndex(index);
    }
}

QString DeviceChooser::objectValueForItemAtIndex(int index) const
{
    if (index < 0 || index >= deviceList_.size())
        return {};
    return deviceList_[index].deviceName;
}

int DeviceChooser::indexOfItemWithStringValue(const QString &text) const
{
    for (int i = 0; i < deviceList_.size(); ++i) {
        if (deviceList_[i].deviceName == text)
            return i;
    }
    return 0;
}

void DeviceChooser::selectionDidChange(int index)
{
    if (index < 0 || index >= deviceList_.size())
        return;
    const LearnDevice device = deviceList_[index];
    LearnTestUtil::setDeviceWithDevice(device);
    rememberDevice(kind_, device);
}
