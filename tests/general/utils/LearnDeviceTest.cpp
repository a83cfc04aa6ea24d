/*
 * Checks how a device description becomes bytes and is read back. One test sends values through
 * archive and unarchive, and a table of handwritten input then settles what is refused outright
 * and what is accepted with defaults. The last test pins the exact spelling of the type names,
 * which the table also relies on.
 */
#include "general/utils/LearnDevice.h"

#include <gtest/gtest.h>

TEST(LearnDevice, ArchiveRoundTripKeepsTheThreeFields)
{
    for (DeviceType type : {DeviceType::Microphone, DeviceType::Speaker, DeviceType::Camera}) {
        // The id contains a colon and a comma and the name has Chinese characters, so punctuation
        // and non-ASCII text must both survive the round trip.
        const LearnDevice device{"alsa:hw:1,0", "USB Audio 麦克风", type};
        const auto back = LearnDevice::unarchive(device.archive());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->deviceId, device.deviceId);
        EXPECT_EQ(back->deviceName, device.deviceName);
        EXPECT_EQ(back->deviceType, type);
    }
}

TEST(LearnDevice, DecodingTable)
{
    struct Case
    {
        const char *archive;
        bool readable;
        const char *id;
        const char *name;
        DeviceType type;
    };
    // The part of $class before the dot may vary, but a different class, a missing $class or input
    // that is not a JSON object is refused. In an accepted object, a missing or wrongly typed id
    // or name becomes empty, and a missing or unknown type becomes Microphone.
    const Case cases[] = {
        {R"({"$class":"Pemvo_Quillet.LearnDevice","deviceId":"a","deviceName":"b","deviceType":"Camera"})", true, "a",
         "b", DeviceType::Camera},
        {R"({"$class":"Pemvo_Quillet_Debug_.LearnDevice","deviceId":"a","deviceType":"Speaker"})", true, "a", "",
         DeviceType::Speaker},
        {R"({"$class":"PemvoMacForTeacher.LearnDevice","deviceId":"a","deviceName":"b","deviceType":"camera"})", true,
         "a", "b", DeviceType::Microphone},
        {R"({"$class":"PemvoMacForTeacher.LearnDevice","deviceId":7,"deviceName":["x"]})", true, "", "",
         DeviceType::Microphone},
        {R"({"$class":"Other.Thing","deviceId":"a"})", false, "", "", DeviceType::Microphone},
        {R"({"deviceId":"a"})", false, "", "", DeviceType::Microphone},
        {R"([1,2])", false, "", "", DeviceType::Microphone},
        {"\x01\x02 not an archive", false, "", "", DeviceType::Microphone},
    };
    for (const Case &c : cases) {
        const auto device = LearnDevice::unarchive(QByteArray(c.archive));
        ASSERT_EQ(device.has_value(), c.readable) << c.archive;
        // Refused rows have no device to inspect; their remaining columns are only fillers.
        if (!device)
            continue;
        EXPECT_EQ(device->deviceId, QString(c.id)) << c.archive;
        EXPECT_EQ(device->deviceName, QString(c.name)) << c.archive;
        EXPECT_EQ(device->deviceType, c.type) << c.archive;
    }
}

TEST(LearnDevice, TypeFromRawValueIsExact)
{
    EXPECT_EQ(deviceTypeFromRawValue("Speaker"), std::optional<DeviceType>(DeviceType::Speaker));
    // Matching is case-sensitive, which is why "camera" in the table above ends up as Microphone.
    EXPECT_FALSE(deviceTypeFromRawValue("speaker").has_value());
    EXPECT_FALSE(deviceTypeFromRawValue("").has_value());
}
