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

QColor CameraUX::cameraView::backgroundColor() { return Color::initWithRgb(0x2f3244); }

CameraViewController::CameraViewController(QWidget *parent)
    : DeviceTestPage(parent), cameraView_(new QWidget(this)),
      loadingLabel_(makeLabel(Localized(QStringLiteral("Device.Test.Camera.Loading")), 14, QStringLiteral("#ffffff"),
                              cameraView_)),
      cameraCombox_(makeComboBox(this)), chooser_(new DeviceChooser(DeviceType::Camera, cameraCombox_, this))
{
    setObjectName(QStringLiteral("CameraViewController"));
    cameraView_->setObjectName(QStringLiteral("cameraView"));
    cameraView_->setFixedSize(CameraUX::cameraView::width, CameraUX::cameraView::height);
    cameraView_->setAttribute(Qt::WA_StyledBackground);
    cameraView_->setStyleSheet(QStringLiteral("#cameraView { background: %1; border-radius: %2px; }")
                                   .arg(CameraUX::cameraView::backgroundColor().name())
                                   .arg(CameraUX::cameraView::cornerRadius));
    loadingLabel_->setGeometry(0, 0, CameraUX::cameraView::width, CameraUX::cameraView::height);
    QLabel *infoLabel = makeLabel(Localized(QStringLiteral("Device.Test.Camera.Info")), 14, QStringLiteral("#666666"), this);

    QVBoxLayout *column = contentLayout();
    column->addSpacing(6);
    column->addWidget(cameraView_, 0, Qt::AlignHCenter);
    column->addWidget(infoLabel);
    column->addWidget(cameraCombox_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    configureButtons(Localized(QStringLiteral("Device.Test.Camera.Usable")),
                     Localized(QStringLiteral("Device.Test.Camera.Unusable")));

    // The picture restarts on the camera about to be selected.
    chooser_->storesMatchedDevice = true;
    chooser_->beforeDefaultSelection = [] {
        LearnTestUtil::stopCameraTest();
        LearnTestUtil::startCameraTest();
    };
    setCameraList(LearnTestUtil::cameraDeviceList());
    QWidget *preview = LearnTestUtil::cameraView();
    preview->setParent(cameraView_);
    preview->setGeometry(0, 0, CameraUX::cameraView::width, CameraUX::cameraView::height);
    preview->show();
    // Without a camera the loading text stays readable over the dark frame.
    if (chooser_->deviceList().isEmpty())
        loadingLabel_->raise();
}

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

void CameraViewController::setCameraList(const QList<LearnDevice> &list) { chooser_->setDeviceList(list); }

void CameraViewController::cameraDevicesChanged()
{
    setCameraList(LearnTestUtil::cameraDeviceList());
    loadingLabel_->lower();
    if (chooser_->deviceList().isEmpty())
        loadingLabel_->raise();
}

void CameraViewController::willLeave()
{
    QWidget *preview = LearnTestUtil::cameraView();
    if (preview && preview->parentWidget() == cameraView_) {
        preview->hide();
        preview->setParent(nullptr);
    }
}
