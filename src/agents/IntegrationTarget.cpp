#include "agents/IntegrationTarget.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace tt {

namespace {

QMutex homeMutex;
std::optional<QString> cachedHome;

QString underHome(const QString &entry)
{
    if (entry.startsWith(u'/'))
        return entry;
    QString base = IntegrationTarget::home();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u'/' + entry;
}

QStringList underHome(std::initializer_list<const char16_t *> entries)
{
    QStringList paths;
    paths.reserve(qsizetype(entries.size()));
    for (const char16_t *entry : entries)
        paths.append(underHome(QString::fromUtf16(entry)));
    return paths;
}

} // namespace

QList<IntegrationTarget> IntegrationTarget::allCases()
{
    return {antigravity, claudeCode, qwenCode, qoder, devin, openCode, cursor, windsurf, geminiCLI, codexCLI};
}

std::optional<IntegrationTarget> IntegrationTarget::fromRawValue(const QString &raw)
{
    for (IntegrationTarget target : allCases()) {
        if (target.rawValue() == raw)
            return target;
    }
    return std::nullopt;
}

QString IntegrationTarget::rawValue() const
{
    switch (m_value) {
    case antigravity: return QStringLiteral("antigravity");
    case claudeCode: return QStringLiteral("claudeCode");
    case qwenCode: return QStringLiteral("qwenCode");
    case qoder: return QStringLiteral("qoder");
    case devin: return QStringLiteral("devin");
    case openCode: return QStringLiteral("openCode");
    case cursor: return QStringLiteral("cursor");
    case windsurf: return QStringLiteral("windsurf");
    case geminiCLI: return QStringLiteral("geminiCLI");
    case codexCLI: return QStringLiteral("codexCLI");
    }
    return {};
}

QString IntegrationTarget::name() const
{
    switch (m_value) {
    case antigravity: return QStringLiteral("Antigravity (agy)");
    case claudeCode: return QStringLiteral("Claude Code");
    case qwenCode: return QStringLiteral("Qwen Code");
    case qoder: return QStringLiteral("Qoder (IDE + CLI)");
    case devin: return QStringLiteral("Devin CLI");
    case openCode: return QStringLiteral("OpenCode");
    case cursor: return QStringLiteral("Cursor");
    case windsurf: return QStringLiteral("Windsurf");
    case geminiCLI: return QStringLiteral("Gemini CLI");
    case codexCLI: return QStringLiteral("Codex CLI");
    }
    return {};
}

QString IntegrationTarget::agentName() const
{
    switch (m_value) {
    case antigravity: return QStringLiteral("agy");
    case claudeCode: return QStringLiteral("claude-code");
    case qwenCode: return QStringLiteral("qwen-code");
    case qoder: return QStringLiteral("qoder");
    case devin: return QStringLiteral("devin");
    case openCode: return QStringLiteral("opencode");
    case cursor: return QStringLiteral("cursor");
    case windsurf: return QStringLiteral("windsurf");
    case geminiCLI: return QStringLiteral("gemini-cli");
    case codexCLI: return QStringLiteral("codex");
    }
    return {};
}

QStringList IntegrationTarget::configCandidates() const
{
    switch (m_value) {
    case antigravity: return underHome({u".gemini/antigravity/mcp_config.json", u".antigravity/mcp_config.json"});
    case claudeCode: return underHome({u".claude/settings.json"});
    case qwenCode: return underHome({u".qwen/settings.json"});
    case qoder: return underHome({u".qoder/settings.json"});
    case devin: return underHome({u".config/devin/config.json"});
    case openCode: return underHome({u".config/opencode/opencode.json", u".config/opencode/opencode.jsonc"});
    case cursor: return underHome({u".cursor/mcp.json"});
    case windsurf: return underHome({u".codeium/windsurf/mcp_config.json"});
    case geminiCLI: return underHome({u".gemini/settings.json"});
    case codexCLI: return underHome({u".codex/config.toml"});
    }
    return {};
}

// The macOS locations come first; after them the Linux locations of each program's official
// packages (.deb into /usr/share and /usr/bin), npm global installs and per-user installers.
QStringList IntegrationTarget::installMarkers() const
{
    switch (m_value) {
    case antigravity:
        return underHome({u".gemini/antigravity", u"/Applications/Antigravity.app", u"Applications/Antigravity.app",
                          u"/usr/share/antigravity", u"/usr/bin/antigravity", u".local/bin/agy",
                          u"/usr/local/bin/agy"});
    case claudeCode: return underHome({u".claude", u".local/bin/claude", u"/usr/local/bin/claude", u"/usr/bin/claude"});
    case qwenCode:
        return underHome({u".qwen/settings.json", u".local/lib/qwen-code", u"/opt/homebrew/bin/qwen",
                          u"/usr/local/bin/qwen", u".local/bin/qwen", u"/usr/bin/qwen"});
    case qoder:
        return underHome({u".qoder", u"/Applications/Qoder.app", u"Applications/Qoder.app", u"/usr/share/qoder",
                          u"/usr/bin/qoder", u".local/bin/qodercli", u"/usr/local/bin/qodercli"});
    case devin:
        return underHome({u".config/devin", u".local/bin/devin", u"/Applications/Devin.app", u"/usr/local/bin/devin",
                          u"/usr/bin/devin"});
    case openCode:
        return underHome({u".config/opencode", u".opencode", u"/opt/homebrew/bin/opencode",
                          u"/Applications/OpenCode.app", u".local/bin/opencode", u"/usr/local/bin/opencode",
                          u"/usr/bin/opencode"});
    case cursor:
        return underHome({u".cursor", u"/Applications/Cursor.app", u"/usr/share/cursor", u"/usr/bin/cursor",
                          u"/opt/Cursor", u".local/bin/cursor-agent"});
    case windsurf:
        return underHome(
            {u".codeium/windsurf", u"/Applications/Windsurf.app", u"/usr/share/windsurf", u"/usr/bin/windsurf"});
    case geminiCLI:
        return underHome({u".gemini/settings.json", u"/opt/homebrew/bin/gemini", u"/usr/local/bin/gemini",
                          u"/usr/bin/gemini", u".local/bin/gemini"});
    case codexCLI: return underHome({u".codex", u"/usr/local/bin/codex", u"/usr/bin/codex", u".local/bin/codex"});
    }
    return {};
}

QString IntegrationTarget::logoKey() const
{
    switch (m_value) {
    case geminiCLI: return QStringLiteral("gemini");
    case codexCLI: return QStringLiteral("codex");
    default: return rawValue();
    }
}

bool IntegrationTarget::isEnforced() const
{
    switch (m_value) {
    case claudeCode:
    case qwenCode:
    case qoder:
    case devin:
    case openCode:
    case geminiCLI:
    case codexCLI: return true;
    default: return false;
    }
}

QString IntegrationTarget::home()
{
    QMutexLocker lock(&homeMutex);
    if (!cachedHome) {
        // An empty value counts as unset: joined to "", every configuration would sit at the root.
        const QString fromEnv = qEnvironmentVariable("TAVITRELVO_HOME");
        cachedHome = fromEnv.isEmpty() ? QDir::homePath() : fromEnv;
    }
    return *cachedHome;
}

void IntegrationTarget::resetHomeForTesting()
{
    QMutexLocker lock(&homeMutex);
    cachedHome.reset();
}

} // namespace tt
