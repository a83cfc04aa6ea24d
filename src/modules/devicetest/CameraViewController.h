#pragma once
// The wizard's camera step: the camera list, the picture in the shared preview view, and the
// verdict. The page restarts the camera test each time it fills a list that holds a camera.

#include "general/utils/LearnDevice.h"
#include "modules/devicetest/DeviceTestPage.h"
#include "modules/learn/vendor/LearnTestDelegate.h"

class DeviceChooser;

namespace CameraUX::cameraView {
QColor backgroundColor(); // 0x2f3244
inline constexpr qreal cornerRadius = 8.0;
inline constexpr int width = 280;
inline constexpr int height = 210;
} // namespace CameraUX::cameraView

class CameraViewController : public DeviceTestPage, public LearnTestDelegate
{
    Q_OBJECT
public:
    explicit CameraViewController(QWidget *parent = nullptr);
    ~CameraViewController() override;

    static CameraViewController *loadFromStoryboard();

    SegmentItemType type() const override { return SegmentItemType::camera; }

    QWidget *cameraView() const { return m_cameraView; }
    QLabel *loadingLabel() const { return m_loadingLabel; }
    QComboBox *cameraCombox() const { return m_cameraCombox; }
    DeviceChooser *chooser() const { return m_chooser; }

    void cameraDevicesChanged() override;
    // Gives the shared preview back (it must outlive the page).
    void willLeave() override;

private:
    void setCameraList(const QList<LearnDevice> &list);

    QWidget *m_cameraView;
    QLabel *m_loadingLabel;
    QComboBox *m_cameraCombox;
    DeviceChooser *m_chooser;
};
