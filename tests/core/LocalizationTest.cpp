#include "core/Localization.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <string_view>
#include <vector>

using namespace tt;

TEST(Localization, FormatsWithoutTranslation)
{
    EXPECT_EQ(L("to the version before %@", "claude-code"), "to the version before claude-code");
    EXPECT_EQ(L("100%% sure"), "100% sure");
    EXPECT_EQ(L("%d of %lld files", 3, qint64(1) << 40), "3 of 1099511627776 files");
    EXPECT_EQ(L("%2$@ then %1$@", "a", "b"), "b then a");
    EXPECT_EQ(L("no arguments %@"), "no arguments ");
    EXPECT_EQ(formatKey("%.1f s", {2.26}), "2.3 s");
    EXPECT_EQ(formatKey("trailing %", {}), "trailing %");
}

TEST(Localization, LanguageCasesAndLabels)
{
    QStringList raw;
    for (const AppLanguage &language : AppLanguage::allCases())
        raw << language.rawValue();
    EXPECT_EQ(raw, QStringList({"system", "en", "zh-Hans", "ja", "ko"}));
    EXPECT_EQ(AppLanguage(AppLanguage::ja).label(), "日本語");
    EXPECT_EQ(AppLanguage(AppLanguage::system).label(), "Same as system");
    EXPECT_FALSE(AppLanguage::fromRawValue("fr").has_value());
    EXPECT_EQ(AppLanguage::fromRawValue("zh-Hans")->value(), AppLanguage::zhHans);
}

TEST(Localization, StoredOverrideRoundTrip)
{
    QTemporaryDir dir;
    AppSettings::setPathForTesting(dir.filePath("TaviTrelvo.conf"));
    EXPECT_EQ(AppLanguage::current().value(), AppLanguage::system);

    AppLanguage(AppLanguage::en).store();
    EXPECT_EQ(QSettings(AppSettings::path(), QSettings::IniFormat).value("AppleLanguages").toStringList(),
              QStringList{"en"});
    EXPECT_EQ(AppLanguage::current().value(), AppLanguage::en);

    AppLanguage(AppLanguage::system).store();
    EXPECT_FALSE(QSettings(AppSettings::path(), QSettings::IniFormat).contains("AppleLanguages"));
    EXPECT_EQ(AppLanguage::current().value(), AppLanguage::system);

    const std::vector<std::pair<QVariant, AppLanguage::Value>> stored = {
        {QStringList{"ja", "en"}, AppLanguage::ja},
        {QStringList{"fr"}, AppLanguage::system},
        {QStringList{}, AppLanguage::system},
        {42, AppLanguage::system},
    };
    for (const auto &[value, expected] : stored) {
        {
            QSettings settings(AppSettings::path(), QSettings::IniFormat);
            settings.setValue("AppleLanguages", value);
        }
        EXPECT_EQ(AppLanguage::current().value(), expected) << value.toString().toStdString();
    }

    // As another process finds the file: a one-element list reads back as plain text.
    const std::vector<std::pair<QByteArray, AppLanguage::Value>> files = {
        {"AppleLanguages=ja", AppLanguage::ja},
        {"AppleLanguages=ko, en", AppLanguage::ko},
        {"AppleLanguages=fr", AppLanguage::system},
        {"AppleLanguages=", AppLanguage::system},
    };
    int fileNumber = 0;
    for (const auto &[text, expected] : files) {
        const QString path = dir.filePath(QStringLiteral("written-%1.conf").arg(++fileNumber));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + text + "\n");
        file.close();
        AppSettings::setPathForTesting(path);
        EXPECT_EQ(AppLanguage::current().value(), expected) << text.toStdString();
    }
    AppSettings::setPathForTesting({});
}

TEST(Localization, CompiledTranslationReordersArguments)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load("tavitrelvo_ja", ":/i18n"));
    QCoreApplication::installTranslator(&translator);
    const QString text = L("Could not back up %@ (%@).", "/h/.claude/settings.json", "Permission denied");
    const QString untranslated = L("not a key anyone translated %@", "x");
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(text, "/h/.claude/settings.json をバックアップできませんでした（Permission denied）。");
    EXPECT_EQ(untranslated, "not a key anyone translated x");
}

