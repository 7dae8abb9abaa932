#include "IntegrationSandbox.h"

#include "agents/IntegrationCli.h"

#include <QTextStream>

#include <gtest/gtest.h>

using namespace tt;
using tt::test::IntegrationSandbox;

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString usage = QStringLiteral("usage: TaviTrelvo --integrate "
                                     "<antigravity|claudeCode|qwenCode|qoder|devin|openCode|cursor|windsurf|"
                                     "geminiCLI|codexCLI> on|off|status\n"
                                     "  enforced (a hook runs before every edit): claudeCode, qwenCode, qoder, devin, "
                                     "openCode, geminiCLI, codexCLI\n"
                                     "  advisory (MCP tools the model may call): antigravity, cursor, windsurf\n");

class IntegrationCliTest : public ::testing::Test
{
protected:
    // Runs the command line as the entry would: `words` follow "--integrate".
    int run(const QStringList &words)
    {
        output.clear();
        LaunchOptions options;
        options.dataDir = sandbox.dataDir();
        QTextStream out(&output);
        return runIntegrationCLI(words, options, out);
    }

    QStringList lines() const { return output.split(u'\n', Qt::SkipEmptyParts); }

    IntegrationSandbox sandbox;
    QString output;
};

TEST_F(IntegrationCliTest, UsageForAMissingOrUnknownTarget)
{
    for (const QStringList &words :
         {QStringList{}, QStringList{"claude-code", "on"}, QStringList{"--data-dir", "x"}, QStringList{"ClaudeCode"}}) {
        EXPECT_EQ(run(words), 64) << words.join(u' ').toStdString();
        EXPECT_EQ(output, usage);
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox.dataDir()));
}

TEST_F(IntegrationCliTest, StatusWritesNothing)
{
    for (const QStringList &words :
         {QStringList{"codexCLI"}, QStringList{"codexCLI", "status"}, QStringList{"codexCLI", "maybe", "on"}}) {
        EXPECT_EQ(run(words), 0);
        const bool detected = IntegrationSandbox::installedOutsideHome(IntegrationTarget::codexCLI);
        EXPECT_EQ(output, QStringLiteral("Codex CLI: disabled (") + (detected ? "detected" : "not detected") +
                              QStringLiteral(") ") + sandbox.path(".codex/config.toml") + u'\n');
    }
    EXPECT_TRUE(QDir(sandbox.home()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(IntegrationCliTest, OnTwiceReportsTheBackupOfTheFirstRun)
{
    const QString settings = sandbox.path(".claude/settings.json");
    EXPECT_EQ(run({"claudeCode", "on"}), 0);
    EXPECT_EQ(lines(), QStringList{"Claude Code: enabled (detected) " + settings});
    const QByteArray first = IntegrationSandbox::read(settings);
    EXPECT_TRUE(QFileInfo(sandbox.dataDir() + "/bin/tavi-trelvo-hook.sh").isFile());
    EXPECT_TRUE(first.contains(sandbox.dataDir().toUtf8() + "/bin/tavi-trelvo-hook.sh"));

    EXPECT_EQ(run({"claudeCode", "on"}), 0);
    ASSERT_EQ(lines().size(), 2) << output.toStdString();
    EXPECT_EQ(lines()[0], "Claude Code: enabled (detected) " + settings);
    ASSERT_TRUE(lines()[1].startsWith("backup: " + sandbox.backups() + "/claudeCode-"));
    EXPECT_EQ(IntegrationSandbox::read(lines()[1].mid(8)), first);

    EXPECT_EQ(run({"claudeCode", "off"}), 0);
    EXPECT_TRUE(lines()[0].startsWith("Claude Code: disabled (detected) "));
}

TEST_F(IntegrationCliTest, AnErrorEndsWithExitOne)
{
    const QString settings = sandbox.write(".gemini/settings.json", "{ /* keys */ }");
    EXPECT_EQ(run({"geminiCLI", "on"}), 1);
    EXPECT_EQ(lines(), (QStringList{"Gemini CLI: disabled (detected) " + settings,
                                    "error: " + settings + " is not plain JSON (comments?). Left untouched."}));
    EXPECT_EQ(IntegrationSandbox::read(settings), "{ /* keys */ }");

    // The state alone reports an unreadable configuration too.
    EXPECT_EQ(run({"geminiCLI"}), 1);
    EXPECT_EQ(lines().size(), 2);
}

} // namespace
