/*
 * Checks how the update answer is read into text fields and how its version is compared with the
 * running one. data() turns literal JSON into the optional object the record is built from, and
 * hasNewerVersion then compares lastVersion with the version passed in.
 */
#include "models/AppVersion.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Malformed JSON gives an empty object here, not nullopt, so a typo shows up as missing fields.
std::optional<QJsonObject> data(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(AppVersion, NewerVersionAgainstARunning192)
{
    struct Case
    {
        std::optional<QString> latest;
        bool newer;
    };
    // Parts compare as numbers: 1.10.0 beats 1.9.2 because 10 > 9, and 1.09.2 equals it. A missing
    // or empty version is never newer.
    const Case cases[] = {
        {std::nullopt, false}, {"1.9.2", false}, {"1.10.0", true}, {"1.9.10", true},  {"1.9", false},
        {"1.9.2.1", true},     {"2", true},      {"", false},      {"1.09.2", false}, {"1.9.3", true},
    };
    for (const Case &c : cases) {
        AppVersion version;
        version.lastVersion = c.latest;
        EXPECT_EQ(version.hasNewerVersion("1.9.2"), c.newer) << c.latest.value_or("<none>").toStdString();
    }
}

TEST(AppVersion, OtherRunningVersions)
{
    AppVersion version;
    version.lastVersion = "1.9.2";
    EXPECT_FALSE(version.hasNewerVersion("1.10.0"));
    version.lastVersion = "2.0.1";
    EXPECT_TRUE(version.hasNewerVersion("2.0"));
}

TEST(AppVersion, FieldsFromTheAnswer)
{
    // Numbers become text, while null and arrays read as absent. Keys are case sensitive, so
    // "latestver" does not replace "LatestVer".
    const AppVersion version(data(R"({"LatestVer": 3, "UpdateLog": "", "DownLoadMainUrl": "https://example.com/a.dmg",
        "FileMd5": "abc", "ForceVer": null, "status": 1.5, "type": [1], "latestver": "9"})"));
    EXPECT_EQ(version.lastVersion, std::optional<QString>("3"));
    EXPECT_EQ(version.updateLog, std::optional<QString>(""));
    EXPECT_EQ(version.downLoadMainUrl, std::optional<QString>("https://example.com/a.dmg"));
    EXPECT_EQ(version.md5, std::optional<QString>("abc"));
    EXPECT_FALSE(version.forceVersion.has_value());
    EXPECT_EQ(version.status, std::optional<QString>("1.5"));
    EXPECT_FALSE(version.type.has_value());
    EXPECT_TRUE(version.hasNewerVersion("2.9"));

    const AppVersion fromNumber(data(R"({"LatestVer": 1.10})"));
    // JSON has no trailing zeros in a number: 1.10 arrives as 1.1, which is older than 1.9.
    EXPECT_EQ(fromNumber.lastVersion, std::optional<QString>("1.1"));
    EXPECT_FALSE(fromNumber.hasNewerVersion("1.9"));
}

TEST(AppVersion, NoDataGivesNoNewerVersion)
{
    const AppVersion version(std::nullopt);
    EXPECT_FALSE(version.lastVersion.has_value());
    EXPECT_FALSE(version.md5.has_value());
    EXPECT_FALSE(version.hasNewerVersion("0"));
}
