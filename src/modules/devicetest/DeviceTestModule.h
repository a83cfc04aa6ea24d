#pragma once
// Registers the device test's windows and pages under "Device", and the settings' device-test
// page under "Setting".

namespace DeviceTestModule {
void registerStoryboards();
}
