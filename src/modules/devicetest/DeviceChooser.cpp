/*
 * Keeps a device list and a combo box in step and passes the selected device on to LearnTestUtil.
 * A new list leads to an automatic selection, while a pick in the combo box arrives through
 * selectionDidChange. Both paths use the row as index into the same list, so rows and devices must
 * keep the same order.
 */
#include "modules/devicetest/DeviceChooser.h"

#include "general/utils/Preferences.h"
#include "modules/learn/util/LearnTestUtil.h"

#include <QComboBox>
#include <QSignalBlocker>

DeviceChooser::DeviceChooser(DeviceType kind, QComboBox *comboBox, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_comboBox(comboBox)
{
    // The combo box may be null; the list and the selection then work without rows. Later uses
    // test the QPointer again, as it becomes null once the box is destroyed.
    if (m_comboBox)
        connect(m_comboBox, &QComboBox::activated, this, &DeviceChooser::selectionDidChange);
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
    m_deviceList = devices;
    if (m_comboBox) {
        // Clearing and refilling change the current row; the blocker keeps those passing states
        // from the box's listeners.
        const QSignalBlocker block(m_comboBox.data());
        m_comboBox->clear();
        for (const LearnDevice &device : m_deviceList)
            m_comboBox->addItem(device.deviceName); // shown as plain text
    }
    selectDefaultDevice();
}

void DeviceChooser::selectDefaultDevice()
{
    if (m_deviceList.isEmpty())
        return;
    int index = -1;
    if (const auto remembered = rememberedDevice(m_kind)) {
        for (int i = 0; i < m_deviceList.size(); ++i) {
            // Among devices of the same name the first wins: with "B" remembered and A, B, B
            // listed, index becomes 1.
            if (m_deviceList[i].deviceName == remembered->deviceName) {
                index = i;
                break;
            }
        }
    }
    const bool matched = index >= 0;
    if (!matched)
        index = 0;
    // Reached only with a device to select, so an empty list never runs the hook.
    if (beforeDefaultSelection)
        beforeDefaultSelection();
    const LearnDevice device = m_deviceList[index];
    LearnTestUtil::setDeviceWithDevice(device);
    // With "C" remembered and only A and B listed, A is applied and stored, so C is not selected
    // again when it returns. A match leaves the stored record alone unless storesMatchedDevice is
    // set.
    if (!matched || storesMatchedDevice)
        rememberDevice(m_kind, device);
    if (m_comboBox) {
        const QSignalBlocker block(m_comboBox.data());
        m_comboBox->setCurrentIndex(index);
    }
}

QString DeviceChooser::objectValueForItemAtIndex(int index) const
{
    if (index < 0 || index >= m_deviceList.size())
        return {};
    return m_deviceList[index].deviceName;
}

// A result of 0 can mean the first row, an unknown name or an empty list; a caller that must tell
// them apart has to compare the name.
int DeviceChooser::indexOfItemWithStringValue(const QString &text) const
{
    for (int i = 0; i < m_deviceList.size(); ++i) {
        if (m_deviceList[i].deviceName == text)
            return i;
    }
    return 0;
}

void DeviceChooser::selectionDidChange(int index)
{
    if (index < 0 || index >= m_deviceList.size())
        return;
    const LearnDevice device = m_deviceList[index];
    LearnTestUtil::setDeviceWithDevice(device);
    rememberDevice(m_kind, device);
}
