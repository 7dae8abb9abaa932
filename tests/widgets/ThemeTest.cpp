#include "widgets/Theme.h"

#include "core/Localization.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace tt {
namespace {

class ThemeTest : public ::testing::Test
{
protected:
    void SetUp() override { Theme::current().useFixedLightPalette(); }
    void TearDown() override { Theme::current().useFixedLightPalette(); }
};

TEST_F(ThemeTest, TextStylesArePixelSizes)
{
    struct Case {
        TextStyle style;
        int pixels;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {TextStyle::title, 22, QFont::Normal},       {TextStyle::title2, 17, QFont::Normal},
        {TextStyle::title3, 15, QFont::Normal},      {TextStyle::headline, 13, QFont::Bold},
        {TextStyle::body, 13, QFont::Normal},        {TextStyle::callout, 12, QFont::Normal},
        {TextStyle::subheadline, 11, QFont::Normal}, {TextStyle::footnote, 10, QFont::Normal},
        {TextStyle::caption, 10, QFont::Normal},     {TextStyle::caption2, 10, QFont::Medium},
    };
    for (const Case &c : cases) {
        const QFont font = Theme::current().font(c.style);
        EXPECT_EQ(font.pixelSize(), c.pixels);
        EXPECT_EQ(font.pointSize(), -1) << "a point size would scale with the screen's DPI";
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_NE(font.hintingPreference(), QFont::PreferDefaultHinting);
    }
    EXPECT_EQ(Theme::current().font(TextStyle::body, FontDesign::standard, QFont::DemiBold).weight(), QFont::DemiBold);
    EXPECT_EQ(Theme::current().font(19.2).pixelSize(), 19);
}

TEST_F(ThemeTest, FontsComeFromTheResources)
{
    const QFont sans = Theme::current().font(TextStyle::body);
    const QFont mono = Theme::current().font(TextStyle::body, FontDesign::monospaced);
    EXPECT_EQ(QFontInfo(sans).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QFontInfo(mono).family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(QFontInfo(mono).fixedPitch());
    const QStringList families = QFontDatabase::families();
    for (const char *family : {"Material Icons", "TaviTrelvo CJK SC", "TaviTrelvo CJK JP", "TaviTrelvo CJK KR"})
        EXPECT_TRUE(families.contains(QString::fromLatin1(family))) << family;
}

// Han characters differ by region: the interface language's own face comes first.
TEST_F(ThemeTest, TheInterfaceLanguagePicksTheCjkFace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppSettings::setPathForTesting(dir.filePath(QStringLiteral("settings.ini")));
    struct Case {
        AppLanguage::Value language;
        const char *first;
    };
    const Case cases[] = {
        {AppLanguage::zhHans, "TaviTrelvo CJK SC"},
        {AppLanguage::ja, "TaviTrelvo CJK JP"},
        {AppLanguage::ko, "TaviTrelvo CJK KR"},
        {AppLanguage::en, "TaviTrelvo CJK SC"},
    };
    for (const Case &c : cases) {
        AppLanguage(c.language).store();
        Theme::current().refreshLanguage();
        for (const FontDesign design : {FontDesign::standard, FontDesign::monospaced}) {
            const QStringList families = Theme::current().font(TextStyle::body, design).families();
            ASSERT_EQ(families.size(), 4);
            EXPECT_EQ(families[0], design == FontDesign::monospaced ? u"DejaVu Sans Mono" : u"DejaVu Sans");
            EXPECT_EQ(families[1], QString::fromLatin1(c.first));
        }
    }
    AppSettings::setPathForTesting(QString());
    Theme::current().refreshLanguage();
}

// Every character of the translations must have a glyph in the fonts the theme names for that
// language (no boxes in a Chinese, Japanese or Korean interface).
TEST_F(ThemeTest, TranslatedTextsHaveGlyphs)
{
    Theme::registerFonts();
    const auto raw = [](const QString &family, int weight) {
        QFont font(family);
        font.setPixelSize(13);
        font.setWeight(QFont::Weight(weight));
        return QRawFont::fromFont(font);
    };
    struct Case {
        const char *file;
        const char *family;
    };
    const Case cases[] = {
        {"tavitrelvo_zh_CN.ts", "TaviTrelvo CJK SC"},
        {"tavitrelvo_ja.ts", "TaviTrelvo CJK JP"},
        {"tavitrelvo_ko.ts", "TaviTrelvo CJK KR"},
    };
    for (const Case &c : cases) {
        QFile file(QDir(QStringLiteral(TT_TRANSLATIONS_DIR)).filePath(QString::fromLatin1(c.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
        QString characters;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"translation")
                characters += xml.readElementText(QXmlStreamReader::IncludeChildElements); // plural forms too
        }
        ASSERT_FALSE(characters.isEmpty());
        for (const int weight : {QFont::Normal, QFont::Bold}) {
            const QRawFont latin = raw(QStringLiteral("DejaVu Sans"), weight);
            const QRawFont cjk = raw(QString::fromLatin1(c.family), weight);
            ASSERT_EQ(cjk.familyName(), QString::fromLatin1(c.family));
            QString missing;
            for (const uint codePoint : characters.toUcs4()) {
                if (QChar::isSpace(codePoint) || latin.supportsCharacter(codePoint) || cjk.supportsCharacter(codePoint))
                    continue;
                if (!missing.contains(QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1)))
                    missing += QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1);
            }
            EXPECT_TRUE(missing.isEmpty()) << c.family << " weight " << weight << ": " << missing.toStdString();
        }
    }
}

TEST_F(ThemeTest, TheFixedPaletteIsTheLightOne)
{
    const Theme &theme = Theme::current();
    EXPECT_FALSE(theme.isDark());
    EXPECT_EQ(theme.color(ColorRole::green), QColor(0x28, 0xCD, 0x41));
    EXPECT_EQ(theme.color(ColorRole::red), QColor(0xFF, 0x3B, 0x30));
    EXPECT_EQ(theme.color(ColorRole::windowBackground), QColor(0xEC, 0xEC, 0xEC));
    EXPECT_EQ(theme.color(ColorRole::label).rgb() & 0xFFFFFF, 0u);
    // Falling emphasis: each label level is fainter than the one before.
    const ColorRole levels[] = {ColorRole::label, ColorRole::secondaryLabel, ColorRole::tertiaryLabel,
                                ColorRole::quaternaryLabel};
    for (int i = 1; i < 4; ++i)
        EXPECT_LT(theme.color(levels[i]).alpha(), theme.color(levels[i - 1]).alpha());
    EXPECT_NEAR(theme.color(ColorRole::orange, 0.13).alphaF(), 0.13, 0.01);
    EXPECT_NEAR(theme.color(ColorRole::quaternaryLabel, 0.5).alphaF(), 0.05, 0.01);
}

TEST_F(ThemeTest, FollowsTheDesktopPalette)
{
    Theme &theme = Theme::current();
    int changes = 0;
    const auto connection = QObject::connect(&theme, &Theme::changed, [&] { ++changes; });

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::Highlight, QColor(0xE9, 0x54, 0x20));
    theme.followPalette(dark);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.color(ColorRole::accent), QColor(0xE9, 0x54, 0x20));
    EXPECT_EQ(theme.color(ColorRole::windowBackground), QColor(0x2B, 0x2B, 0x2B));
    EXPECT_EQ(theme.color(ColorRole::textBackground), QColor(0x1E, 0x1E, 0x1E));
    EXPECT_EQ(theme.color(ColorRole::label).rgb() & 0xFFFFFF, 0xF0F0F0u);
    EXPECT_EQ(theme.palette().color(QPalette::Highlight), QColor(0xE9, 0x54, 0x20));

    QPalette light = dark;
    light.setColor(QPalette::Window, QColor(0xF6, 0xF5, 0xF4));
    light.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    theme.followPalette(light);
    EXPECT_FALSE(theme.isDark());

    theme.useFixedLightPalette();
    EXPECT_EQ(theme.color(ColorRole::accent), QColor(0x00, 0x7A, 0xFF));
    EXPECT_EQ(changes, 3);
    QObject::disconnect(connection);
}

} // namespace
} // namespace tt
