#pragma once
// The wizard's microphone step: the input device list, a live level meter, and the verdict. The
// page runs the recording test from its loading until it goes.

#include "modules/devicetest/DeviceTestPage.h"
#include "modules/learn/vendor/LearnTestDelegate.h"

class DeviceChooser;
class VolumeView;

class MicroPhoneViewController : public DeviceTestPage, public LearnTestDelegate
{
    Q_OBJECT
public:
    explicit MicroPhoneViewController(QWidget *parent = nullptr);
    ~MicroPhoneViewController() override;

    static MicroPhoneViewController *loadFromStoryboard();

    SegmentItemType type() const override { return SegmentItemType::microPhone; }

    VolumeView *volumView() const { return m_volumView; }
    QComboBox *microPhoneCombox() const { return m_microPhoneCombox; }
    DeviceChooser *chooser() const { return m_chooser; }

    void onMicrophoneVolume(int64_t volume) override;
    void microphoneDevicesChanged() override;
    void willLeave() override;

private:
    VolumeView *m_volumView;
    QComboBox *m_microPhoneCombox;
    DeviceChooser *m_chooser;
    bool m_testing = false;
};
