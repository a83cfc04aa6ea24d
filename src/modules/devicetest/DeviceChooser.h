#pragma once
// The device list of a test page: fills the page's combo box with the devices' names, selects the
// remembered device by name (else the first) and applies the teacher's choice. A row selected in
// code is not a choice: only the combo box's `activated` applies and stores a device.

#include "general/utils/LearnDevice.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;

class DeviceChooser : public QObject
{
    Q_OBJECT
public:
    DeviceChooser(DeviceType kind, QComboBox *comboBox, QObject *parent = nullptr);

    // The remembered device of a kind, and storing one.
    static std::optional<LearnDevice> rememberedDevice(DeviceType kind);
    static void rememberDevice(DeviceType kind, const LearnDevice &device);

    DeviceType kind() const { return m_kind; }
    const QList<LearnDevice> &deviceList() const { return m_deviceList; }
    // Reloads the combo box, then selectDefaultDevice.
    void setDeviceList(const QList<LearnDevice> &devices);

    // Runs before a device is selected by selectDefaultDevice (the camera restarts its test).
    std::function<void()> beforeDefaultSelection;
    // Whether selectDefaultDevice also stores a device matched by name (the camera page does).
    bool storesMatchedDevice = false;

    // The remembered device's listed namesake at its row (the listed record, whose id is current),
    // else the first device, which is stored as the remembered one. An empty list does nothing.
    void selectDefaultDevice();

    // The combo box's rows: the count, the name at a row ("" outside), the row of a name (0 when
    // none has it).
    int numberOfItems() const { return int(m_deviceList.size()); }
    QString objectValueForItemAtIndex(int index) const;
    int indexOfItemWithStringValue(const QString &text) const;

    // The teacher's choice of row `index`: applied and stored; nothing outside the list.
    void selectionDidChange(int index);

private:
    DeviceType m_kind;
    QPointer<QComboBox> m_comboBox;
    QList<LearnDevice> m_deviceList;
};
