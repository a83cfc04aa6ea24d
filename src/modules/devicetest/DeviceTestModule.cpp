/*
 * Fills the Storyboard registry with factories, so that a window or page is built only when its
 * scene is requested. The names must match the strings that the loadFromStoryboard methods pass,
 * such as device_report_controller, and registerStoryboards has to run before the first of those
 * calls.
 */
#include "modules/devicetest/DeviceTestModule.h"

#include "general/views/Storyboard.h"
#include "modules/devicetest/CameraViewController.h"
#include "modules/devicetest/DeviceConfigurationViewController.h"
#include "modules/devicetest/DeviceReportViewController.h"
#include "modules/devicetest/DeviceTestViewController.h"
#include "modules/devicetest/DeviceWindowController.h"
#include "modules/devicetest/MicroPhoneViewController.h"
#include "modules/devicetest/PlayerViewController.h"

namespace DeviceTestModule {

void registerStoryboards()
{
    const QString device = QStringLiteral("Device");
    // No content is passed, so the window creates a DeviceConfigurationViewController for itself.
    Storyboard::registerFactory(device, QString(), [] { return new DeviceWindowController; });
    Storyboard::registerFactory(device, QStringLiteral("device_configuration_controller"),
                                [] { return new DeviceConfigurationViewController; });
    Storyboard::registerFactory(device, QStringLiteral("player_controller"), [] { return new PlayerViewController; });
    Storyboard::registerFactory(device, QStringLiteral("micro_phone_controller"),
                                [] { return new MicroPhoneViewController; });
    Storyboard::registerFactory(device, QStringLiteral("camera_controller"), [] { return new CameraViewController; });
    Storyboard::registerFactory(device, QStringLiteral("device_report_controller"),
                                [] { return new DeviceReportViewController; });
    // DeviceTestViewController::loadFromStoryboard asks for this scene under Setting, not under
    // Device.
    Storyboard::registerFactory(QStringLiteral("Setting"), QStringLiteral("device_test_controller"),
                                [] { return new DeviceTestViewController; });
}

} // namespace DeviceTestModule
