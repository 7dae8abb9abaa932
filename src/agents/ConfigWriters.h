#pragma once

#include "agents/IntegrationTarget.h"
#include "core/Json.h"

#include <QString>

#include <array>
#include <functional>

// The edits applied to agents' own configuration files. Each edit first removes our old entry
// and, when turning on, adds one fresh entry, so repeating it never duplicates anything; every
// other member of the user's file stays as it was.
namespace tt::ConfigWriters {

// The server name the MCP script and our entries use, and the variable carrying the agent id.
inline const QString serverName = QStringLiteral("tavi-trelvo");
inline const QString agentVariable = QStringLiteral("TAVITRELVO_AGENT");

// Markers around the block we manage in Codex's config.toml.
inline const QString tomlBegin = QStringLiteral("# >>> tavi-trelvo (managed by TaviTrelvo) >>>");
inline const QString tomlEnd = QStringLiteral("# <<< tavi-trelvo <<<");

struct HookEvent {
    const char *key;
    const char *mode; // passed to the hook script
    int timeout;      // seconds
};
// In the order they are written.
inline constexpr std::array<HookEvent, 3> hookEvents = {{
    {"PreToolUse", "pre", 120},
    {"PostToolUse", "post", 15},
    {"PostToolUseFailure", "post", 15},
}};

// The tool names each hook target uses for file edits; empty for the MCP targets.
QString hookMatcher(IntegrationTarget target);

// A member on the edited path holds another kind of JSON value than the edit expects; `member`
// names it ("hooks.PreToolUse[0].hooks"). Nothing should be written.
struct UnexpectedMember {
    QString member;
};

// Quotes a path for the shell: '…', a single quote inside becoming '\''.
QString shellQuote(const QString &text);
// '<hook script>' <mode> --agent <agent id>
QString hookCommand(const QString &hookScript, const QString &mode, const QString &agent);

// Pre- and post-edit hook groups under "hooks" (Claude Code's format, shared by Qwen Code,
// Qoder and Devin). `command` gives the hook command for a mode. Throws UnexpectedMember.
void applyToolHooks(Json &root, bool on, const QString &matcher,
                    const std::function<QString(const QString &mode)> &command);
// Whether one of our entries is among the "PreToolUse" groups; members of another JSON type read as
// empty, so this never throws.
bool hasToolHook(const Json &root);
// Our entry under "mcpServers"; `trusted` adds "trust": true, so an agent that asks before every
// tool call (Gemini CLI) runs our two lock tools without a prompt. Throws UnexpectedMember.
void applyMCP(Json &root, bool on, const QString &agent, const QString &python, const QString &mcpScript,
              bool trusted = false);
// Our entry in OpenCode's "mcp" map, directly under it when the file lists its servers there,
// else under "mcp" -> "servers". Throws UnexpectedMember.
void applyOpenCode(Json &root, bool on, const QString &python, const QString &mcpScript);

// Our begin and end markers in a TOML text do not pair up (one without the other, or nested):
// where our block ends cannot be known, so nothing may be removed.
struct UnpairedMarkers {
};

// A TOML basic string: backslash, double quote and control characters escaped.
QString tomlQuote(const QString &text);
// Codex's config.toml text with our managed blocks removed and, when on, one appended afresh
// in the text's own line endings. Removing a block takes our lines and every table under
// mcp_servers.tavi-trelvo found inside it (Codex saves its settings for our server there) and
// keeps every other line that landed between the markers where it stands. Throws
// UnpairedMarkers.
QString editCodexTOML(const QString &text, bool on, const QString &python, const QString &mcpScript);
// Whether toml++ accepts the text.
bool parsesAsTOML(const QString &text);

} // namespace tt::ConfigWriters