TEST(Localization, StartUpInstallsTheStoredLanguage)
{
    QTemporaryDir dir;
    AppSettings::setPathForTesting(dir.filePath("TaviTrelvo.conf"));
    const std::vector<std::pair<AppLanguage::Value, QString>> cases = {
        {AppLanguage::ja, "巻き戻しに失敗しました"},
        {AppLanguage::zhHans, "回退失败"},
        {AppLanguage::ko, "되돌리기 실패"},
        {AppLanguage::en, "Rewind failed"},
    };
    for (const auto &[language, text] : cases) {
        AppLanguage(language).store();
        AppLanguage::installTranslation();
        EXPECT_EQ(L("Rewind failed"), text) << AppLanguage(language).rawValue().toStdString();
    }
    AppSettings::setPathForTesting({});
}

// Every translation must use each argument of its English key exactly once, or a message would
// lose or repeat a file name.
TEST(Localization, TranslationsKeepEveryArgument)
{
    const QRegularExpression placeholder(R"(%(?:(\d+)\$)?(?:\.\d+)?(?:l{0,2})([@dif]))");
    auto arguments = [&](const QString &text) {
        QStringList found;
        int next = 0;
        for (auto it = placeholder.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            const int position = match.captured(1).isEmpty() ? ++next : match.captured(1).toInt();
            found << QString::number(position) + match.captured(2);
        }
        found.sort();
        return found;
    };
    // English holds only the plural forms of the count texts.
    for (const char *language : {"zh_CN", "ja", "ko", "en"}) {
        QFile file(QString(TT_TRANSLATIONS_DIR) + "/tavitrelvo_" + language + ".ts");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language;
        QXmlStreamReader xml(&file);
        QString source;
        bool numerus = false;
        int messages = 0;
        const auto check = [&](const QString &translation) {
            ++messages;
            EXPECT_FALSE(translation.isEmpty()) << language << ": " << source.toStdString();
            EXPECT_EQ(arguments(translation), arguments(source)) << language << ": " << source.toStdString();
            // A plural form shows its count.
            EXPECT_EQ(translation.count(QStringLiteral("%n")), numerus ? 1 : 0)
                << language << ": " << translation.toStdString();
        };
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"message")
                numerus = xml.attributes().value(QStringLiteral("numerus")) == u"yes";
            else if (xml.name() == u"source")
                source = xml.readElementText();
            else if (xml.name() == u"translation" && !numerus)
                check(xml.readElementText());
            else if (xml.name() == u"numerusform")
                check(xml.readElementText());
        }
        EXPECT_FALSE(xml.hasError()) << language << ": " << xml.errorString().toStdString();
        EXPECT_GT(messages, std::string_view(language) == "en" ? 5 : 10) << language;
    }
}

TEST(Localization, CountTextsTakeThePluralFormOfTheirCount)
{
    QTemporaryDir dir;
    AppSettings::setPathForTesting(dir.filePath("TaviTrelvo.conf"));
    const char *agents = "TaviTrelvo, %n agents";
    const char *tugOfWar = "Tug-of-war on %@: %@ keep reverting each other (%n reverts)";
    struct Case {
        AppLanguage::Value language;
        const char *key;
        qint64 count;
        QString expected;
    };
    const std::vector<Case> cases = {
        {AppLanguage::en, agents, 0, "TaviTrelvo, 0 agents"},
        {AppLanguage::en, agents, 1, "TaviTrelvo, 1 agent"},
        {AppLanguage::en, agents, 2, "TaviTrelvo, 2 agents"},
        {AppLanguage::en, agents, 3000000000, "TaviTrelvo, 3000000000 agents"},
        {AppLanguage::en, tugOfWar, 1, "Tug-of-war on f.txt: a & b keep reverting each other (1 revert)"},
        {AppLanguage::en, "%n things no table knows about %@", 1, "1 things no table knows about f.txt"},
        {AppLanguage::zhHans, agents, 1, "TaviTrelvo，1 个代理"},
        {AppLanguage::zhHans, tugOfWar, 1, "f.txt 出现拉锯：a & b 不断互相撤销（1 次）"},
        {AppLanguage::ja, agents, 2, "TaviTrelvo、エージェント 2 件"},
        {AppLanguage::ko, agents, 1, "TaviTrelvo, 에이전트 1개"},
        {AppLanguage::ko, "%n conflicts blocked since launch.", 3, "시작 후 충돌 3건을 차단했습니다."},
    };
    for (const Case &c : cases) {
        AppLanguage(c.language).store();
        AppLanguage::installTranslation();
        EXPECT_EQ(Ln(c.key, c.count, "f.txt", "a & b"), c.expected)
            << AppLanguage(c.language).rawValue().toStdString() << " " << c.count;
    }
    AppSettings::setPathForTesting({});
}
