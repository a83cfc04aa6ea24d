/*
 * Runs a small camera, microphone and speaker test inside the settings, on top of the shared tests
 * behind LearnTestUtil. The constructor builds the controls and starts the tests with this page as
 * delegate, so volume and device-list callbacks arrive here. The preview widget is borrowed:
 * placePreview moves it into m_cameraView, and givePreviewBack takes it out before the page's
 * children are destroyed. A DeviceConfigurationFinished notification leads to deviceConfigurated,
 * which claims the tests and the preview again.
 */
#include "modules/devicetest/DeviceTestViewController.h"

#include "general/utils/Color.h"
#include "general/utils/Localized.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewStyle.h"
#include "modules/devicetest/DeviceChooser.h"
#include "modules/devicetest/DeviceConfigurationViewController.h"
#include "modules/devicetest/DeviceWindowController.h"
#include "modules/devicetest/VolumeView.h"
#include "modules/learn/util/LearnTestUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QColor DeviceTestUX::player::borderColor()
{
    return Color::initWithRgb(0xd8d8d8);
}
QColor DeviceTestUX::start::borderColor()
{
    return Color::initWithRgb(0xd8d8d8);
}

namespace {

// The listed device named like the remembered one, else the first; nothing for an empty list.
void reselect(const QList<LearnDevice> &list, DeviceType kind)
{
    if (const auto remembered = DeviceChooser::rememberedDevice(kind)) {
        // The match goes by name within the current list, so a remembered device that is no longer
        // listed is not selected. With a headset remembered and only a monitor and a dock listed,
        // the monitor is taken as the first entry.
        if (const auto listed = LearnTestUtil::listedDeviceNamed(list, remembered->deviceName)) {
            LearnTestUtil::setDeviceWithDevice(*listed);
            return;
        }
    }
    // first() must not be called on an empty list; in that case the current selection is left as
    // it is.
    if (!list.isEmpty())
        LearnTestUtil::setDeviceWithDevice(list.first());
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ViewStyle::pingFang(14));
    label->setStyleSheet(QStringLiteral("color: #333333;"));
    return label;
}

} // namespace

