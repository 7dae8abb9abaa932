#include "hookclient/HookInput.h"

#include "hookclient/HookPaths.h"
#include "hookclient/HookText.h"
#include "hookclient/Sha256.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace tt::hook {

namespace {

using nlohmann::json;

// Where the agents' edit tools name the file they change.
constexpr const char *kPathKeys[] = {"file_path", "path", "filePath", "notebook_path", "absolute_path"};
// Edit tools that change several files list them under one of these, one object per file.
constexpr const char *kMultiFileKeys[] = {"edits", "files", "changes"};
constexpr const char *kListKeys[] = {"file_paths", "paths", "filePaths"};
// The argument holding the patch text of a patch tool (Codex and Devin "input", OpenCode
// "patchText"); nothing else is ever read as a patch, so a patch quoted inside a file's new
// content locks nothing.
constexpr const char *kPatchKeys[] = {"input", "patch", "patchText"};
constexpr std::string_view kPatchMarkers[] = {"*** Update File:", "*** Add File:", "*** Delete File:", "*** Move to:"};

// The agents' forms: the first key when it is present (whatever its value), else the second.
const json *member(const json &object, const char *key, const char *otherKey = nullptr)
{
    if (!object.is_object())
        return nullptr;
    if (const auto found = object.find(key); found != object.end())
        return &*found;
    if (otherKey)
        if (const auto found = object.find(otherKey); found != object.end())
            return &*found;
    return nullptr;
}

void takePaths(const json *value, std::vector<std::string> &found)
{
    if (!value)
        return;
    if (value->is_string())
        found.push_back(value->get<std::string>());
    else if (value->is_array())
        for (const json &item : *value)
            if (item.is_string())
                found.push_back(item.get<std::string>());
}

void takeNamedPaths(const json &object, std::vector<std::string> &found)
{
    for (const char *key : kPathKeys)
        takePaths(member(object, key), found);
}

void takePatchPaths(std::string_view patch, std::vector<std::string> &found)
{
    for (const std::string_view line : splitLines(patch))
        for (const std::string_view marker : kPatchMarkers)
            if (line.starts_with(marker))
                if (const std::string_view path = strip(line.substr(marker.size())); !path.empty())
                    found.emplace_back(path);
}

std::string workingFolder()
{
    std::vector<char> cwd(PATH_MAX + 1);
    if (!::getcwd(cwd.data(), cwd.size()))
        throw std::system_error(errno, std::generic_category(), "getcwd");
    return cwd.data();
}

bool isPatchTool(const json &input)
{
    std::string name = toolName(input);
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return name.find("patch") != std::string::npos;
}

} // namespace

std::string toolName(const json &input)
{
    const json *name = member(input, "tool_name", "toolName");
    return name && name->is_string() && !name->get_ref<const std::string &>().empty() ? name->get<std::string>()
                                                                                      : "the tool";
}

std::vector<std::string> editedFiles(const json &input)
{
    std::vector<std::string> found;
    const json *toolInput = member(input, "tool_input", "toolInput");
    const bool patchTool = isPatchTool(input);
    if (toolInput && toolInput->is_object()) {
        takeNamedPaths(*toolInput, found);
        for (const char *key : kListKeys)
            takePaths(member(*toolInput, key), found);
        for (const char *key : kMultiFileKeys)
            if (const json *entries = member(*toolInput, key); entries && entries->is_array())
                for (const json &entry : *entries)
                    if (entry.is_object())
                        takeNamedPaths(entry, found);
        if (patchTool)
            for (const char *key : kPatchKeys)
                if (const json *patch = member(*toolInput, key); patch && patch->is_string())
                    takePatchPaths(patch->get_ref<const std::string &>(), found);
    } else if (toolInput && toolInput->is_string() && patchTool) {
        takePatchPaths(toolInput->get_ref<const std::string &>(), found); // the whole input is the patch
    }

    const json *cwdValue = member(input, "cwd");
    std::string cwd = cwdValue && cwdValue->is_string() ? cwdValue->get<std::string>() : std::string();
    if (strip(cwd).empty())
        cwd = workingFolder();
    cwd = expandUser(strip(cwd));

    std::set<std::string> absolute;
    for (const std::string &written : found) {
        // As the agents' tools read a path: surrounding blanks dropped, "~" for the home folder.
        const std::string path = expandUser(strip(written));
        if (!path.empty())
            absolute.insert(path.starts_with('/') ? path : joinPath(cwd, path));
    }
    // One order for every agent, by the resolved path the server locks: two edits that reach the
    // same files through different symbolic links then cannot wait for each other forever.
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const std::string &path : absolute)
        keyed.emplace_back(resolvedPath(path), path);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> files;
    for (auto &[resolved, path] : keyed)
        files.push_back(std::move(path));
    return files;
}

std::string agentName(const std::vector<std::string> &args)
{
    const char *variable = ::getenv("TAVITRELVO_AGENT");
    std::string agent = variable ? variable : "";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--agent" && i + 1 < args.size())
            agent = args[i + 1];
        else if (args[i].starts_with("--agent="))
            agent = args[i].substr(8);
    }
    return agent.empty() ? "unknown-agent" : agent;
}

Identity identity(const std::string &agent, const json &input)
{
    // Two sessions of one agent must never share an agent id or a session: the server would
    // grant one of them the locks the other holds. Subagents of one session edit side by side
    // as well, so each is a holder of its own.
    Identity who{agent, std::nullopt};
    if (const json *session = member(input, "session_id", "sessionId");
        session && session->is_string() && !session->get_ref<const std::string &>().empty()) {
        who.session = session->get<std::string>();
        who.agent.append(1, ':').append(sha256Hex(*who.session), 0, 8);
    }
    if (const json *subagent = member(input, "agent_id");
        subagent && subagent->is_string() && !subagent->get_ref<const std::string &>().empty()) {
        const std::string &id = subagent->get_ref<const std::string &>();
        who.agent.append(1, ':').append(id);
        if (who.session)
            who.session->append(1, ':').append(id);
    }
    return who;
}

double budgetFor(bool pre, const std::string &agent)
{
    // The agents allow 120 s for "pre" and 15 s for "post"; Qwen Code waits at most 60 s for any
    // PreToolUse hook, whatever its configured timeout says.
    double seconds = pre ? 110.0 : 12.0;
    if (pre && agent.substr(0, agent.find(':')) == "qwen-code")
        seconds = 45.0;
    if (const char *variable = ::getenv("TAVITRELVO_HOOK_DEADLINE")) {
        const std::string text(strip(variable));
        char *end = nullptr;
        const double override = text.empty() ? 0 : std::strtod(text.c_str(), &end);
        if (!text.empty() && end == text.c_str() + text.size() && override > 0 && override < seconds)
            seconds = override;
    }
    return seconds;
}

} // namespace tt::hook
