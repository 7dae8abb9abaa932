#include "hookclient/ToolCallReader.h"

#include <stdexcept>

namespace tt::hook {

namespace {

// Where the agents' edit tools name the file they change.
constexpr std::string_view kPathKeys[] = {"file_path", "path", "filePath", "notebook_path", "absolute_path"};
constexpr std::string_view kListKeys[] = {"file_paths", "paths", "filePaths"};
// Edit tools that change several files list them under one of these, one object per file.
constexpr std::string_view kEntryKeys[] = {"edits", "files", "changes"};
// The argument holding the patch text of a patch tool (Devin "input", OpenCode "patchText", Codex
// "command"). Each is scanned as it comes, since the tool's name may only follow it; a tool that
// is no patch tool never has its patch read (HookInput).
constexpr std::string_view kPatchKeys[] = {"input", "patch", "patchText", "command"};
// A shell tool's command (a script, or an argument vector) and the folder it runs in, relative to
// "cwd": Claude Code, Qwen Code, Gemini CLI, Codex and OpenCode spell them so. "command" is read
// both ways: it is Codex's apply_patch patch too.
constexpr std::string_view kCommandKeys[] = {"command", "cmd"};
constexpr std::string_view kFolderKeys[] = {"directory", "dir_path", "workdir"};

template <std::size_t N> int indexIn(const std::string_view (&keys)[N], std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (keys[i] == name)
            return int(i);
    return -1;
}

} // namespace

void ToolCallReader::finish()
{
    m_stream.finish();
    if (!m_rootIsObject)
        throw std::invalid_argument("not a JSON object");
}

void ToolCallReader::beginObject()
{
    if (m_ignoredDepth > 0) {
        ++m_ignoredDepth;
        return;
    }
    switch (m_role) {
    case Role::root:
        m_rootIsObject = true;
        m_frames.push_back({Frame::Kind::root});
        return;
    case Role::files:
        m_files->kind = ToolCall::Files::Kind::object;
        m_frames.push_back({Frame::Kind::files, m_files});
        return;
    case Role::entry: m_frames.push_back({Frame::Kind::entry, m_frames.back().files, m_frames.back().slot}); return;
    case Role::argvItem: m_frames.back().command->argvStrings = false; [[fallthrough]];
    default: m_ignoredDepth = 1; return;
    }
}

void ToolCallReader::beginArray()
{
    if (m_ignoredDepth > 0) {
        ++m_ignoredDepth;
        return;
    }
    ToolCall::Files *files = m_frames.empty() ? nullptr : m_frames.back().files;
    if (m_role == Role::paths) {
        m_frames.push_back({Frame::Kind::pathList, files, m_slot});
    } else if (m_role == Role::entries) {
        m_frames.push_back({Frame::Kind::entryList, files, m_slot});
    } else if (m_role == Role::command) {
        m_command->kind = ToolCall::Command::Kind::argv;
        m_frames.push_back({Frame::Kind::argv, files, &m_command->argv, m_command});
    } else {
        if (m_role == Role::argvItem)
            m_frames.back().command->argvStrings = false;
        m_ignoredDepth = 1;
    }
    expectNext();
}

void ToolCallReader::endObject()
{
    endContainer();
}

void ToolCallReader::endArray()
{
    endContainer();
}

void ToolCallReader::endContainer()
{
    if (m_ignoredDepth > 0) {
        if (--m_ignoredDepth == 0)
            expectNext();
        return;
    }
    const Frame ended = m_frames.back();
    m_frames.pop_back();
    if (ended.kind == Frame::Kind::entry)
        for (PathSlot &slot : m_entry)
            ended.slot->takeFrom(slot);
    expectNext();
}

void ToolCallReader::key(std::string_view name, bool whole)
{
    if (m_ignoredDepth > 0)
        return;
    m_role = Role::ignored;
    m_reviewOnlyKey = false;
    if (!whole)
        return;
    const Frame &frame = m_frames.back();
    // A key that comes again replaces what came before, as in a Python dict.
    const auto slot = [&](PathSlot &target, PathSlot::Budget &budget, Role role) {
        target.clear(budget);
        m_slot = &target;
        m_budget = &budget;
        m_role = role;
    };
    const auto text = [&](ToolCall::Text &target, Role role) {
        target = {};
        target.present = true;
        m_text = &target;
        m_role = role;
    };
    if (frame.kind == Frame::Kind::root) {
        if (name == "tool_name" || name == "toolName") {
            m_nameIndex = name == "tool_name" ? 0 : 1;
            m_call.namesPatch[m_nameIndex] = false;
            text(m_call.toolName[m_nameIndex], Role::toolName);
        } else if (name == "session_id" || name == "sessionId") {
            text(m_call.session[name == "session_id" ? 0 : 1], Role::text);
        } else if (name == "cwd") {
            text(m_call.cwd, Role::text);
        } else if (name == "agent_id") {
            text(m_call.subagent, Role::text);
        } else if (name == "tool_input" || name == "toolInput") {
            ToolCall::Files &files = m_call.files[name == "tool_input" ? 0 : 1];
            files = {};
            files.present = true;
            m_files = &files;
            m_role = Role::files;
        } else if (name == "review_only") {
            m_call.reviewOnly = false;
            m_reviewOnlyKey = true;
        }
    } else if (frame.kind == Frame::Kind::files) {
        ToolCall::Files &files = *frame.files;
        if (const int i = indexIn(kPathKeys, name); i >= 0)
            slot(files.named[i], files.pathBudget, Role::paths);
        else if (const int j = indexIn(kListKeys, name); j >= 0)
            slot(files.lists[j], files.pathBudget, Role::paths);
        else if (const int k = indexIn(kEntryKeys, name); k >= 0)
            slot(files.entries[k], files.pathBudget, Role::entries);
        else if (const int c = indexIn(kCommandKeys, name); c >= 0) {
            ToolCall::Command &command = files.commands[c];
            command = {};
            command.present = true;
            m_command = &command;
            m_commandPatch = nullptr;
            if (const int l = indexIn(kPatchKeys, name); l >= 0) {
                files.patches[l].clear(files.patchBudget);
                m_commandPatch = &files.patches[l];
                m_budget = &files.patchBudget;
            }
            m_role = Role::command;
        } else if (const int l = indexIn(kPatchKeys, name); l >= 0)
            slot(files.patches[l], files.patchBudget, Role::patch);
        else if (const int f = indexIn(kFolderKeys, name); f >= 0)
            text(files.folders[f], Role::text);
    } else if (frame.kind == Frame::Kind::entry) {
        if (const int i = indexIn(kPathKeys, name); i >= 0)
            slot(m_entry[i], frame.files->pathBudget, Role::paths);
    }
}

void ToolCallReader::beginString()
{
    m_sink = Sink::none;
    if (m_ignoredDepth > 0)
        return;
    switch (m_role) {
    case Role::text:
    case Role::toolName:
        m_text->isString = true;
        m_sink = m_role == Role::text ? Sink::text : Sink::toolName;
        m_nameTail.clear();
        return;
    case Role::files:
        m_files->kind = ToolCall::Files::Kind::string;
        m_scanner.begin(m_files->wholePatch, m_files->patchBudget);
        m_sink = Sink::patch;
        return;
    case Role::paths:
    case Role::pathItem:
        m_slot->begin(*m_budget);
        m_sink = Sink::path;
        return;
    case Role::patch:
        m_scanner.begin(*m_slot, *m_budget);
        m_sink = Sink::patch;
        return;
    case Role::command:
        m_command->kind = ToolCall::Command::Kind::script;
        m_text = &m_command->script;
        m_text->present = true;
        m_text->isString = true;
        m_sink = Sink::text;
        if (m_commandPatch) {
            m_scanner.begin(*m_commandPatch, *m_budget);
            m_sink = Sink::commandAndPatch;
        }
        return;
    case Role::argvItem:
        m_slot->begin(m_command->argvBudget);
        m_budget = &m_command->argvBudget;
        m_sink = Sink::path;
        return;
    default: return;
    }
}

void ToolCallReader::stringPart(std::string_view utf8)
{
    switch (m_sink) {
    case Sink::none: return;
    case Sink::toolName:
        for (const char c : utf8) {
            m_nameTail.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
            if (m_nameTail.size() > 5)
                m_nameTail.erase(0, 1);
            if (m_nameTail == "patch")
                m_call.namesPatch[m_nameIndex] = true;
        }
        [[fallthrough]];
    case Sink::text:
        if (m_text->overflowed || m_text->text.size() + utf8.size() > ToolCall::kMaxText)
            m_text->overflowed = true;
        else
            m_text->text.append(utf8);
        return;
    case Sink::path: m_slot->append(*m_budget, utf8); return;
    case Sink::patch: m_scanner.feed(utf8); return;
    case Sink::commandAndPatch:
        m_scanner.feed(utf8);
        if (m_text->overflowed || m_text->text.size() + utf8.size() > ToolCall::kMaxText)
            m_text->overflowed = true;
        else
            m_text->text.append(utf8);
        return;
    }
}

void ToolCallReader::endString()
{
    if (m_sink == Sink::patch || m_sink == Sink::commandAndPatch)
        m_scanner.finish();
    m_sink = Sink::none;
    if (m_ignoredDepth == 0)
        expectNext();
}

void ToolCallReader::trueValue()
{
    if (m_ignoredDepth == 0 && m_reviewOnlyKey)
        m_call.reviewOnly = true;
    otherValue();
}

void ToolCallReader::otherValue()
{
    if (m_ignoredDepth > 0)
        return;
    if (m_role == Role::argvItem)
        m_frames.back().command->argvStrings = false;
    expectNext();
}

// After a value, or at the start of a list: what the next one is for.
void ToolCallReader::expectNext()
{
    m_role = Role::ignored;
    if (m_ignoredDepth > 0 || m_frames.empty())
        return;
    const Frame &frame = m_frames.back();
    if (frame.kind == Frame::Kind::pathList) {
        m_role = Role::pathItem;
        m_slot = frame.slot;
        m_budget = &frame.files->pathBudget;
    } else if (frame.kind == Frame::Kind::entryList) {
        m_role = Role::entry;
    } else if (frame.kind == Frame::Kind::argv) {
        m_role = Role::argvItem;
        m_command = frame.command;
        m_slot = frame.slot;
    }
}

} // namespace tt::hook
