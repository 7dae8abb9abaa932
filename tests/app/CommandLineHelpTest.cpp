#include "app/CommandLineHelp.h"

#include "app/TerminalText.h"
#include "core/LaunchOptions.h"
#include "core/Localization.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tt {
namespace {

using Request = CommandLineHelp::Request;

TEST(CommandLineHelp, FindsARequestWhereItIsAnOptionOfItsOwn)
{
    const QString program = QStringLiteral("/usr/bin/tavitrelvo");
    const struct {
        QStringList arguments;
        Request expected;
    } cases[] = {
        {{}, Request::none},
        {{"--help"}, Request::help},
        {{"-h"}, Request::help},
        {{"--version"}, Request::version},
        {{"--headless", "--port", "50000", "--help"}, Request::help},
        {{"--unknown", "-h"}, Request::help},
        {{"--version", "--help"}, Request::version},
        {{"--help", "--integrate", "claudeCode", "on"}, Request::help},
        // Whole and case-sensitive, like every other option.
        {{"-help", "--HELP", "help", "--versions", "-v"}, Request::none},
        // The value of an option that takes one, however it looks.
        {{"--port", "--help"}, Request::none},
        {{"--data-dir", "--version"}, Request::none},
        {{"--pane", "-h"}, Request::none},
        {{"--render-ui", "--help"}, Request::none},
        {{"--render-demo", "--version"}, Request::none},
        // Everything after --integrate is the integrator's.
        {{"--integrate", "claudeCode", "--help"}, Request::none},
        {{"--integrate", "--version"}, Request::none},
    };
    for (const auto &[arguments, expected] : cases) {
        EXPECT_EQ(CommandLineHelp::requested(QStringList{program} + arguments), expected)
            << arguments.join(u' ').toStdString();
    }
    // The program path is never read.
    EXPECT_EQ(CommandLineHelp::requested({QStringLiteral("--help")}), Request::none);
}

TEST(CommandLineHelp, VersionTextIsTheProductAndTheBuildVersion)
{
    EXPECT_EQ(CommandLineHelp::versionText(), QStringLiteral("TaviTrelvo 1.1.1"));
}

// In every language the usage text names every option and fits an 80-column terminal.
TEST(CommandLineHelp, UsageTextFitsEightyColumnsInEveryLanguage)
{
    QTemporaryDir dir;
    AppSettings::setPathForTesting(dir.filePath(QStringLiteral("TaviTrelvo.conf")));
    const std::pair<AppLanguage::Value, QString> languages[] = {
        {AppLanguage::en, QStringLiteral("Lock-server options:")},
        {AppLanguage::zhHans, QStringLiteral("锁服务器选项：")},
        {AppLanguage::ja, QStringLiteral("ロックサーバーのオプション：")},
        {AppLanguage::ko, QStringLiteral("잠금 서버 옵션:")},
    };
    for (const auto &[language, heading] : languages) {
        SCOPED_TRACE(AppLanguage(language).rawValue().toStdString());
        AppLanguage(language).store();
        AppLanguage::installTranslation();
        const QString text = CommandLineHelp::usageText();
        EXPECT_TRUE(text.contains(heading)) << text.toStdString();
        for (const LaunchOptions::Option &option : LaunchOptions::recognisedOptions())
            EXPECT_TRUE(text.contains(QStringLiteral("\n  ") + option.name.toString() + u' '))
                << option.name.toString().toStdString();
        for (const QString &line : text.split(u'\n'))
            EXPECT_LE(TerminalText::width(line), 80) << line.toStdString();
    }
    AppLanguage(AppLanguage::en).store();
    AppLanguage::installTranslation();
    AppSettings::setPathForTesting({});
}

} // namespace
} // namespace tt
