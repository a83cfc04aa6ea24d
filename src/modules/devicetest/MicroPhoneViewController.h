#pragma once
// The wizard's microphone step: the input device list, a live level meter, and the verdict. The
// page runs the recording test from its loading until it goes.

#include "modules/devicetest/DeviceTestPage.h"
#include "modules/learn/vendor/LearnTestDelegate.h"

class DeviceChooser;
class VolumeView;

class MicroPhoneViewController : public DeviceTestPage, public LearnTestDelegate {
    Q_OBJECT
public:
    explicit MicroPhoneViewController(QWidget *parent = nullptr);
    ~MicroPhoneViewController() override;

    static MicroPhoneViewController *loadFromStoryboard();

    SegmentItemType type() const override { return SegmentItemType::microPhone; }

    VolumeView *volumView() const { return volumView_; }
    QComboBox *microPhoneCombox() const { return microPhoneCombox_; }
    DeviceChooser *chooser() const { return chooser_; }

    void onMicrophoneVolume(int64_t volume) override;
    void microphoneDevicesChanged() override;
    void willLeave() override;

private:
    VolumeView *volumView_;
    QComboBox *microPhoneCombox_;
    DeviceChooser *chooser_;
    bool testing_ = false;
};
