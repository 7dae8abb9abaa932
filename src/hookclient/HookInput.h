#pragma once

#include "hookclient/HookPaths.h"
#include "hookclient/ToolCall.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What the hook makes of an agent's hook input and its own command line.
namespace tt::hook {

// The input names more than the hook keeps (ToolCall's limits): the edit cannot be locked.
struct TooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The tool's name for messages, "the tool" when the input has none.
std::string toolName(const ToolCall &call);

// Every file the edit changes, absolute, in the order of their resolved paths: the files named by
// the tool's path arguments (also per-file entries and lists of paths) and, for a patch tool
// only, those in its patch. Relative paths are taken from the input's "cwd", else the process's.
// `pulse` is called now and then during long work. Throws TooLarge.
std::vector<std::string> editedFiles(const ToolCall &call, const Pulse &pulse = {});

// The agent name from "--agent ID" / "--agent=ID" (the last one wins), else $TAVITRELVO_AGENT,
// else "unknown-agent".
std::string agentName(const std::vector<std::string> &args);

struct Identity {
    std::string agent;                  // the holder the server sees
    std::optional<std::string> session; // none when the input names no session
};

// A holder of its own for each session (agent + ":" + the first 8 hex digits of the SHA-256 of
// the session id) and each Claude Code subagent (+ ":" + its "agent_id"). Throws TooLarge.
Identity identity(const std::string &agent, const ToolCall &call);

// The run's deadline in seconds: under the agent's own wait for the hook, lowered (never raised)
// by $TAVITRELVO_HOOK_DEADLINE.
double budgetFor(bool pre, const std::string &agent);

} // namespace tt::hook
