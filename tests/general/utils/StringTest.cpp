/*
 * Checks digests, the e-mail test and the formatting of Unix times given as text, along with the
 * Date helpers for QDateTime values. Most cases are tables of input and expected text. Where a
 * result depends on the default locale or the system's zone, the test either sets the locale
 * itself or computes the expected text from that zone.
 */
#include "general/utils/String.h"
#include "general/utils/Date.h"

#include <gtest/gtest.h>

#include <QLocale>

TEST(String, Digests)
{
    // The last text holds a null character and is built with its length, 3, so a digest that
    // stopped at the null would differ.
    struct
    {
        QString text, md5, sha1;
    } const cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {QStringLiteral("中文"), "a7bac2239fcdcb3a067903d8077c4a07", "7be2d2d20c106eee0836c9bc2b939890a78e8fb3"},
        {QString::fromUtf8("a\0b", 3), "70350f6027bce3713f6b76473084309b", "4a3dec2d1f8245280855c42db0ee4239f917fdb8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(String::md5(c.text), c.md5);
        EXPECT_EQ(String::sha1(c.text), c.sha1);
    }
}

TEST(String, IsEmail)
{
    // The part after the last dot must be two to four letters: "io" and "info" pass, "c", "museum"
    // and "c0m" do not. Spaces around the address are not trimmed but make it invalid.
    struct
    {
        const char *text;
        bool email;
    } const cases[] = {
        {"teacher@example.com", true},
        {"a.b+c%d_e-f@mail.sub-domain.cn", true},
        {"x@y.io", true},
        {"x@y.info", true},
        {"x@y.c", false},
        {"x@y.museum", false},
        {" teacher@example.com", false},
        {"teacher@example.com ", false},
        {"teacher example.com", false},
        {"@example.com", false},
        {"teacher@.com", false},
        {"a@b..com", true},
        {"a@b@c.com", false},
        {"teacher@example.c0m", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(String::isEmail(QString::fromUtf8(c.text)), c.email) << c.text;
}

TEST(String, DateStringInZones)
{
    struct
    {
        // 1700000000 is 2023-11-14 22:13:20 in UTC, so Shanghai at +8 hours already shows 06:13 on
        // the 15th and Kolkata at +5:30 shows 03:43. Without a fraction in the pattern, seconds
        // are cut downwards: 59.999 gives 59, and -0.5 falls into the last second of 1969. The
        // 14th of November is day 318, being 304 days to the end of October plus 14. Text that is
        // not wholly a finite, representable number gives an empty string.
        const char *seconds, *pattern, *zone, *expected;
    } const cases[] = {
        {"0", "yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", "1970-01-01 08:00:00"},
        {"0", "yyyy-MM-dd HH:mm:ss", "UTC", "1970-01-01 00:00:00"},
        {"0", "yyyy-MM-dd HH:mm:ss", "America/New_York", "1969-12-31 19:00:00"},
        {"1700000000", "yyyy-MM-dd HH:mm", "Asia/Shanghai", "2023-11-15 06:13"},
        {"1700000000", "HH:mm", "Asia/Kolkata", "03:43"},
        {"59.999", "HH:mm:ss", "UTC", "00:00:59"},
        {"-0.5", "yyyy-MM-dd HH:mm:ss", "UTC", "1969-12-31 23:59:59"},
        {"1.7e9", "yyyy", "UTC", "2023"},
        {"+60", "mm", "UTC", "01"},
        {"1700000000.25", "ss.SSS", "UTC", "20.250"},
        // Unicode letters that Qt reads differently.
        {"1700000000", "h:mm a", "Asia/Shanghai", "6:13 AM"},
        {"1700000000", "hh 'o''clock' z", "UTC", "10 o'clock UTC"},
        {"1700000000", "EEE, d MMM yy", "UTC", "Tue, 14 Nov 23"},
        {"1700000000", "EEEE D", "UTC", "Tuesday 318"},
        {"1700000000", "ZZZZZ|Z|xxx|ZZZZ", "Asia/Shanghai", "+08:00|+0800|+08:00|GMT+08:00"},
        {"1700000000", "ZZZZZ|X", "UTC", "Z|Z"},
        // Not numbers.
        {"abc", "yyyy", "UTC", ""},
        {"12abc", "yyyy", "UTC", ""},
        {"", "yyyy", "UTC", ""},
        {" 0", "yyyy", "UTC", ""},
        {"1,5", "yyyy", "UTC", ""},
        {"nan", "yyyy", "UTC", ""},
        {"inf", "yyyy", "UTC", ""},
        {"1e300", "yyyy", "UTC", ""},
    };
    // Holds the default locale in force now. Day names, month names and AM or PM are expected in
    // English, so the default is fixed for the table and put back at the end for the tests that
    // follow.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.seconds) + " | " + c.pattern + " | " + c.zone);
        EXPECT_EQ(String::dateString(c.seconds, c.pattern, QString::fromUtf8(c.zone)), QString::fromUtf8(c.expected));
    }
    // The decimal point of a comma locale does not change how the text is read.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The point still reads as a decimal under the German default, and the comma is still refused.
    EXPECT_EQ(String::dateString("1.5", "ss", "UTC"), "01");
    EXPECT_EQ(String::dateString("1,5", "ss", "UTC"), "");
    QLocale::setDefault(saved);
}

TEST(String, UnknownZoneFallsBackToTheLocalOne)
{
    // Both sides use the machine's own zone, so the check holds wherever it runs.
    EXPECT_EQ(String::dateString("0", "yyyy-MM-dd HH:mm", "No/Such_Zone"), String::dateString("0", "yyyy-MM-dd HH:mm"));
}

TEST(Date, FixedPatternsAndUnixTime)
{
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(1700000000250LL, QTimeZone::utc());
    // The three helpers take no zone and use the system's, so the expected texts are derived from
    // it instead of being written out.
    const QDateTime local = moment.toTimeZone(QTimeZone::systemTimeZone());
    EXPECT_EQ(dateSecondString(moment), local.toString("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(hourMinuteString(moment), local.toString("HH:mm"));
    EXPECT_EQ(dateMinuteString(moment), local.toString("yyyy-MM-dd HH:mm"));
    // The 250 ms of the moment must survive as the fraction .25.
    EXPECT_DOUBLE_EQ(Date::unixTime(moment), 1700000000.25);
    EXPECT_EQ(Date::dateString(moment, "yyyy-MM-dd HH:mm:ss", QTimeZone("Asia/Shanghai")), "2023-11-15 06:13:20");
}
