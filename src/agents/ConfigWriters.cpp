#include "agents/ConfigWriters.h"

#include "agents/ScriptInstaller.h"

#include <algorithm>

namespace tt::ConfigWriters {

namespace {

bool isListOfObjects(const Json &value)
{
    if (!value.is_array())
        return false;
    for (const Json &item : value) {
        if (!item.is_object())
            return false;
    }
    return true;
}

// The member `key` of `parent` when it is an object; an empty object when it is absent.
Json objectMember(const Json &parent, const std::string &key, const QString &memberName)
{
    const auto it = parent.find(key);
    if (it == parent.end())
        return Json::object();
    if (!it->is_object())
        throw UnexpectedMember{memberName};
    return *it;
}

Json listMember(const Json &parent, const std::string &key, const QString &memberName)
{
    const auto it = parent.find(key);
    if (it == parent.end())
        return Json::array();
    if (!isListOfObjects(*it))
        throw UnexpectedMember{memberName};
    return *it;
}

bool isOurHookEntry(const Json &entry)
{
    const auto command = entry.find("command");
    return command != entry.end() && command->is_string() &&
           toQString(command->get<std::string>()).contains(ScriptInstaller::hookName);
}

// The event's groups without our entries; a group left with no entry of its own is dropped.
Json cleanedGroups(const Json &groups, const QString &memberName)
{
    Json kept = Json::array();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Json group = groups[i];
        const bool hadHooks = group.contains("hooks");
        const Json entries =
            listMember(group, "hooks", memberName + u'[' + QString::number(i) + QStringLiteral("].hooks"));
        Json remaining = Json::array();
        for (const Json &entry : entries) {
            if (!isOurHookEntry(entry))
                remaining.push_back(entry);
        }
        if (remaining.empty() && hadHooks)
            continue;
        group["hooks"] = std::move(remaining);
        kept.push_back(std::move(group));
    }
    return kept;
}

bool isOurPluginEntry(const Json &entry)
{
    // A plain name, or [name, options].
    const Json &name = entry.is_array() && !entry.empty() ? entry.front() : entry;
    return name.is_string() && toQString(name.get<std::string>()).contains(ScriptInstaller::openCodePluginName);
}

} // namespace

std::vector<HookEvent> hookEvents(IntegrationTarget target)
{
    switch (target.value()) {
    case IntegrationTarget::claudeCode:
    case IntegrationTarget::qoder:
    case IntegrationTarget::devin: // seconds
        return {{"PreToolUse", "pre", 120}, {"PostToolUse", "post", 15}, {"PostToolUseFailure", "post", 15}};
    case IntegrationTarget::qwenCode:
        // Qwen Code read milliseconds up to 0.15 (the last release for Node 20) and reads seconds
        // from 0.2x, except that 1000 and more still mean milliseconds: milliseconds are read alike
        // by both. It stops waiting for a pre-edit hook after 60 s whatever is written.
        return {{"PreToolUse", "pre", 60000}, {"PostToolUse", "post", 15000}, {"PostToolUseFailure", "post", 15000}};
    case IntegrationTarget::geminiCLI: // milliseconds; AfterTool follows a failed tool too
        return {{"BeforeTool", "pre", 120000}, {"AfterTool", "post", 15000}};
    case IntegrationTarget::codexCLI: // seconds; PostToolUse follows a failed tool too
        return {{"PreToolUse", "pre", 120}, {"PostToolUse", "post", 15}};
    default: return {};
    }
}

QString hookMatcher(IntegrationTarget target)
{
    switch (target.value()) {
    // The shell tools too: the hook locks the files a command plainly writes.
    case IntegrationTarget::claudeCode: return QStringLiteral("Edit|Write|MultiEdit|NotebookEdit|Bash");
    case IntegrationTarget::qwenCode: return QStringLiteral("edit|write_file|notebook_edit|run_shell_command");
    case IntegrationTarget::qoder: return QStringLiteral("^(Edit|Write|MultiEdit|NotebookEdit)$");
    case IntegrationTarget::devin: return QStringLiteral("^(edit|write|apply_patch|notebook_edit)$");
    // Both read the matcher as an unanchored regular expression.
    case IntegrationTarget::geminiCLI: return QStringLiteral("^(write_file|replace|run_shell_command)$");
    // Codex names its shell tool "Bash" to hooks.
    case IntegrationTarget::codexCLI: return QStringLiteral("^(apply_patch|Bash)$");
    default: return {};
    }
}

QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString hookCommand(const QString &hookScript, const QString &mode, const QString &agent)
{
    return shellQuote(hookScript) + u' ' + mode + QStringLiteral(" --agent ") + agent;
}

void applyToolHooks(Json &root, bool on, IntegrationTarget target,
                    const std::function<QString(const QString &mode)> &command)
{
    const std::string matcher = toStd(hookMatcher(target));
    Json hooks = objectMember(root, "hooks", QStringLiteral("hooks"));
    for (const HookEvent &event : hookEvents(target)) {
        const QString memberName = QStringLiteral("hooks.") + QString::fromLatin1(event.key);
        Json groups = cleanedGroups(listMember(hooks, event.key, memberName), memberName);
        if (on) {
            Json entry = {{"type", "command"},
                          {"command", toStd(command(QString::fromLatin1(event.mode)))},
                          {"timeout", event.timeout}};
            groups.push_back({{"matcher", matcher}, {"hooks", Json::array({std::move(entry)})}});
        }
        if (groups.empty())
            hooks.erase(event.key);
        else
            hooks[event.key] = std::move(groups);
    }
    if (hooks.empty())
        root.erase("hooks");
    else
        root["hooks"] = std::move(hooks);
}

bool hasToolHook(const Json &root, IntegrationTarget target)
{
    const std::vector<HookEvent> events = hookEvents(target);
    const auto hooks = root.find("hooks");
    if (events.empty() || hooks == root.end() || !hooks->is_object())
        return false;
    const auto groups = hooks->find(events.front().key);
    if (groups == hooks->end() || !isListOfObjects(*groups))
        return false;
    for (const Json &group : *groups) {
        const auto entries = group.find("hooks");
        if (entries == group.end() || !isListOfObjects(*entries))
            continue;
        for (const Json &entry : *entries) {
            if (isOurHookEntry(entry))
                return true;
        }
    }
    return false;
}

void applyMCP(Json &root, bool on, const QString &agent, const QString &python, const QString &mcpScript, bool trusted)
{
    Json servers = objectMember(root, "mcpServers", QStringLiteral("mcpServers"));
    const std::string key = toStd(serverName);
    if (on) {
        servers[key] = {{"command", toStd(python)},
                        {"args", Json::array({toStd(mcpScript)})},
                        {"env", {{toStd(agentVariable), toStd(agent)}}}};
        if (trusted)
            servers[key]["trust"] = true;
    } else {
        servers.erase(key);
    }
    root["mcpServers"] = std::move(servers);
}

void applyOpenCode(Json &root, bool on, const QString &python, const QString &mcpScript)
{
    Json mcp = objectMember(root, "mcp", QStringLiteral("mcp"));
    const std::string key = toStd(serverName);

    bool flat = false;
    if (!mcp.contains("servers")) {
        for (const auto &[name, value] : mcp.items()) {
            if (name != key && value.is_object() && value.contains("type")) {
                flat = true;
                break;
            }
        }
    }

    Json entry = {{"type", "local"},
                  {"command", Json::array({toStd(python), toStd(mcpScript)})},
                  {"environment", {{toStd(agentVariable), "opencode"}}}};
    if (flat) {
        if (on) {
            entry["enabled"] = true;
            mcp[key] = std::move(entry);
        } else {
            mcp.erase(key);
        }
    } else {
        Json servers = objectMember(mcp, "servers", QStringLiteral("mcp.servers"));
        mcp.erase(key); // a flat entry left from before
        if (on)
            servers[key] = std::move(entry);
        else
            servers.erase(key);
        if (servers.empty())
            mcp.erase("servers");
        else
            mcp["servers"] = std::move(servers);
    }

    if (mcp.empty())
        root.erase("mcp");
    else
        root["mcp"] = std::move(mcp);
}

void applyOpenCodePlugin(Json &root, bool on, const QString &plugin)
{
    Json plugins = Json::array();
    if (const auto it = root.find("plugin"); it != root.end()) {
        if (!it->is_array())
            throw UnexpectedMember{QStringLiteral("plugin")};
        for (const Json &entry : *it) {
            if (!isOurPluginEntry(entry))
                plugins.push_back(entry);
        }
    }
    if (on)
        plugins.push_back(toStd(plugin));
    if (plugins.empty())
        root.erase("plugin");
    else
        root["plugin"] = std::move(plugins);
}

bool hasOpenCodePlugin(const Json &root)
{
    const auto plugins = root.find("plugin");
    return plugins != root.end() && plugins->is_array() &&
           std::any_of(plugins->begin(), plugins->end(), isOurPluginEntry);
}

} // namespace tt::ConfigWriters
