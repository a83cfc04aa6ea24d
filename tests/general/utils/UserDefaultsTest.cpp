/*
 * Checks that a key-value store kept in a JSON file gives back what was put in, refuses a typed
 * read of another kind and starts empty from a file it cannot parse. The tests look at the disk
 * through readFileObject, which parses the file directly and so bypasses the store. Each test
 * works in a temporary folder of its own, so no values pass between them.
 */
#include "general/utils/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QJsonObject readFileObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is not valid JSON gives a null document, whose object() is empty, so a damaged
    // file and an unreadable one look alike here.
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

TEST(UserDefaults, ValuesKeepTheirKindAcrossARestart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    const QVariantMap account{{"kRememberAccountEmailKey", "ann@example.com"}, {"kRememberAccountPasswordKey", ""}};
    {
        UserDefaults defaults(path);
        defaults.setBool("kShouldAutoLogin", false);
        defaults.setValue("AppleLanguages", QStringList{"en"});
        defaults.setValue("kRememberAccountKey", account);
        // The length is given because the data starts with a zero byte; without it the array would
        // end there and be empty.
        defaults.setValue("kTestingDeviceCameraKey", QByteArray("\x00\x01\xff", 3));
        defaults.setValue("name", QStringLiteral("老师 \"quoted\""));
        defaults.synchronize();
    }
    const QJsonObject onDisk = readFileObject(path);
    EXPECT_TRUE(onDisk.value("kShouldAutoLogin").isBool());
    EXPECT_TRUE(onDisk.value("AppleLanguages").isArray());

    // A second object on the same path can know the values only from the file.
    UserDefaults reopened(path);
    EXPECT_EQ(reopened.boolValue("kShouldAutoLogin"), std::optional<bool>(false));
    EXPECT_EQ(reopened.value("AppleLanguages").toStringList(), QStringList{"en"});
    EXPECT_EQ(reopened.dictionaryValue("kRememberAccountKey"), std::optional<QVariantMap>(account));
    EXPECT_EQ(reopened.dataValue("kTestingDeviceCameraKey"), std::optional<QByteArray>(QByteArray("\x00\x01\xff", 3)));
    EXPECT_EQ(reopened.stringValue("name"), std::optional<QString>(QStringLiteral("老师 \"quoted\"")));
}

TEST(UserDefaults, AValueOfAnotherKindReadsAsAbsent)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    defaults.setValue("kShouldTestingDeviceKey", QStringLiteral("true"));
    defaults.setBool("flag", true);

    EXPECT_FALSE(defaults.boolValue("kShouldTestingDeviceKey").has_value());
    EXPECT_FALSE(defaults.dataValue("flag").has_value());
    EXPECT_FALSE(defaults.dictionaryValue("flag").has_value());
    EXPECT_FALSE(defaults.boolValue("missing").has_value());
    EXPECT_FALSE(defaults.value("missing").isValid());
}

TEST(UserDefaults, ADamagedFileStartsEmptyAndIsReplacedOnTheNextWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    {
        // The block closes the file, so the bad text is on disk before the store opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.contains("kShouldAutoLogin"));
    defaults.setBool("kShouldAutoLogin", true);
    defaults.synchronize();
    EXPECT_TRUE(readFileObject(path).value("kShouldAutoLogin").toBool());
}
