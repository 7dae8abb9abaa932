#pragma once

#include "hookclient/HookPaths.h"
#include "hookclient/ToolCall.h"

#include <string>
#include <vector>

// What the hook makes of a shell tool's call: the files its command plainly writes.
namespace tt::hook {

// The agents' shell tools: Claude Code's and Codex's "Bash", Qwen Code's and Gemini CLI's
// "run_shell_command", OpenCode's "bash", Codex's "shell", "exec_command" and "local_shell".
bool isShellTool(const ToolCall &call);

// The files the command plainly writes (ShellParser), absolute, in the order of their resolved
// paths, never one under /dev or /proc. Relative paths are taken from the tool's folder argument,
// itself relative to the input's "cwd" (else the process's folder). None when the command cannot
// be read: a shell hook never holds up a command for what it does not understand. `release`: for
// the "post" run, which gives back what either reading of a destination would have locked.
std::vector<std::string> shellWrittenFiles(const ToolCall &call, bool release, const Pulse &pulse = {});

} // namespace tt::hook
