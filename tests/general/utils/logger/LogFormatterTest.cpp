/*
 * Checks the text of a log line against complete expected strings. A table of LineCase values
 * feeds one parameterized test, which builds a record at a fixed time and compares the whole
 * result. Two further tests cover what a single line cannot show: that one formatter used
 * repeatedly keeps its times apart, and that a flag's letter survives the conversion to a level
 * and back.
 */
#include "general/utils/logger/LogFormatter.h"

#include <gtest/gtest.h>

namespace {

QDateTime localTime(int hour, int minute, int second, int ms)
{
    // Local time keeps the expected hour the same whatever zone the machine is in.
    return QDateTime(QDate(2026, 12, 13), QTime(hour, minute, second, ms), Qt::LocalTime);
}

// One record and the line it must give. When several flag bits are set the lowest known one
// decides, so 8 | 16 prints D; with no known bit, as for 0 or 32, the letter is a question mark.
// An absent function leaves its place empty, which shows as two spaces before the number.
struct LineCase
{
    const char *name;
    unsigned flag;
    const char *file;
    std::optional<QString> function;
    unsigned line;
    QString message;
    QString expected;
};

class LogFormatterLines : public ::testing::TestWithParam<LineCase>
{};

TEST_P(LogFormatterLines, FormatsTheExactLine)
{
    const LineCase &c = GetParam();
    // The 45 milliseconds must come out as .045, and only the last part of the path may appear.
    LogRecord record{localTime(7, 15, 3, 45), c.flag, QString::fromUtf8(c.file), c.function, c.line, c.message};
    EXPECT_EQ(LogFormatter().format(record), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LogFormatterLines,
    ::testing::Values(
        LineCase{"error", 1, "/src/login/LoginViewController.cpp", QString("login"), 120, QString("密码错误"),
                 QString("2026-12-13 07:15:03.045 [E] [LoginViewController.cpp login #120] >>> 密码错误")},
        LineCase{"warning", 2, "a/b/Net.cpp", QString("reach"), 7, QString("slow"),
                 QString("2026-12-13 07:15:03.045 [W] [Net.cpp reach #7] >>> slow")},
        LineCase{"info", 4, "Main.cpp", QString("main"), 1, QString("进入教室"),
                 QString("2026-12-13 07:15:03.045 [I] [Main.cpp main #1] >>> 进入教室")},
        LineCase{"debug", 8, "/x/Board.cpp", QString("draw"), 99, QString("d"),
                 QString("2026-12-13 07:15:03.045 [D] [Board.cpp draw #99] >>> d")},
        LineCase{"verbose", 16, "/x/Board.cpp", QString("draw"), 100, QString("v"),
                 QString("2026-12-13 07:15:03.045 [V] [Board.cpp draw #100] >>> v")},
        LineCase{"noFunction", 4, "/x/Board.cpp", std::nullopt, 5, QString("m"),
                 QString("2026-12-13 07:15:03.045 [I] [Board.cpp  #5] >>> m")},
        LineCase{"emptyMessage", 4, "/x/Board.cpp", QString("f"), 5, QString(),
                 QString("2026-12-13 07:15:03.045 [I] [Board.cpp f #5] >>> ")},
        LineCase{"multiLine", 4, "/x/Board.cpp", QString("f"), 5, QString("a\nb"),
                 QString("2026-12-13 07:15:03.045 [I] [Board.cpp f #5] >>> a\nb")},
        LineCase{"errorAndInfo", 1 | 4, "F.cpp", QString("f"), 2, QString("x"),
                 QString("2026-12-13 07:15:03.045 [E] [F.cpp f #2] >>> x")},
        LineCase{"warningAndVerbose", 2 | 16, "F.cpp", QString("f"), 2, QString("x"),
                 QString("2026-12-13 07:15:03.045 [W] [F.cpp f #2] >>> x")},
        LineCase{"debugAndVerbose", 8 | 16, "F.cpp", QString("f"), 2, QString("x"),
                 QString("2026-12-13 07:15:03.045 [D] [F.cpp f #2] >>> x")},
        LineCase{"noKnownBit", 32, "F.cpp", QString("f"), 2, QString("x"),
                 QString("2026-12-13 07:15:03.045 [?] [F.cpp f #2] >>> x")},
        LineCase{"zeroFlag", 0, "F.cpp", QString("f"), 2, QString("x"),
                 QString("2026-12-13 07:15:03.045 [?] [F.cpp f #2] >>> x")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LogFormatter, PadsTheTimeAndKeepsMillisecondsOfEveryRecord)
{
    LogFormatter formatter;
    // Two records in the same second must not share the cached fraction.
    LogRecord first{localTime(0, 1, 2, 3), 4, "F.cpp", QString("f"), 1, "a"};
    LogRecord second{localTime(0, 1, 2, 999), 4, "F.cpp", QString("f"), 1, "b"};
    // A time in another second, with zero milliseconds, must replace the earlier text and still
    // print three digits.
    LogRecord later{localTime(23, 59, 59, 0), 4, "F.cpp", QString("f"), 1, "c"};
    EXPECT_TRUE(formatter.format(first).startsWith("2026-12-13 00:01:02.003 [I]"));
    EXPECT_TRUE(formatter.format(second).startsWith("2026-12-13 00:01:02.999 [I]"));
    EXPECT_TRUE(formatter.format(later).startsWith("2026-12-13 23:59:59.000 [I]"));
}

TEST(LogFormatter, LevelsCarryTheirLetterThroughSpdlog)
{
    // 5 and 24 combine two bits, so they show that both routes pick the same bit: 5 gives E and 24
    // gives D.
    for (unsigned flag : {0u, 1u, 2u, 4u, 8u, 16u, 5u, 24u, 32u})
        EXPECT_EQ(LogFormatter::letterForLevel(LogFormatter::levelForFlag(flag)), LogFormatter::levelLetter(flag))
            << flag;
}

} // namespace
