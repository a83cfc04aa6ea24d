/*
 * Checks how Dictionary reads loosely typed JSON values as text, integer, double, float and
 * boolean, and how JsonNumber converts and prints numbers. The object from answer() and the
 * expectations in kCases are matched by key in checkTable(). That table runs once under the
 * default locale and once under CommaLocale, so parsing or printing that follows the locale shows
 * up as a mismatch. A new key has to be added to both the JSON text and the table.
 */
#include "general/utils/Dictionary.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <clocale>
#include <cmath>
#include <optional>

namespace {

QJsonObject answer()
{
    static const char *json = R"({
        "text": "hello", "empty": "", "zeros": "007",
        "sInt": "12", "sFrac": "12.7", "sNeg": "-3", "sExp": "-3e2", "sZero": "0", "sTwo": "2",
        "sComma": "12,7", "sGroup": "1,234", "sSpace": " 12", "sNan": "nan", "sInf": "inf",
        "sHuge": "99999999999999999999", "sMax": "9223372036854775807", "sHalf": "0.5",
        "int": 12, "neg": -7, "frac": 2.75, "negFrac": -2.75, "wholeDouble": 2.0,
        "t": true, "f": false, "null": null, "list": [1, 2], "obj": {"a": 1},
        "huge": 1e20, "negHuge": -1e30, "max": 9223372036854775807, "big": 9223372036854775808,
        "half": 0.5, "tiny": 1e-7
    })";
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Not fatal: after a parse error the function still returns an object, and the table checks
    // then fail as well.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

struct Case
{
    const char *key;
    // An empty optional means that the accessor gives no value, which differs from an empty text:
    // the key "empty" expects "" here.
    std::optional<QString> string;
    std::optional<qint64> integer;
    std::optional<double> real;
    std::optional<bool> boolean;
};

const std::optional<QString> noText;
const std::optional<qint64> noInt;
const std::optional<double> noDouble;
const std::optional<bool> noBool;

// Integer forms drop the fraction toward zero, so 12.7 gives 12 and -2.75 gives -2. The boolean
// looks at the whole value instead: 0.5 has the integer form 0 but reads as true. The pair "max"
// and "big" sits on either side of the 64-bit limit, so the first keeps all its digits and the
// second is only a double.
const Case kCases[] = {
    // Absent, null and container values read as none everywhere.
    {"absent", noText, noInt, noDouble, noBool},
    {"null", noText, noInt, noDouble, noBool},
    {"list", noText, noInt, noDouble, noBool},
    {"obj", noText, noInt, noDouble, noBool},
    // Texts are given back exactly; only whole numeric texts are numbers.
    {"text", "hello", noInt, noDouble, noBool},
    {"empty", "", noInt, noDouble, noBool},
    {"zeros", "007", 7, 7.0, true},
    {"sInt", "12", 12, 12.0, true},
    {"sFrac", "12.7", 12, 12.7, true},
    {"sNeg", "-3", -3, -3.0, true},
    {"sExp", "-3e2", -300, -300.0, true},
    {"sZero", "0", 0, 0.0, false},
    {"sTwo", "2", 2, 2.0, true},
    {"sHalf", "0.5", 0, 0.5, true},
    {"sComma", "12,7", noInt, noDouble, noBool},
    {"sGroup", "1,234", noInt, noDouble, noBool},
    {"sNan", "nan", noInt, noDouble, noBool},
    {"sInf", "inf", noInt, noDouble, noBool},
    {"sSpace", " 12", noInt, noDouble, noBool},
    // Beyond 64 bits a numeric text stays a double without an integer form.
    {"sHuge", "99999999999999999999", noInt, 1e20, true},
    {"sMax", "9223372036854775807", 9223372036854775807LL, 9223372036854775807.0, true},
    // JSON numbers and booleans.
    {"int", "12", 12, 12.0, true},
    {"neg", "-7", -7, -7.0, true},
    {"frac", "2.75", 2, 2.75, true},
    {"negFrac", "-2.75", -2, -2.75, true},
    {"wholeDouble", "2", 2, 2.0, true},
    {"t", "1", 1, 1.0, true},
    {"f", "0", 0, 0.0, false},
    {"half", "0.5", 0, 0.5, true},
    {"tiny", "1e-07", 0, 1e-7, true},
    {"huge", "1e+20", noInt, 1e20, true},
    {"negHuge", "-1e+30", noInt, -1e30, true},
    {"max", "9223372036854775807", 9223372036854775807LL, 9223372036854775807.0, true},
    {"big", "9.223372036854776e+18", noInt, 9223372036854775808.0, true},
};

void checkTable()
{
    const QJsonObject object = answer();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Dictionary::string(object, c.key), c.string);
        EXPECT_EQ(Dictionary::intValue(object, c.key), c.integer);
        EXPECT_EQ(Dictionary::doubleValue(object, c.key), c.real);
        EXPECT_EQ(Dictionary::boolValue(object, c.key), c.boolean);
        const auto f = Dictionary::floatValue(object, c.key);
        // Fatal because the values are dereferenced next. A mismatch ends the whole table here,
        // and later keys go unchecked.
        ASSERT_EQ(f.has_value(), c.real.has_value());
        if (f) {
            EXPECT_FLOAT_EQ(*f, float(*c.real));
        }
        // A number must exist exactly when a double reading does, whatever the key.
        EXPECT_EQ(Dictionary::number(object, c.key).has_value(), c.real.has_value());
    }
}

