#include "widgets/RelativeDate.h"

#include "core/Localization.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tt {
namespace {

class RelativeDateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AppSettings::setPathForTesting(dir.filePath(QStringLiteral("settings.ini")));
    }
    void TearDown() override { AppSettings::setPathForTesting(QString()); }

    QTemporaryDir dir;
    const QDateTime now = QDateTime(QDate(2026, 5, 20), QTime(15, 30, 0), Qt::LocalTime);
};

struct Case {
    qint64 secondsFromNow;
    const char *en;
    const char *ja;
    const char *zh;
};

// Named forms where the language has them ("yesterday"), numbers otherwise, in the largest unit.
const Case kCases[] = {
    {0, "now", "今", "现在"},
    {-30, "30 seconds ago", "30 秒前", "30秒钟前"},
    {-120, "2 minutes ago", "2 分前", "2分钟前"},
    {-3 * 3600, "3 hours ago", "3 時間前", "3小时前"},
    {-86400, "yesterday", "昨日", "昨天"},
    {-3 * 86400, "3 days ago", "3 日前", "3天前"},
    {-7 * 86400, "last week", "先週", "上周"},
    {300, "in 5 minutes", "5 分後", "5分钟后"},
};

TEST_F(RelativeDateTest, EnglishByDefault)
{
    AppLanguage(AppLanguage::en).store();
    for (const Case &c : kCases)
        EXPECT_EQ(relativeDateText(now.addSecs(c.secondsFromNow), now), QString::fromUtf8(c.en)) << c.secondsFromNow;
}

TEST_F(RelativeDateTest, FollowsTheInterfaceLanguage)
{
    AppLanguage(AppLanguage::ja).store();
    for (const Case &c : kCases)
        EXPECT_EQ(relativeDateText(now.addSecs(c.secondsFromNow), now), QString::fromUtf8(c.ja)) << c.secondsFromNow;
    AppLanguage(AppLanguage::zhHans).store();
    for (const Case &c : kCases)
        EXPECT_EQ(relativeDateText(now.addSecs(c.secondsFromNow), now), QString::fromUtf8(c.zh)) << c.secondsFromNow;
}

TEST_F(RelativeDateTest, AnInvalidDateGivesNoText)
{
    EXPECT_TRUE(relativeDateText(QDateTime(), now).isEmpty());
}

} // namespace
} // namespace tt
