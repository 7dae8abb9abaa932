#include "widgets/RelativeDate.h"

#include "core/Localization.h"
#include "widgets/Theme.h"

#include <gtest/gtest.h>

#include <QRawFont>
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

// The CJK faces are cut to the characters the program shows: the formatter's words are among them.
TEST_F(RelativeDateTest, EveryWordHasAGlyphInTheLanguagesFace)
{
    Theme::registerFonts();
    struct Language {
        AppLanguage::Value language;
        const char *family;
    };
    const Language languages[] = {
        {AppLanguage::zhHans, "TaviTrelvo CJK SC"},
        {AppLanguage::ja, "TaviTrelvo CJK JP"},
        {AppLanguage::ko, "TaviTrelvo CJK KR"},
    };
    const qint64 minute = 60, hour = 3600, day = 86400;
    const qint64 offsets[] = {0,         -1,        -5,       5,          -minute,   -7 * minute, 7 * minute, -hour,
                              2 * hour,  -day,      day,      -2 * day,   2 * day,   -3 * day,    -7 * day,   7 * day,
                              -21 * day, -40 * day, 40 * day, -400 * day, 400 * day, -800 * day};
    for (const Language &l : languages) {
        AppLanguage(l.language).store();
        QFont font(QString::fromLatin1(l.family));
        font.setPixelSize(13);
        const QRawFont cjk = QRawFont::fromFont(font);
        QFont latinFont(QStringLiteral("DejaVu Sans"));
        latinFont.setPixelSize(13);
        const QRawFont latin = QRawFont::fromFont(latinFont);
        ASSERT_EQ(cjk.familyName(), QString::fromLatin1(l.family));
        for (const qint64 offset : offsets) {
            const QString text = relativeDateText(now.addSecs(offset), now);
            ASSERT_FALSE(text.isEmpty());
            for (const uint c : text.toUcs4())
                EXPECT_TRUE(QChar::isSpace(c) || latin.supportsCharacter(c) || cjk.supportsCharacter(c))
                    << l.family << ": " << text.toStdString();
        }
    }
}

TEST_F(RelativeDateTest, AnInvalidDateGivesNoText)
{
    EXPECT_TRUE(relativeDateText(QDateTime(), now).isEmpty());
}

} // namespace
} // namespace tt
