#include <QDir>

#include "agents/IntegrationTarget.h"

#include <gtest/gtest.h>

using tt::IntegrationTarget;

namespace {

class HomeOverride
{
public:
    explicit HomeOverride(const QByteArray &value)
    {
        qputenv("TAVITRELVO_HOME", value);
        IntegrationTarget::resetHomeForTesting();
    }
    ~HomeOverride()
    {
        qunsetenv("TAVITRELVO_HOME");
        IntegrationTarget::resetHomeForTesting();
    }
};

TEST(IntegrationTargetTest, CasesInOrderWithNamesAndAgentIds)
{
    struct Row {
        const char *raw, *name, *agent;
    };
    const Row rows[] = {
        {"antigravity", "Antigravity (agy)", "agy"},
        {"claudeCode", "Claude Code", "claude-code"},
        {"qwenCode", "Qwen Code", "qwen-code"},
        {"qoder", "Qoder (IDE + CLI)", "qoder"},
        {"devin", "Devin CLI", "devin"},
        {"openCode", "OpenCode", "opencode"},
        {"cursor", "Cursor", "cursor"},
        {"windsurf", "Windsurf", "windsurf"},
        {"geminiCLI", "Gemini CLI", "gemini-cli"},
        {"codexCLI", "Codex CLI", "codex"},
    };
    const QList<IntegrationTarget> all = IntegrationTarget::allCases();
    ASSERT_EQ(all.size(), 10);
    for (qsizetype i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(all[i].rawValue(), QString::fromUtf8(rows[i].raw));
        EXPECT_EQ(all[i].id(), all[i].rawValue());
        EXPECT_EQ(all[i].name(), QString::fromUtf8(rows[i].name));
        EXPECT_EQ(all[i].agentName(), QString::fromUtf8(rows[i].agent));
        EXPECT_EQ(IntegrationTarget::fromRawValue(all[i].rawValue()), all[i]);
    }
}

TEST(IntegrationTargetTest, RawValueIsTheExactCaseName)
{
    EXPECT_EQ(IntegrationTarget::fromRawValue(QStringLiteral("codexCLI")), IntegrationTarget::codexCLI);
    for (const char *text : {"claude-code", "ClaudeCode", "claudecode", "", " claudeCode", "codex"})
        EXPECT_FALSE(IntegrationTarget::fromRawValue(QString::fromUtf8(text))) << text;
}

TEST(IntegrationTargetTest, PathsAreJoinedToTheHomeFolder)
{
    HomeOverride home("/tmp/h");
    EXPECT_EQ(IntegrationTarget(IntegrationTarget::claudeCode).configCandidates(),
              QStringList{"/tmp/h/.claude/settings.json"});
    EXPECT_EQ(IntegrationTarget(IntegrationTarget::openCode).configCandidates(),
              (QStringList{"/tmp/h/.config/opencode/opencode.json", "/tmp/h/.config/opencode/opencode.jsonc"}));
    EXPECT_EQ(IntegrationTarget(IntegrationTarget::codexCLI).configCandidates(),
              QStringList{"/tmp/h/.codex/config.toml"});

    // The macOS locations stay in their order; the Linux ones follow them.
    const QStringList qoder = IntegrationTarget(IntegrationTarget::qoder).installMarkers();
    ASSERT_GE(qoder.size(), 3);
    EXPECT_EQ(qoder.mid(0, 3),
              (QStringList{"/tmp/h/.qoder", "/Applications/Qoder.app", "/tmp/h/Applications/Qoder.app"}));
    const QStringList cursor = IntegrationTarget(IntegrationTarget::cursor).installMarkers();
    EXPECT_EQ(cursor.mid(0, 2), (QStringList{"/tmp/h/.cursor", "/Applications/Cursor.app"}));
    EXPECT_TRUE(cursor.contains("/usr/share/cursor"));

    for (IntegrationTarget target : IntegrationTarget::allCases()) {
        SCOPED_TRACE(target.rawValue().toStdString());
        EXPECT_FALSE(target.configCandidates().isEmpty());
        for (const QString &path : target.configCandidates() + target.installMarkers()) {
            EXPECT_TRUE(path.startsWith(u'/')) << path.toStdString();
            EXPECT_FALSE(path.contains(QStringLiteral("//"))) << path.toStdString();
        }
    }
}

TEST(IntegrationTargetTest, HomeIsReadOnceAndAnEmptyValueCountsAsUnset)
{
    {
        HomeOverride home("/tmp/first");
        EXPECT_EQ(IntegrationTarget::home(), "/tmp/first");
        qputenv("TAVITRELVO_HOME", "/tmp/second");
        EXPECT_EQ(IntegrationTarget::home(), "/tmp/first");
        EXPECT_EQ(IntegrationTarget(IntegrationTarget::cursor).configCandidates(),
                  QStringList{"/tmp/first/.cursor/mcp.json"});
    }
    {
        HomeOverride home("");
        EXPECT_EQ(IntegrationTarget::home(), QDir::homePath());
        EXPECT_NE(IntegrationTarget(IntegrationTarget::claudeCode).configCandidates().first(),
                  "/.claude/settings.json");
    }
    {
        HomeOverride home("/tmp/slash/");
        EXPECT_EQ(IntegrationTarget(IntegrationTarget::claudeCode).configCandidates().first(),
                  "/tmp/slash/.claude/settings.json");
    }
}

TEST(IntegrationTargetTest, LogoKeysAndEnforcement)
{
    QStringList keys, enforced;
    for (IntegrationTarget target : IntegrationTarget::allCases()) {
        keys.append(target.logoKey());
        if (target.isEnforced())
            enforced.append(target.rawValue());
    }
    EXPECT_EQ(keys, (QStringList{"antigravity", "claudeCode", "qwenCode", "qoder", "devin", "openCode", "cursor",
                                 "windsurf", "gemini", "codex"}));
    EXPECT_EQ(enforced, (QStringList{"claudeCode", "qwenCode", "qoder", "devin", "openCode", "geminiCLI", "codexCLI"}));
}

} // namespace
