#pragma once

#include "agents/IntegrationTarget.h"
#include "core/Json.h"

#include <QString>

#include <functional>
#include <vector>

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
    int timeout;      // in the unit the target reads
};
// The events our hook entries go under for a target, in the order they are written; empty for a
// target without command hooks.
std::vector<HookEvent> hookEvents(IntegrationTarget target);

// The tool names each target with command hooks uses for file edits; empty for the others.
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

// Pre- and post-edit hook groups under "hooks" (Claude Code's format, shared by Qwen Code, Qoder,
// Devin and, with events of its own, Gemini CLI), for the target's events and matcher. `command`
// gives the hook command for a mode. Throws UnexpectedMember.
void applyToolHooks(Json &root, bool on, IntegrationTarget target,
                    const std::function<QString(const QString &mode)> &command);
// Whether one of our entries is among the groups of the target's pre-edit event; members of
// another JSON type read as empty, so this never throws.
bool hasToolHook(const Json &root, IntegrationTarget target);
// Our entry under "mcpServers"; `trusted` adds "trust": true, so an agent that asks before every
// tool call (Gemini CLI) runs our two lock tools without a prompt. Throws UnexpectedMember.
void applyMCP(Json &root, bool on, const QString &agent, const QString &python, const QString &mcpScript,
              bool trusted = false);
// Our entry in OpenCode's "mcp" map, directly under it when the file lists its servers there,
// else under "mcp" -> "servers". Throws UnexpectedMember.
void applyOpenCode(Json &root, bool on, const QString &python, const QString &mcpScript);
// Our plugin's path in OpenCode's "plugin" list; any entry naming our plugin file is taken as
// ours. Throws UnexpectedMember.
void applyOpenCodePlugin(Json &root, bool on, const QString &plugin);
// Whether OpenCode's "plugin" list names our plugin; never throws.
bool hasOpenCodePlugin(const Json &root);

// Our begin and end markers in a TOML text do not pair up (one without the other, or nested):
// where our block ends cannot be known, so nothing may be removed.
struct UnpairedMarkers {
};

// What our block in Codex's config.toml names.
struct CodexBlock {
    QString python;
    QString mcpScript;
    QString hookScript;
    // The file as Codex names it ($HOME/.codex/config.toml, links not resolved): it is part of
    // the key under which Codex keeps a hook's trust.
    QString configPath;
};

// A TOML basic string: backslash, double quote and control characters escaped.
QString tomlQuote(const QString &text);
// Codex's config.toml text with our managed blocks removed and, when on, one appended afresh
// in the text's own line endings: our MCP server, our pre- and post-edit hooks and the trust
// Codex asks of a hook before it runs it. Removing a block takes our lines, every table under
// mcp_servers.tavi-trelvo and our hooks' trust tables found inside it (Codex saves its settings
// there) and keeps every other line that landed between the markers where it stands. Throws
// UnpairedMarkers.
QString editCodexTOML(const QString &text, bool on, const CodexBlock &block);
// Whether the text holds our pre-edit hook and Codex trusts it (and it was not switched off):
// only then does Codex run it. False when the text does not parse.
bool hasCodexHook(const QString &text, const QString &configPath);
// The hash Codex trusts a command hook by: SHA-256 of the handler's group as compact JSON with
// sorted keys, as "sha256:" and lower-case hex. `event` is Codex's label ("pre_tool_use").
QString codexHookHash(const QString &event, const QString &matcher, const QString &command, int timeout);
// Whether toml++ accepts the text.
bool parsesAsTOML(const QString &text);

} // namespace tt::ConfigWriters
