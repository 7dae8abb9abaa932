#include "core/NumberText.h"

#include "common/GermanLocale.h"
#include "core/LaunchOptions.h"

#include <gtest/gtest.h>

#include <QString>

#include <limits>
#include <optional>
#include <vector>

namespace tt::test {
namespace {

TEST(NumberText, DecimalNotationOnly)
{
    const std::vector<std::pair<QString, std::optional<double>>> cases = {
        {"0.9", 0.9},
        {"2.5", 2.5},
        {"+2.5", 2.5},
        {"-0.5", -0.5},
        {"1.", 1.0},
        {".5", 0.5},
        {"1e2", 100},
        {"2.5E-1", 0.25},
        {"90", 90},
        {"", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"1,5", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"0x10", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e400", std::nullopt},
        {"1e-400", std::nullopt},
        {"1..5", std::nullopt},
        {"++1", std::nullopt},
        {QStringLiteral("\u0661.5"), std::nullopt}, // a digit, but not an ASCII one
        {QStringLiteral("\uff11"), std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseDecimal(text), expected) << text.toStdString();
}

TEST(NumberText, UnsignedUpToItsMaximum)
{
    constexpr quint64 all = std::numeric_limits<quint64>::max();
    const struct {
        QString text;
        quint64 maximum;
        std::optional<quint64> expected;
    } cases[] = {
        {"0", all, 0},
        {"007", all, 7},
        {"18446744073709551615", all, all},
        {"18446744073709551616", all, std::nullopt},
        {"99999999999999999999999", all, std::nullopt},
        {"5", 5, 5},
        {"6", 5, std::nullopt},
        {"7", 5, std::nullopt},
        {"9223372036854775807", 9223372036854775807ULL, 9223372036854775807ULL},
        {"9223372036854775808", 9223372036854775807ULL, std::nullopt},
        {"", all, std::nullopt},
        {"+1", all, std::nullopt},
        {"-1", all, std::nullopt},
        {"1 ", all, std::nullopt},
        {QStringLiteral("\u0661"), all, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseUnsigned(c.text, c.maximum), c.expected) << c.text.toStdString() << " up to " << c.maximum;
}

// Qt puts the C library in the environment's locale; where that writes "2,5", the program must
// still read "2.5" as two and a half, and a comma stays refused.
TEST(NumberText, TheProcessLocaleDoesNotChangeWhatIsRead)
{
    const GermanLocale german;
    TT_REQUIRE_GERMAN_LOCALE(german);
    const GermanNumbers numbers(german);
    ASSERT_TRUE(numbers.active()) << "the German locale has no decimal comma here";

    EXPECT_EQ(parseDecimal(u"0.9"), 0.9);
    EXPECT_EQ(parseDecimal(u"2.5"), 2.5);
    EXPECT_EQ(parseDecimal(u"1e-3"), 0.001);
    EXPECT_EQ(parseDecimal(u"2,5"), std::nullopt);
    const LaunchOptions options =
        LaunchOptions::parse({QStringLiteral("tavitrelvo"), QStringLiteral("--lock-ttl"), QStringLiteral("1.5"),
                              QStringLiteral("--snapshot-limit"), QStringLiteral("64K"),
                              QStringLiteral("--preferred-port"), QStringLiteral("49200")},
                             {});
    EXPECT_EQ(options.lockTTL, 1.5);
    EXPECT_EQ(options.snapshotLimit, 64 << 10);
    EXPECT_EQ(options.port, 49200);
}

} // namespace
} // namespace tt::test
