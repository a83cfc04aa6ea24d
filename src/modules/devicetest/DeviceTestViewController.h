#pragma once
// The settings' compact device test: the camera picture, the microphone level, a play toggle for
// the test sound and a button that opens the full wizard. Its tests run from its loading until
// it disappears, except while the wizard it opened runs its own.

#include "modules/learn/vendor/LearnTestDelegate.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class VolumeView;

namespace DeviceTestUX {
namespace cameraView {
inline constexpr int width = 240;
inline constexpr int height = 180;
} // namespace cameraView
namespace player {
inline constexpr qreal cornerRadius = 15.0;
inline constexpr qreal borderWidth = 1.0;
QColor borderColor(); // 0xd8d8d8
} // namespace player
namespace start {
inline constexpr qreal cornerRadius = 8.0;
inline constexpr qreal borderWidth = 1.0;
QColor borderColor(); // 0xd8d8d8
} // namespace start
} // namespace DeviceTestUX

class DeviceTestViewController : public QWidget, public LearnTestDelegate
{
    Q_OBJECT
public:
    explicit DeviceTestViewController(QWidget *parent = nullptr);
    ~DeviceTestViewController() override;

    // A new page from the scene "device_test_controller" of "Setting".
    static DeviceTestViewController *loadFromStoryboard();

    QLabel *loadingLabel() const { return m_loadingLabel; }
    VolumeView *microVolumeView() const { return m_microVolumeView; }
    QWidget *cameraView() const { return m_cameraView; }
    QPushButton *testingButton() const { return m_testingButton; }
    QPushButton *playButton() const { return m_playButton; }
    QString playButtonImageName() const { return m_playImageName; }

    void playerHandle();
    void testingHandle();
    // The settings window calls it when the page leaves the screen: every device test stops.
    Q_INVOKABLE void viewDidDisappear();
    // The wizard has finished: select the stored devices and take the tests and the preview back.
    void deviceConfigurated();

    void onMicrophoneVolume(int64_t volume) override;
    void microphoneDevicesChanged() override;
    void speakerDevicesChanged() override;
    void cameraDevicesChanged() override;

private:
    void startDeviceTest();
    void placePreview();
    void givePreviewBack();
    void showLoadingTextWithoutCamera();
    void setPlaying(bool playing);

    QLabel *m_loadingLabel;
    VolumeView *m_microVolumeView;
    QWidget *m_cameraView;
    QPushButton *m_testingButton;
    QPushButton *m_playButton;
    QString m_playImageName;
};
