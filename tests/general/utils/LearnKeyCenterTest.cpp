/*
 * Checks how a key is picked from several places. candidatesFor collects what the environment, the
 * keys file and the build value offer, without judging it, and choose then returns the first valid
 * candidate or an empty string. Rejected values must leave a warning in the log but never their
 * text. The tests change environment variables of the whole process, so they unset them and should
 * not run in parallel threads.
 */
#include "general/utils/LearnKeyCenter.h"
#include "general/utils/logger/Logger.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Both constants have the accepted form of 32 lowercase hex digits. The table below shows that
// uppercase digits, a short text and a 33rd character are each rejected.
const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kOther = QStringLiteral("fedcba9876543210fedcba9876543210");

TEST(LearnKeyCenter, TakesTheFirstValidSettingAndNeverLogsAValue)
{
    QTemporaryDir dir;
    LoggerConfig config;
    config.folder = dir.path();
    config.console = false;
    config.installExceptionHandler = false;
    // choose is not given this logger, yet its warnings are read from this logger's file, so the
    // logger has to exist before the loop.
    Logger logger(config);

    const QString badSecret = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // A missing candidate is skipped silently, while one that is present but invalid costs a
    // warning, even if it is empty. For an empty string, "short" and kId, that makes two warnings
    // before kId is chosen.
    struct Case
    {
        LearnKeyCenter::Candidates candidates;
        QString chosen;
        int warnings;
    } cases[] = {
        {{kId, kOther, kOther}, kId, 0},
        {{std::nullopt, kId, kOther}, kId, 0},
        {{std::nullopt, std::nullopt, kId}, kId, 0},
        {{badSecret, kId, std::nullopt}, kId, 1},
        {{QString(), QStringLiteral("short"), kId}, kId, 2},
        {{std::nullopt, std::nullopt, std::nullopt}, QString(), 0},
        {{badSecret, std::nullopt, kId + "0"}, QString(), 2},
    };
    int expectedWarnings = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(LearnKeyCenter::choose(QStringLiteral("appCertificate"), c.candidates), c.chosen);
        expectedWarnings += c.warnings;
    }
    // Flush first, so that the warnings are in the file before it is read back.
    logger.flush();
    QFile file(logger.logFilePaths()->first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count(QStringLiteral("[W]")), expectedWarnings);
    // Ignoring case also catches a value that was lowercased before it was logged.
    EXPECT_FALSE(text.contains(badSecret, Qt::CaseInsensitive));
    EXPECT_FALSE(text.contains(QStringLiteral("short")));
}

TEST(LearnKeyCenter, ReadsTheKeysFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys.ini"));
    {
        // The inner scope destroys the QSettings object, which writes the file to disk before
        // candidatesFor reads it.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("LearnKeyCenter/appId"), kId);
    }
    qputenv("PEMVO_KEYS_FILE", path.toLocal8Bit());
    // A value inherited from the calling shell would otherwise show up as the environment
    // candidate.
    qunsetenv("PEMVO_TEST_KEY");
    const auto fromFile = LearnKeyCenter::candidatesFor("PEMVO_TEST_KEY", QStringLiteral("appId"), "");
    EXPECT_EQ(fromFile.file, kId);
    EXPECT_FALSE(fromFile.environment);
    EXPECT_FALSE(fromFile.build);
    EXPECT_FALSE(LearnKeyCenter::candidatesFor("PEMVO_TEST_KEY", QStringLiteral("appCertificate"), "").file);

    qputenv("PEMVO_TEST_KEY", kOther.toLatin1());
    const auto withEnvironment = LearnKeyCenter::candidatesFor("PEMVO_TEST_KEY", QStringLiteral("appId"), "abc");
    EXPECT_EQ(withEnvironment.environment, kOther);
    // "abc" is not a valid key, yet it is collected as it stands; validation is left to choose.
    EXPECT_EQ(withEnvironment.build, QStringLiteral("abc"));
    EXPECT_EQ(LearnKeyCenter::choose(QStringLiteral("appId"), withEnvironment), kOther);
    qunsetenv("PEMVO_TEST_KEY");
    qunsetenv("PEMVO_KEYS_FILE");
}

TEST(LearnKeyCenter, DefaultKeysFileFollowsTheTestModeConfigLocation)
{
    qunsetenv("PEMVO_KEYS_FILE");
    // QStandardPaths puts "qttest" in its locations only in test mode, so that mode must be on
    // before this test runs.
    EXPECT_TRUE(LearnKeyCenter::keysFilePath().contains(QStringLiteral("qttest")));
    EXPECT_TRUE(LearnKeyCenter::keysFilePath().endsWith(QStringLiteral("/pemvo/keys.ini")));
}

} // namespace