// Puts the process into a comma-decimal locale for one test, and back afterwards.
class CommaLocale
{
public:
    CommaLocale() : m_qt(QLocale())
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Passing a null pointer only queries the locale. The result is copied into a string
        // because a later setlocale call may overwrite the returned buffer.
        const char *old = std::setlocale(LC_NUMERIC, nullptr);
        m_c = old ? old : "C";
        // The call fails and changes nothing when this locale is not installed. Then only the Qt
        // default uses a decimal comma.
        m_haveCLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // Restoring in the destructor also covers tests that return early from a failed ASSERT, so
    // later tests do not inherit the comma.
    ~CommaLocale()
    {
        QLocale::setDefault(m_qt);
        std::setlocale(LC_NUMERIC, m_c.c_str());
    }

private:
    QLocale m_qt;
    std::string m_c;
    bool m_haveCLocale = false;
};

} // namespace

TEST(Dictionary, AccessorTable)
{
    checkTable();
}

TEST(Dictionary, AccessorTableUnderCommaDecimalLocale)
{
    // Needs a name: an unnamed temporary would restore the old locale before the table runs.
    CommaLocale german;
    // Makes sure that the switch took effect, since otherwise the table would pass without testing
    // anything new.
    ASSERT_EQ(QLocale().decimalPoint(), QString(","));
    checkTable();
}

TEST(Dictionary, NumberKeepsItsKind)
{
    const QJsonObject object = answer();
    // Written as 2.0 in the JSON, yet it counts as an integer because its value is whole. 1e20
    // below is whole too, but it does not fit in 64 bits and stays a double.
    EXPECT_EQ(Dictionary::number(object, "wholeDouble")->kind(), JsonNumber::Kind::Integer);
    EXPECT_EQ(Dictionary::number(object, "t")->kind(), JsonNumber::Kind::Integer);
    EXPECT_EQ(Dictionary::number(object, "frac")->kind(), JsonNumber::Kind::Double);
    EXPECT_EQ(Dictionary::number(object, "huge")->kind(), JsonNumber::Kind::Double);
    EXPECT_EQ(Dictionary::number(object, "sFrac")->kind(), JsonNumber::Kind::Double);
    // Containers come back unchanged through value(), although the typed accessors give none for
    // them; a JSON null is treated like a missing key.
    EXPECT_EQ(Dictionary::value(object, "list"), QJsonValue(QJsonArray{1, 2}));
    EXPECT_EQ(Dictionary::value(object, "null"), std::nullopt);
}

TEST(JsonNumber, DescriptionsOfEveryKind)
{
    EXPECT_EQ(JsonNumber::fromBoolean(true).description(), "1");
    EXPECT_EQ(JsonNumber::fromBoolean(false).description(), "0");
    EXPECT_EQ(JsonNumber::fromInteger(-42).description(), "-42");
    EXPECT_EQ(JsonNumber::fromDouble(1.0).description(), "1");
    EXPECT_EQ(JsonNumber::fromDouble(0.1).description(), "0.1");
    // A float prints with as many digits as a float needs, not with the longer expansion it would
    // show after widening to double. The thirds below show the same: 16 digits for a double, 7 for
    // a float.
    EXPECT_EQ(JsonNumber::fromFloat(0.1f).description(), "0.1");
    EXPECT_EQ(JsonNumber::fromDouble(1.0 / 3.0).description(), "0.3333333333333333");
    EXPECT_EQ(JsonNumber::fromFloat(1.0f / 3.0f).description(), "0.3333333");
    // In force until the end of the test, so the last check expects a point even where the locale
    // would write 2,75.
    CommaLocale german;
    EXPECT_EQ(JsonNumber::fromDouble(2.75).description(), "2.75");
}

TEST(JsonNumber, NoIntegerFormOutsideTheRange)
{
    EXPECT_EQ(JsonNumber::fromDouble(std::nan("")).integerValue(), std::nullopt);
    EXPECT_EQ(JsonNumber::fromDouble(INFINITY).integerValue(), std::nullopt);
    // This is 2 to the power 63, one more than the largest qint64. Its negative on the next line
    // is exactly the smallest qint64 and must be accepted, so the range is not symmetric.
    EXPECT_EQ(JsonNumber::fromDouble(9223372036854775808.0).integerValue(), std::nullopt);
    EXPECT_EQ(JsonNumber::fromDouble(-9223372036854775808.0).integerValue(), std::numeric_limits<qint64>::min());
    // Cut toward zero, not rounded down, which would give -10.
    EXPECT_EQ(JsonNumber::fromDouble(-9.9).integerValue(), -9);
}
