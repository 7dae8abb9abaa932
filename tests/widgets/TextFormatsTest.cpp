#include "widgets/ActivityKindStyle.h"
#include "widgets/SafetyPrompt.h"
#include "widgets/Uptime.h"

#include <gtest/gtest.h>

namespace tt {
namespace {

TEST(SafetyPromptTest, IsTheSixRuleLinesInAsciiWithoutTrailingNewline)
{
    const QString &text = safetyPromptText();
    EXPECT_EQ(text.size(), 605);
    for (const QChar c : text)
        ASSERT_LT(c.unicode(), 0x80) << "non-ASCII character in the prompt";
    EXPECT_FALSE(text.endsWith(u'\n'));

    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 6);
    const int lengths[] = {34, 78, 145, 132, 40, 171};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lines[i].size(), lengths[i]) << "line " << i + 1;
    EXPECT_EQ(lines[0], QStringLiteral("## File-lock protocol (TaviTrelvo)"));
    EXPECT_EQ(lines[1],
              QStringLiteral("Several AI coding agents may be editing this machine's files at the same time."));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("`acquire_file_lock`")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("wait until it returns GRANTED.")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("- Call `release_file_lock` for that path")));
    EXPECT_EQ(lines[4], QStringLiteral("- Never edit a file you have not locked."));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("- If a lock call returns TRIPPED (\"Trelvo Deployed\"), stop")));
    EXPECT_TRUE(lines[5].endsWith(QStringLiteral("ask the user to review.")));
    // The same object every time: copies never rebuild it.
    EXPECT_EQ(&safetyPromptText(), &text);
}

TEST(UptimeTest, PicksOneUnitPairAndTruncates)
{
    const QDateTime start(QDate(2026, 3, 4), QTime(10, 0, 0), Qt::UTC);
    struct Case {
        qint64 milliseconds;
        const char *expected;
    };
    const Case cases[] = {
        {0, "0s"},
        {59'900, "59s"},
        {60'000, "1m"},
        {3'599'000, "59m"},
        {3'600'000, "1h 0m"},
        {3'600'000 + 7 * 60'000 + 59'000, "1h 7m"},
        {86'399'000, "23h 59m"},
        {86'400'000, "1d 0h"},
        {(86'400 + 3600 + 60 + 1) * 1000LL, "1d 1h"},
        {(5 * 86'400 + 23 * 3600 + 59 * 60) * 1000LL, "5d 23h"},
        {400LL * 86'400'000, "400d 0h"},
        {-1, "0s"},
        {-90'000'000, "0s"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(uptime(start, start.addMSecs(c.milliseconds)), QString::fromLatin1(c.expected))
            << c.milliseconds << " ms";
}

TEST(UptimeTest, CountsRealSecondsAcrossTimeZones)
{
    const QDateTime utc(QDate(2026, 3, 4), QTime(10, 0, 0), Qt::UTC);
    const QDateTime sameInstantElsewhere = utc.toOffsetFromUtc(9 * 3600);
    EXPECT_EQ(uptime(utc, sameInstantElsewhere.addSecs(125)), QStringLiteral("2m"));
}

TEST(ActivityKindStyleTest, LabelsAreRawValuesWithTheirColours)
{
    using Kind = ActivityEvent::Kind;
    struct Case {
        Kind kind;
        const char *label;
        ColorRole colour;
    };
    const Case cases[] = {
        {Kind::grant, "GRANT", ColorRole::green},
        {Kind::queue, "QUEUE", ColorRole::orange},
        {Kind::release, "RELEASE", ColorRole::secondaryLabel},
        {Kind::expire, "EXPIRE", ColorRole::orange},
        {Kind::timeout, "TIMEOUT", ColorRole::orange},
        {Kind::trip, "TRIP", ColorRole::red},
        {Kind::reset, "RESET", ColorRole::blue},
        {Kind::snapshot, "SNAP", ColorRole::purple},
        {Kind::rewind, "REWIND", ColorRole::blue},
    };
    ASSERT_EQ(ActivityEvent::allKinds().size(), int(std::size(cases)));
    for (const Case &c : cases) {
        EXPECT_EQ(activityKindLabel(c.kind), QString::fromLatin1(c.label));
        EXPECT_EQ(activityKindColor(c.kind), c.colour) << c.label;
    }
}

} // namespace
} // namespace tt
