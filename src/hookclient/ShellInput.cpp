#include "hookclient/ShellInput.h"

#include "hookclient/HookText.h"
#include "hookclient/ShellParser.h"

#include <algorithm>
#include <set>

namespace tt::hook {

namespace {

constexpr std::string_view kShellTools[] = {"bash", "run_shell_command", "shell", "exec_command", "local_shell"};

template <typename T, std::size_t N> const T &firstPresent(const std::array<T, N> &values)
{
    for (const T &value : values)
        if (value.present)
            return value;
    return values.back();
}

// Text that a shell could not be handed, or this reader could not follow.
bool unusable(std::string_view text)
{
    return text.find('\0') != std::string_view::npos || hasLoneSurrogate(text);
}

bool isSystemPath(std::string_view path)
{
    for (const std::string_view root : {std::string_view("/dev"), std::string_view("/proc")})
        if (path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/'))
            return true;
    return false;
}

// Where the command starts: the tool's folder argument, taken from "cwd"; none when unusable.
std::optional<std::string> startFolder(const ToolCall &call, const ToolCall::Files &files)
{
    std::string folder;
    if (call.cwd.isString && !strip(call.cwd.text).empty()) {
        if (call.cwd.overflowed)
            return std::nullopt;
        folder = call.cwd.text;
    } else {
        folder = currentFolder();
    }
    folder = expandUser(strip(folder));
    if (const ToolCall::Text &own = firstPresent(files.folders); own.isString && !strip(own.text).empty()) {
        if (own.overflowed)
            return std::nullopt;
        folder = joinPath(folder, expandUser(strip(own.text)));
    }
    if (unusable(folder))
        return std::nullopt;
    return folder;
}

// The paths the command writes, as the parser joined them; none when it cannot be read.
std::set<std::string> writtenPaths(const ToolCall &call, bool release)
{
    const ToolCall::Files &files = call.files[0].present ? call.files[0] : call.files[1];
    if (files.kind != ToolCall::Files::Kind::object)
        return {};
    const ToolCall::Command &command = firstPresent(files.commands);
    if (!command.present)
        return {};
    const std::optional<std::string> folder = startFolder(call, files);
    if (!folder)
        return {};
    ShellParser::Scan scan;
    scan.release = release;
    try {
        if (command.kind == ToolCall::Command::Kind::script) {
            if (command.script.overflowed || unusable(command.script.text))
                return {};
            ShellParser(command.script.text, folder, scan).parse();
        } else if (command.kind == ToolCall::Command::Kind::argv) {
            if (command.argv.overflowed() || !command.argvStrings || command.argv.paths().empty())
                return {};
            // One program and its arguments, each word as it is: no shell reads them.
            std::vector<ShellWord> words;
            for (const std::string &argument : command.argv.paths()) {
                if (unusable(argument))
                    return {};
                words.push_back({argument, true, true});
            }
            ShellParser({}, folder, scan).program(words);
        }
    } catch (const UnreadableCommand &) {
        return {};
    }
    return std::move(scan.written);
}

} // namespace

bool isShellTool(const ToolCall &call)
{
    const ToolCall::Text &name = firstPresent(call.toolName);
    if (!name.isString || name.overflowed)
        return false;
    std::string lower = name.text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    return std::find(std::begin(kShellTools), std::end(kShellTools), lower) != std::end(kShellTools);
}

std::vector<std::string> shellWrittenFiles(const ToolCall &call, bool release, const Pulse &pulse)
{
    std::size_t bytes = 0;
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const std::string &path : writtenPaths(call, release)) {
        bytes += path.size() + sizeof(std::string);
        if (bytes > ToolCall::kMaxPathBytes)
            return {}; // more than the hook keeps: not followed
        // One order for every agent, by the resolved path the server locks, as for an edit.
        std::string resolved = resolvedPath(path, pulse);
        if (!isSystemPath(resolved))
            keyed.emplace_back(std::move(resolved), path);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> files;
    for (auto &[resolved, path] : keyed)
        files.push_back(std::move(path));
    return files;
}

} // namespace tt::hook
