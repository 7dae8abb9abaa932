#include "hookclient/HookInput.h"

#include "hookclient/HookPaths.h"
#include "hookclient/HookText.h"
#include "hookclient/Sha256.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace tt::hook {

namespace {

const ToolCall::Text &firstPresent(const std::array<ToolCall::Text, 2> &texts)
{
    return texts[0].present ? texts[0] : texts[1];
}

// Python stops at a lone surrogate when it hands a text to the system or encodes it for the
// server.
void requireUnicode(const std::string &text, const char *what)
{
    if (hasLoneSurrogate(text))
        throw std::invalid_argument(std::string(what) + " in the hook input is not valid Unicode");
}

bool isPatchTool(const ToolCall &call)
{
    const std::size_t which = call.toolName[0].present ? 0 : 1;
    return call.toolName[which].isString && call.namesPatch[which];
}

// The slots whose paths the edit changes.
std::vector<const PathSlot *> usedSlots(const ToolCall &call)
{
    const ToolCall::Files &files = call.files[0].present ? call.files[0] : call.files[1];
    const bool patchTool = isPatchTool(call);
    std::vector<const PathSlot *> slots;
    if (files.kind == ToolCall::Files::Kind::object) {
        const auto take = [&](const auto &group) {
            for (const PathSlot &slot : group)
                slots.push_back(&slot);
        };
        take(files.named);
        take(files.lists);
        take(files.entries);
        if (patchTool)
            take(files.patches);
    } else if (files.kind == ToolCall::Files::Kind::string && patchTool) {
        slots.push_back(&files.wholePatch); // the whole input is the patch
    }
    return slots;
}

const char *const kTooManyPaths = "the file paths in the tool input come to more than 4 MiB";

} // namespace

std::string toolName(const ToolCall &call)
{
    const ToolCall::Text &name = firstPresent(call.toolName);
    return name.isString && !name.text.empty() ? name.text : "the tool";
}

std::vector<std::string> editedFiles(const ToolCall &call, const Pulse &pulse)
{
    const std::vector<const PathSlot *> slots = usedSlots(call);
    for (const PathSlot *slot : slots)
        if (slot->overflowed())
            throw TooLarge(kTooManyPaths);

    const ToolCall::Text &cwdValue = call.cwd;
    std::string cwd = cwdValue.isString ? cwdValue.text : std::string();
    const bool ownFolder = strip(cwd).empty();
    if (ownFolder)
        cwd = currentFolder();
    cwd = expandUser(strip(cwd));

    std::set<std::string> absolute;
    std::size_t bytes = 0;
    for (const PathSlot *slot : slots) {
        for (const std::string &written : slot->paths()) {
            if (pulse)
                pulse();
            // As the agents' tools read a path: surrounding blanks dropped, "~" for the home folder.
            std::string path = expandUser(strip(written));
            if (path.empty())
                continue;
            requireUnicode(path, "a file path");
            if (!path.starts_with('/')) {
                if (!ownFolder && cwdValue.overflowed)
                    throw TooLarge("the working folder in the hook input is longer than 1 MiB");
                requireUnicode(cwd, "the working folder");
                path = joinPath(cwd, path);
            }
            bytes += path.size() + sizeof(std::string);
            if (bytes > ToolCall::kMaxPathBytes)
                throw TooLarge(kTooManyPaths);
            absolute.insert(std::move(path));
        }
    }
    // One order for every agent, by the resolved path the server locks: two edits that reach the
    // same files through different symbolic links then cannot wait for each other forever.
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const std::string &path : absolute)
        keyed.emplace_back(resolvedPath(path, pulse), path);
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

Identity identity(const std::string &agent, const ToolCall &call)
{
    // Two sessions of one agent must never share an agent id or a session: the server would
    // grant one of them the locks the other holds. Subagents of one session edit side by side
    // as well, so each is a holder of its own.
    Identity who{agent, std::nullopt};
    if (const ToolCall::Text &session = firstPresent(call.session); session.isString && !session.text.empty()) {
        if (session.overflowed)
            throw TooLarge("the session id in the hook input is longer than 1 MiB");
        requireUnicode(session.text, "the session id");
        who.session = session.text;
        who.agent.append(1, ':').append(sha256Hex(*who.session), 0, 8);
    }
    if (const ToolCall::Text &subagent = call.subagent; subagent.isString && !subagent.text.empty()) {
        if (subagent.overflowed)
            throw TooLarge("the subagent id in the hook input is longer than 1 MiB");
        requireUnicode(subagent.text, "the subagent id");
        who.agent.append(1, ':').append(subagent.text);
        if (who.session)
            who.session->append(1, ':').append(subagent.text);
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
