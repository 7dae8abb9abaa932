#pragma once

#include "hookclient/JsonStream.h"
#include "hookclient/PatchHeaderScanner.h"
#include "hookclient/ToolCall.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tt::hook {

// Reads an agent's hook input as it arrives and keeps only what the hook uses (ToolCall), so a
// huge write costs the hook no memory. Which keys hold what is in the tables of the .cpp file.
class ToolCallReader : private JsonStream::Handler
{
public:
    // Both throw std::invalid_argument when the input is no JSON object.
    void feed(std::string_view bytes) { m_stream.feed(bytes); }
    void finish();

    const ToolCall &call() const { return m_call; }

private:
    // What the value about to come is for.
    enum class Role { ignored, root, text, toolName, files, paths, pathItem, entries, entry, patch, command, argvItem };
    // A container whose members or items matter.
    struct Frame {
        enum class Kind { root, files, pathList, entryList, entry, argv } kind;
        ToolCall::Files *files = nullptr;
        PathSlot *slot = nullptr;
        ToolCall::Command *command = nullptr;
    };
    enum class Sink { none, text, toolName, path, patch, commandAndPatch };

    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key(std::string_view name, bool whole) override;
    void beginString() override;
    void stringPart(std::string_view utf8) override;
    void endString() override;
    void otherValue() override;
    void trueValue() override;

    void endContainer();
    void expectNext();

    JsonStream m_stream{*this};
    ToolCall m_call;
    bool m_rootIsObject = false;
    std::vector<Frame> m_frames;
    std::size_t m_ignoredDepth = 0; // containers entered inside a value of no interest
    bool m_reviewOnlyKey = false;   // the value about to come is the root's "review_only"

    // Where the next value goes.
    Role m_role = Role::root;
    ToolCall::Text *m_text = nullptr;
    std::size_t m_nameIndex = 0;
    ToolCall::Files *m_files = nullptr;
    ToolCall::Command *m_command = nullptr;
    PathSlot *m_commandPatch = nullptr; // where a command read as a patch too keeps its file headers
    PathSlot *m_slot = nullptr;
    PathSlot::Budget *m_budget = nullptr;

    // The string being read.
    Sink m_sink = Sink::none;
    std::string m_nameTail; // the last bytes of the tool name, lower-cased, to find "patch"
    PatchHeaderScanner m_scanner;
    std::array<PathSlot, 5> m_entry; // the path arguments of the per-file entry being read
};

} // namespace tt::hook
