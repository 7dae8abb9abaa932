#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// What the hook reads from an agent's hook input and its own command line.
namespace tt::hook {

// The tool's name for messages, "the tool" when the input has none.
std::string toolName(const nlohmann::json &input);

// Every file the edit changes, absolute, in the order of their resolved paths: the files named by
// the tool's path arguments (also per-file entries and lists of paths) and, for a patch tool
// only, those in its patch. Relative paths are taken from the input's "cwd", else the process's.
std::vector<std::string> editedFiles(const nlohmann::json &input);

// The agent name from "--agent ID" / "--agent=ID" (the last one wins), else $TAVITRELVO_AGENT,
// else "unknown-agent".
std::string agentName(const std::vector<std::string> &args);

struct Identity {
    std::string agent;                  // the holder the server sees
    std::optional<std::string> session; // none when the input names no session
};

// A holder of its own for each session (agent + ":" + the first 8 hex digits of the SHA-256 of
// the session id) and each Claude Code subagent (+ ":" + its "agent_id").
Identity identity(const std::string &agent, const nlohmann::json &input);

// The run's deadline in seconds: under the agent's own wait for the hook, lowered (never raised)
// by $TAVITRELVO_HOOK_DEADLINE.
double budgetFor(bool pre, const std::string &agent);

} // namespace tt::hook
