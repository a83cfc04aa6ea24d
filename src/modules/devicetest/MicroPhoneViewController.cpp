/*
 * Builds the microphone page and runs a recording test for as long as the page is in use. The
 * constructor fills the device list and then starts the test; volume callbacks move the meter, and
 * device callbacks refill the list. m_testing pairs the start with a single stop, whichever of
 * willLeave and the destructor comes first.
 */
#include "modules/devicetest/MicroPhoneViewController.h"

#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "general/views/Storyboard.h"
#include "modules/devicetest/DeviceChooser.h"
#include "modules/devicetest/VolumeView.h"
#include "modules/learn/util/LearnTestUtil.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

// Members are initialised in the order of their declaration, so m_microPhoneCombox must stay
// declared before m_chooser, which receives it.
MicroPhoneViewController::MicroPhoneViewController(QWidget *parent)
    : DeviceTestPage(parent)
    , m_volumView(new VolumeView(this))
    , m_microPhoneCombox(makeComboBox(this))
    , m_chooser(new DeviceChooser(DeviceType::Microphone, m_microPhoneCombox, this))
{
    setObjectName(QStringLiteral("MicroPhoneViewController"));
    auto text = [](const char *key) { return Localized(QString::fromLatin1(key)); };
    QLabel *titleLabel = makeLabel(text("Device.Test.MicroPhone.Title"), 18, QStringLiteral("#333333"), this);
    QLabel *readingLabel = makeLabel(text("Device.Test.MicroPhone.Text"), 16, QStringLiteral("#f06450"), this);
    QLabel *checkingLabel = makeLabel(text("Device.Test.MicroPhone.Checking"), 13, QStringLiteral("#999999"), this);
    QLabel *animatingLabel = makeLabel(text("Device.Test.MicroPhone.Animating"), 13, QStringLiteral("#999999"), this);
    QLabel *infoLabel = makeLabel(text("Device.Test.MicroPhone.Info"), 14, QStringLiteral("#666666"), this);
    m_volumView->setObjectName(QStringLiteral("volumView"));
    m_volumView->setFixedSize(320, 24);

    QVBoxLayout *column = contentLayout();
    column->addSpacing(16);
    column->addWidget(titleLabel);
    column->addWidget(readingLabel);
    column->addSpacing(8);
    column->addWidget(checkingLabel);
    column->addWidget(m_volumView, 0, Qt::AlignHCenter);
    column->addWidget(animatingLabel);
    column->addSpacing(8);
    column->addWidget(infoLabel);
    column->addWidget(m_microPhoneCombox, 0, Qt::AlignHCenter);
    column->addStretch(1);
    configureButtons(text("Device.Test.MicroPhone.Usable"), text("Device.Test.MicroPhone.Unusable"));

    m_chooser->setDeviceList(LearnTestUtil::microphoneDeviceList());
    LearnTestUtil::startMicrophoneTest();
    // Set here so that willLeave knows there is a test to stop; without it the recording would go
    // on after the page.
    m_testing = true;
}

MicroPhoneViewController::~MicroPhoneViewController()
{
    logDebug(QStringLiteral("MicroPhoneViewController deinit"));
    // Covers a page destroyed without having been left; after an earlier willLeave this does
    // nothing.
    willLeave();
}

MicroPhoneViewController *MicroPhoneViewController::loadFromStoryboard()
{
    QWidget *widget =
        Storyboard::instantiateController(QStringLiteral("Device"), QStringLiteral("micro_phone_controller"));
    auto *page = qobject_cast<MicroPhoneViewController *>(widget);
    // The cast gives null both for a missing widget and for one of another class. Deleting null is
    // harmless, and a widget of the wrong class is freed instead of leaking.
    if (!page)
        delete widget;
    return page;
}

void MicroPhoneViewController::onMicrophoneVolume(int64_t volume)
{
    // Scales a level of 0 to 255 to 0..1; the meter clamps anything beyond. A volume of 51 gives
    // 0.2, which lights 8 of the 40 bars in the 320-wide meter.
    m_volumView->setProgress(float(volume) / 255.0f);
}

void MicroPhoneViewController::microphoneDevicesChanged()
{
    m_chooser->setDeviceList(LearnTestUtil::microphoneDeviceList());
}

void MicroPhoneViewController::willLeave()
{
    if (!m_testing)
        return;
    // Cleared before the stop, so a second call returns at once.
    m_testing = false;
    LearnTestUtil::stopMicrophoneTest();
}
