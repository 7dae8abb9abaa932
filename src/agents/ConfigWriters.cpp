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

// The timeout written for an event, in the unit the target reads. Claude Code, Qoder and Devin
// read seconds. Qwen Code read milliseconds up to 0.15 (the last release for Node 20) and reads
// seconds from 0.2x, except that 1000 and more still mean milliseconds: milliseconds are read
// alike by both. Qwen Code stops waiting for a pre-edit hook after 60 s whatever is written.
int hookTimeout(const QString &matcher, const HookEvent &event)
{
    if (matcher == hookMatcher(IntegrationTarget::qwenCode))
        return std::min(event.timeout, 60) * 1000;
    return event.timeout;
}

} // namespace

QString hookMatcher(IntegrationTarget target)
{
    switch (target.value()) {
    case IntegrationTarget::claudeCode: return QStringLiteral("Edit|Write|MultiEdit|NotebookEdit");
    case IntegrationTarget::qwenCode: return QStringLiteral("edit|write_file|notebook_edit");
    case IntegrationTarget::qoder: return QStringLiteral("^(Edit|Write|MultiEdit|NotebookEdit)$");
    case IntegrationTarget::devin: return QStringLiteral("^(edit|write|apply_patch|notebook_edit)$");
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

void applyToolHooks(Json &root, bool on, const QString &matcher,
                    const std::function<QString(const QString &mode)> &command)
{
    Json hooks = objectMember(root, "hooks", QStringLiteral("hooks"));
    for (const HookEvent &event : hookEvents) {
        const QString memberName = QStringLiteral("hooks.") + QString::fromLatin1(event.key);
        Json groups = cleanedGroups(listMember(hooks, event.key, memberName), memberName);
        if (on) {
            Json entry = {{"type", "command"},
                          {"command", toStd(command(QString::fromLatin1(event.mode)))},
                          {"timeout", hookTimeout(matcher, event)}};
            groups.push_back({{"matcher", toStd(matcher)}, {"hooks", Json::array({std::move(entry)})}});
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

bool hasToolHook(const Json &root)
{
    const auto hooks = root.find("hooks");
    if (hooks == root.end() || !hooks->is_object())
        return false;
    const auto groups = hooks->find("PreToolUse");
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

} // namespace tt::ConfigWriters
