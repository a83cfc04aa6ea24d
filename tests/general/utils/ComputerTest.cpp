/*
 * Checks the machine and application values reported by Computer and App. Helpers that take their
 * input as arguments, such as modelFromData and appSpecificUuid, are tested with fixed values and
 * do not depend on the host. The other values come from the real machine, so they are checked by
 * range, by agreement between calls or by computing them a second way.
 */
#include "general/utils/Computer.h"
#include "general/utils/App.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace {

// The trailing newline is dropped but other spaces stay, so "  spaced  \n" keeps its blanks. Bytes
// that are not valid UTF-8, including a character cut short, give "None". Absent data also gives
// "None", while data that is present but empty gives an empty text.
TEST(ComputerModel, DecodesTheStoredNameOrGivesNone)
{
    struct Case
    {
        std::optional<QByteArray> data;
        QString model;
    } cases[] = {
        {std::nullopt, "None"},
        {QByteArray("Standard PC (Q35 + ICH9, 2009)\n"), "Standard PC (Q35 + ICH9, 2009)"},
        {QByteArray("MacBookPro15,1"), "MacBookPro15,1"},
        {QByteArray("  spaced  \n"), "  spaced  "},
        {QByteArray("Ürün\n"), "Ürün"},
        {QByteArray("bad \xff\xfe bytes\n"), "None"},
        {QByteArray("cut \xe4\xb8"), "None"},
        {QByteArray(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Computer::modelFromData(c.data), c.model) << (c.data ? c.data->toStdString() : "absent");
}

TEST(ComputerUuid, DerivesAnApplicationSpecificIdLikeSystemd)
{
    // Same value as `systemd-id128 machine-id --app-specific=<app id> -u` for this machine id.
    EXPECT_EQ(Computer::appSpecificUuid("0123456789abcdef0123456789abcdef\n", Computer::applicationId()),
              QStringLiteral("5C9B2358-DA81-40C2-B0F0-5907DE1D62E5"));
    // The application id is passed as 16 raw bytes decoded from hex, whereas the machine id stays
    // a text of 32 hex digits. The case above also shows that a newline after the machine id is
    // accepted.
    EXPECT_EQ(Computer::appSpecificUuid("3d1219c7c4c5404aaa1f6d2a48adfda4",
                                        QByteArray::fromHex("cf33b1e488cd4343a7b6d5998bf01ef2")),
              QStringLiteral("20E7E9FD-EE9E-4C3C-AF42-BB8635D2C495"));
    // Another application gets another id from the same machine.
    EXPECT_NE(Computer::appSpecificUuid("0123456789abcdef0123456789abcdef", QByteArray(16, '\x01')),
              Computer::appSpecificUuid("0123456789abcdef0123456789abcdef", Computer::applicationId()));
}

TEST(ComputerUuid, RejectsMalformedMachineIds)
{
    // Covers wrong lengths, a digit outside hex (the final g) and the dashed form, which is
    // refused even though its digits are valid.
    for (const QByteArray &bad : {QByteArray(), QByteArray("0123"), QByteArray("0123456789abcdef0123456789abcdeg"),
                                  QByteArray("0123456789abcdef0123456789abcdef00"), QByteArray(32, '0'),
                                  QByteArray("01234567-89ab-cdef-0123-456789abcdef")})
        EXPECT_FALSE(Computer::appSpecificUuid(bad, Computer::applicationId())) << bad.toStdString();
    // Here the machine id is good and the application id is one byte short of 16.
    EXPECT_FALSE(Computer::appSpecificUuid("0123456789abcdef0123456789abcdef", QByteArray(15, 'x')));
}

TEST(ComputerUuid, IsStableAndNeverTheRawMachineId)
{
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /etc/machine-id";
    const QByteArray raw = file.readAll().trimmed();
    const auto first = Computer::uuid();
    ASSERT_TRUE(first);
    // Sized before the threads start, so each thread writes to its own slot without a lock and no
    // slot moves while they run.
    std::vector<std::optional<QString>> seen(4);
    std::vector<std::thread> threads;
    for (auto &slot : seen)
        threads.emplace_back([&slot] { slot = Computer::uuid(); });
    // All threads must be joined before their slots are read.
    for (auto &thread : threads)
        thread.join();
    for (const auto &value : seen)
        EXPECT_EQ(value, first);
    EXPECT_EQ(first, Computer::appSpecificUuid(raw, Computer::applicationId()));
    // Fixes the version and variant digits too: the third group starts with 4, and the fourth with
    // 8, 9, A or B.
    static const QRegularExpression uuidV4(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    EXPECT_TRUE(uuidV4.match(*first).hasMatch()) << first->toStdString();
    // Dashes and letter case are removed first; otherwise the two texts would differ by format
    // alone and the check would prove nothing.
    QString plain = *first;
    plain.remove(QLatin1Char('-'));
    EXPECT_NE(plain.toLower().toLatin1(), raw.toLower());
    EXPECT_FALSE(first->contains(QString::fromLatin1(raw), Qt::CaseInsensitive));
}

TEST(ComputerDisk, SizesAreAbsentWhenTheFileSystemCannotBeRead)
{
    QTemporaryDir dir;
    const auto missing = Computer::diskSizes(dir.path() + QStringLiteral("/no/such/folder"));
    EXPECT_FALSE(missing.total);
    EXPECT_FALSE(missing.free);
    const auto present = Computer::diskSizes(dir.path());
    // Must be fatal, because both values are dereferenced below.
    ASSERT_TRUE(present.total && present.free);
    EXPECT_GT(*present.total, 0u);
    EXPECT_LE(*present.free, *present.total);
}

TEST(ComputerScreen, RetinaFromTwoTimesScaleUp)
{
    // The limit is inclusive: 1.99 is not retina, 2.0 is.
    for (const auto &[scale, retina] : {std::pair{1.0, false}, {1.5, false}, {1.99, false}, {2.0, true}, {3.0, true}})
        EXPECT_EQ(Computer::isRetinaScale(scale), retina) << scale;
}

TEST(ComputerValues, AreReadOnceAndKept)
{
    // Free space can change between two calls, so equality relies on the first reading being kept.
    EXPECT_EQ(Computer::diskFreeSize(), Computer::diskFreeSize());
    EXPECT_EQ(Computer::osVersion(), Computer::currentOsVersion());
    EXPECT_GT(Computer::physicalMemory(), 0u);
    EXPECT_GE(Computer::processorCount(), 1);
    EXPECT_GE(Computer::activeProcessorCount(), 1);
}

TEST(AppValues, ComeFromTheBuild)
{
    EXPECT_FALSE(App::version().isEmpty());
    EXPECT_FALSE(App::build().isEmpty());
    EXPECT_FALSE(App::identifier().isEmpty());
    // This is the name of the test executable, so renaming that target means changing this text.
    EXPECT_EQ(App::processName(), QStringLiteral("test_utils"));
}

} // namespace
