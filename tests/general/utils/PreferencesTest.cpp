/*
 * Checks the device test flag and the remembered test devices, through Preferences and also
 * through the UserDefaults entries behind it. The tests work on the one standard settings store,
 * so what a test writes there is visible to any later reader in the process.
 */
#include "general/utils/Preferences.h"
#include "general/utils/UserDefaults.h"

#include <gtest/gtest.h>

TEST(Preferences, NothingStoredYet)
{
    // With nothing stored the flag defaults to true, while a device is an empty optional.
    EXPECT_TRUE(Preferences::shouldTestingDevice());
    EXPECT_FALSE(Preferences::testingMicrophoneDevice().has_value());
    EXPECT_FALSE(Preferences::testingPlayerDevice().has_value());
    EXPECT_FALSE(Preferences::testingCameraDevice().has_value());
}

TEST(Preferences, DevicesAreKeptPerKindAndNoneKeepsTheStoredOne)
{
    Preferences::setTestingPlayerDevice(LearnDevice{"spk-1", "Speakers", DeviceType::Speaker});
    Preferences::setTestingCameraDevice(LearnDevice{"cam-1", "HD Webcam", DeviceType::Camera});
    // Setting no device is not a way to clear it: the webcam stored above is still returned below.
    Preferences::setTestingCameraDevice(std::nullopt);

    EXPECT_FALSE(Preferences::testingMicrophoneDevice().has_value());
    const auto player = Preferences::testingPlayerDevice();
    ASSERT_TRUE(player.has_value());
    EXPECT_EQ(player->deviceId, QString("spk-1"));
    EXPECT_EQ(player->deviceType, DeviceType::Speaker);
    const auto camera = Preferences::testingCameraDevice();
    ASSERT_TRUE(camera.has_value());
    EXPECT_EQ(camera->deviceName, QString("HD Webcam"));

    // Stored under the key of the settings file, as an archive that a new process reads back.
    const auto stored = UserDefaults::standard().dataValue("kTestingDeviceCameraKey");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(LearnDevice::unarchive(*stored)->deviceId, QString("cam-1"));
}

TEST(Preferences, TheDeviceTestFlag)
{
    // The text "no" does not count as false, so the flag keeps its default of true.
    UserDefaults::standard().setValue("kShouldTestingDeviceKey", QStringLiteral("no"));
    EXPECT_TRUE(Preferences::shouldTestingDevice());
    Preferences::setShouldTestingDevice(false);
    EXPECT_FALSE(Preferences::shouldTestingDevice());
    EXPECT_EQ(UserDefaults::standard().boolValue("kShouldTestingDeviceKey"), std::optional<bool>(false));
}