DeviceTestViewController::DeviceTestViewController(QWidget *parent)
    : QWidget(parent)
    , m_loadingLabel(nullptr)
    , m_microVolumeView(new VolumeView(this))
    , m_cameraView(new QWidget(this))
    , m_testingButton(new QPushButton(this))
    , m_playButton(new QPushButton(this))
{
    setObjectName(QStringLiteral("DeviceTestViewController"));
    m_cameraView->setObjectName(QStringLiteral("cameraView"));
    m_cameraView->setFixedSize(DeviceTestUX::cameraView::width, DeviceTestUX::cameraView::height);
    m_cameraView->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the black background to the frame itself. A bare rule would also
    // apply to child widgets, including the preview once it is placed here.
    m_cameraView->setStyleSheet(QStringLiteral("#cameraView { background: black; }"));
    // Created in the body because its parent, m_cameraView, is initialized after m_loadingLabel.
    m_loadingLabel = new QLabel(Localized(QStringLiteral("Device.Test.Camera.Loading")), m_cameraView);
    m_loadingLabel->setTextFormat(Qt::PlainText);
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    m_loadingLabel->setFont(ViewStyle::pingFang(13));
    m_loadingLabel->setStyleSheet(QStringLiteral("color: #cccccc; background: transparent;"));
    m_loadingLabel->setGeometry(0, 0, DeviceTestUX::cameraView::width, DeviceTestUX::cameraView::height);

    m_microVolumeView->setObjectName(QStringLiteral("microVolumeView"));
    m_microVolumeView->setFixedSize(DeviceTestUX::cameraView::width, 20);

    m_playButton->setObjectName(QStringLiteral("playButton"));
    // Being checkable, the button flips its state before clicked is emitted, which playerHandle
    // depends on.
    m_playButton->setCheckable(true);
    m_playButton->setFixedSize(30, 30);
    m_playButton->setIconSize(QSize(14, 14));
    m_playButton->setCursor(Qt::PointingHandCursor);
    // A radius of 15 is half of the 30 pixel side, which makes the button a circle. QColor::name()
    // gives the colour as #d8d8d8, a form style sheets accept.
    m_playButton->setStyleSheet(
        QStringLiteral("QPushButton { border: %1px solid %2; border-radius: %3px; background: white; }"
                       "QPushButton:hover { background: #f7f7f7; }")
            .arg(DeviceTestUX::player::borderWidth)
            .arg(DeviceTestUX::player::borderColor().name())
            .arg(DeviceTestUX::player::cornerRadius));
    setPlaying(false);
    connect(m_playButton, &QPushButton::clicked, this, [this] { playerHandle(); });

    m_testingButton->setObjectName(QStringLiteral("testingButton"));
    m_testingButton->setText(Localized(QStringLiteral("Setting.DeviceTest.Start")));
    m_testingButton->setFont(ViewStyle::pingFang(14));
    m_testingButton->setFixedHeight(36);
    m_testingButton->setMinimumWidth(160);
    m_testingButton->setCursor(Qt::PointingHandCursor);
    m_testingButton->setStyleSheet(
        QStringLiteral("QPushButton { border: %1px solid %2; border-radius: %3px; background: white; color: #333333;"
                       " padding: 0 16px; }"
                       "QPushButton:hover { border-color: #f06450; color: #f06450; }")
            .arg(DeviceTestUX::start::borderWidth)
            .arg(DeviceTestUX::start::borderColor().name())
            .arg(DeviceTestUX::start::cornerRadius));
    connect(m_testingButton, &QPushButton::clicked, this, [this] { testingHandle(); });

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(40, 36, 40, 30);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(22);
    grid->addWidget(caption(Localized(QStringLiteral("Setting.DeviceTest.Camera")), this), 0, 0,
                    Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(m_cameraView, 0, 1, Qt::AlignLeft);
    grid->addWidget(caption(Localized(QStringLiteral("Setting.DeviceTest.MicroPhone")), this), 1, 0, Qt::AlignRight);
    grid->addWidget(m_microVolumeView, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(caption(Localized(QStringLiteral("Setting.DeviceTest.Player")), this), 2, 0, Qt::AlignRight);
    grid->addWidget(m_playButton, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(m_testingButton, 3, 1, Qt::AlignLeft);
    // Captions sit in column 0 and controls in column 1. The stretch on column 1 and on the empty
    // row 4 takes the spare space, so the rows stay together at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    // viewDidLoad
    NotificationCenter::instance().addObserver(NotificationName::DeviceConfigurationFinished, this,
                                               [this](const Notification &) { deviceConfigurated(); });
    // Comes last because placePreview uses m_cameraView and m_loadingLabel, and the delegate
    // callbacks use the volume view.
    startDeviceTest();
}

DeviceTestViewController::~DeviceTestViewController()
{
    logDebug(QStringLiteral("DeviceTestViewController deinit"));
    // The observer's lambda captures this, so it must be gone before the page is.
    NotificationCenter::instance().removeObserver(this);
    // QWidget's destructor deletes all children; the shared preview would be deleted with them if
    // it stayed in m_cameraView.
    givePreviewBack();
}

DeviceTestViewController *DeviceTestViewController::loadFromStoryboard()
{
    QWidget *widget =
        Storyboard::instantiateController(QStringLiteral("Setting"), QStringLiteral("device_test_controller"));
    // The cast gives null both for a missing widget and for one of another class. The delete below
    // fits both cases, since deleting null does nothing.
    auto *page = qobject_cast<DeviceTestViewController *>(widget);
    if (!page)
        delete widget;
    return page;
}

void DeviceTestViewController::startDeviceTest()
{
    LearnTestUtil::startTestWithDelegate(this);
    LearnTestUtil::setDefaultConfiguration();
    placePreview();
}

void DeviceTestViewController::placePreview()
{
    QWidget *preview = LearnTestUtil::cameraView();
    // The geometry set next is relative to the parent, so the move into the frame comes first.
    preview->setParent(m_cameraView);
    preview->setGeometry(0, 0, DeviceTestUX::cameraView::width, DeviceTestUX::cameraView::height);
    // setParent hides a widget, even one that was visible before, so it has to be shown again.
    preview->show();
    showLoadingTextWithoutCamera();
}

void DeviceTestViewController::showLoadingTextWithoutCamera()
{
    // With no camera listed nothing draws over the black frame: the text stays readable.
    LearnVendorKit *gateway = LearnTestUtil::gateway();
    // The label and the preview are siblings that cover the same area, so stacking order decides
    // which one is seen. A missing gateway is treated like a listed camera and puts the label at
    // the back.
    if (gateway && gateway->captureDevices.isEmpty())
        m_loadingLabel->raise();
    else
        m_loadingLabel->lower();
}

void DeviceTestViewController::givePreviewBack()
{
    QWidget *preview = LearnTestUtil::cameraView();
    // Another page may have moved the preview into its own frame in the meantime; it is then left
    // there.
    if (preview && preview->parentWidget() == m_cameraView) {
        // Without a parent the preview becomes a top-level window, so it is hidden before it is
        // detached.
        preview->hide();
        preview->setParent(nullptr);
    }
}

// Keeps icon, image name and checked state in step. setChecked does not emit clicked, so calling
// this from code never runs playerHandle.
void DeviceTestViewController::setPlaying(bool playing)
{
    m_playImageName = playing ? QStringLiteral("setting_pause") : QStringLiteral("setting_play");
    m_playButton->setIcon(QIcon(ViewStyle::namedImage(m_playImageName, QSize(14, 14))));
    m_playButton->setChecked(playing);
}

void DeviceTestViewController::playerHandle()
{
    // The toggle has switched when the click arrives: checked means the sound should play.
    if (m_playButton->isChecked()) {
        LearnTestUtil::startSpeakerTest();
        // The click has already changed the checked state; this brings the icon in line with it.
        setPlaying(true);
    } else {
        LearnTestUtil::stopSpeakerTest();
        setPlaying(false);
    }
}

void DeviceTestViewController::testingHandle()
{
    DeviceConfigurationViewController *wizard = DeviceConfigurationViewController::loadFromStoryboard();
    if (!wizard)
        return;
    // The sheet takes the wizard into its layout and deletes itself on close, so no pointer is
    // kept here.
    auto *sheet = new DeviceWindowController(wizard);
    sheet->showAsSheetOn(this);
}

void DeviceTestViewController::viewDidDisappear()
{
    LearnTestUtil::stopTest();
    // The sound stopped with the tests: the next press starts it again.
    setPlaying(false);
}

void DeviceTestViewController::deviceConfigurated()
{
    // The wizard runs tests of its own, so this page has to register as delegate again; otherwise
    // volume and device changes would not reach it.
    LearnTestUtil::setDefaultConfiguration();
    LearnTestUtil::startTestWithDelegate(this);
    setPlaying(false);
    QWidget *preview = LearnTestUtil::cameraView();
    preview->setGeometry(0, 0, DeviceTestUX::cameraView::width, DeviceTestUX::cameraView::height);
    // Counted for the log only, before placePreview runs: 1 means just the loading label is in the
    // frame, 2 that the preview is there as well.
    const auto subviews = m_cameraView->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    logInfo(QStringLiteral("count: ==== ") + QString::number(subviews.size()));
    placePreview();
}

void DeviceTestViewController::onMicrophoneVolume(int64_t volume)
{
    // Scales 0 to 255 down to 0 to 1, so 51 becomes 0.2. Nothing is clamped here: a larger volume
    // is passed on as more than 1.
    m_microVolumeView->setProgress(float(volume) / 255.0f);
}

// A changed list can lack the device in use, so the choice is made again from the new list.
void DeviceTestViewController::microphoneDevicesChanged()
{
    reselect(LearnTestUtil::microphoneDeviceList(), DeviceType::Microphone);
}

void DeviceTestViewController::speakerDevicesChanged()
{
    reselect(LearnTestUtil::speakerDeviceList(), DeviceType::Speaker);
}

void DeviceTestViewController::cameraDevicesChanged()
{
    reselect(LearnTestUtil::cameraDeviceList(), DeviceType::Camera);
    // The first camera may have appeared or the last one gone, which changes whether the text
    // belongs in front.
    showLoadingTextWithoutCamera();
}
