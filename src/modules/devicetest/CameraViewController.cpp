/*
 * Shows the camera step around a preview widget that LearnTestUtil hands out and the page merely
 * borrows. The device list goes to the chooser, which selects a camera and restarts the test
 * through the hook set here. The loading label shares the frame with the preview, and its stacking
 * order decides which of them is seen. The preview has to leave the frame before the page is
 * destroyed.
 */
#include "modules/devicetest/CameraViewController.h"

#include "general/utils/Color.h"
#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "general/views/Storyboard.h"
#include "modules/devicetest/DeviceChooser.h"
#include "modules/learn/util/LearnTestUtil.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

QColor CameraUX::cameraView::backgroundColor()
{
    return Color::initWithRgb(0x2f3244);
}

// The initializers rely on the member order in the class: the frame exists before the label inside
// it, and the combo box before the chooser that fills it.
CameraViewController::CameraViewController(QWidget *parent)
    : DeviceTestPage(parent)
    , m_cameraView(new QWidget(this))
    , m_loadingLabel(makeLabel(Localized(QStringLiteral("Device.Test.Camera.Loading")), 14, QStringLiteral("#ffffff"),
                               m_cameraView))
    , m_cameraCombox(makeComboBox(this))
    , m_chooser(new DeviceChooser(DeviceType::Camera, m_cameraCombox, this))
{
    setObjectName(QStringLiteral("CameraViewController"));
    m_cameraView->setObjectName(QStringLiteral("cameraView"));
    m_cameraView->setFixedSize(CameraUX::cameraView::width, CameraUX::cameraView::height);
    m_cameraView->setAttribute(Qt::WA_StyledBackground);
    // The selector matches the object name set above, which keeps this background and radius off
    // the label and the preview inside the frame.
    m_cameraView->setStyleSheet(QStringLiteral("#cameraView { background: %1; border-radius: %2px; }")
                                    .arg(CameraUX::cameraView::backgroundColor().name())
                                    .arg(CameraUX::cameraView::cornerRadius));
    m_loadingLabel->setGeometry(0, 0, CameraUX::cameraView::width, CameraUX::cameraView::height);
    QLabel *infoLabel =
        makeLabel(Localized(QStringLiteral("Device.Test.Camera.Info")), 14, QStringLiteral("#666666"), this);

    QVBoxLayout *column = contentLayout();
    column->addSpacing(6);
    column->addWidget(m_cameraView, 0, Qt::AlignHCenter);
    column->addWidget(infoLabel);
    column->addWidget(m_cameraCombox, 0, Qt::AlignHCenter);
    column->addStretch(1);
    configureButtons(Localized(QStringLiteral("Device.Test.Camera.Usable")),
                     Localized(QStringLiteral("Device.Test.Camera.Unusable")));

    // The picture restarts on the camera about to be selected.
    m_chooser->storesMatchedDevice = true;
    m_chooser->beforeDefaultSelection = [] {
        LearnTestUtil::stopCameraTest();
        LearnTestUtil::startCameraTest();
    };
    // Has to follow the two chooser settings: filling the list selects a device at once, which
    // runs the hook and reads storesMatchedDevice.
    setCameraList(LearnTestUtil::cameraDeviceList());
    QWidget *preview = LearnTestUtil::cameraView();
    preview->setParent(m_cameraView);
    preview->setGeometry(0, 0, CameraUX::cameraView::width, CameraUX::cameraView::height);
    // setParent hides a widget, so the preview must be shown again.
    preview->show();
    // Without a camera the loading text stays readable over the dark frame.
    if (m_chooser->deviceList().isEmpty())
        m_loadingLabel->raise();
}

// The base destructor deletes the frame with its children, so the preview is taken out first. A
// second call after an earlier willLeave finds another parent and does nothing.
CameraViewController::~CameraViewController()
{
    logDebug(QStringLiteral("CameraViewController deinit"));
    willLeave();
}

CameraViewController *CameraViewController::loadFromStoryboard()
{
    QWidget *widget = Storyboard::instantiateController(QStringLiteral("Device"), QStringLiteral("camera_controller"));
    auto *page = qobject_cast<CameraViewController *>(widget);
    if (!page)
        delete widget;
    return page;
}

void CameraViewController::setCameraList(const QList<LearnDevice> &list)
{
    m_chooser->setDeviceList(list);
}

void CameraViewController::cameraDevicesChanged()
{
    setCameraList(LearnTestUtil::cameraDeviceList());
    // Below the preview the label is covered by the picture; it comes back on top when the new
    // list is empty.
    m_loadingLabel->lower();
    if (m_chooser->deviceList().isEmpty())
        m_loadingLabel->raise();
}

void CameraViewController::willLeave()
{
    QWidget *preview = LearnTestUtil::cameraView();
    // If the preview has already moved to another parent, this page must not pull it away from
    // there.
    if (preview && preview->parentWidget() == m_cameraView) {
        preview->hide();
        preview->setParent(nullptr);
    }
}
