#pragma once

#include "hookclient/PathSlot.h"

#include <array>
#include <cstddef>
#include <string>

namespace tt::hook {

// What the hook keeps of an agent's hook input: the few texts it uses and the paths that the
// tool's arguments name, never the contents the tool writes. Where the agents use two spellings
// of a key, index 0 holds the first ("tool_name") and 1 the second ("toolName"): the first counts
// when it is there, whatever its value.
struct ToolCall {
    static constexpr std::size_t kMaxText = 1 << 20;      // of each text
    static constexpr std::size_t kMaxPathBytes = 4 << 20; // of the paths under one tool input

    // A text member; only the first kMaxText bytes are kept.
    struct Text {
        bool present = false; // the key is there, whatever its value
        bool isString = false;
        bool overflowed = false;
        std::string text;
    };

    // A shell tool's command: a script, or the argument vector of one program.
    struct Command {
        enum class Kind { other, script, argv };
        bool present = false;
        Kind kind = Kind::other;
        Text script;
        PathSlot::Budget argvBudget{kMaxText};
        PathSlot argv;
        bool argvStrings = true; // every item of the vector is a string
    };

    // What "tool_input" or "toolInput" holds of use: the files it names, a shell tool's command.
    struct Files {
        enum class Kind { other, object, string };
        bool present = false;
        Kind kind = Kind::other;
        PathSlot::Budget pathBudget{kMaxPathBytes};
        PathSlot::Budget patchBudget{kMaxPathBytes};
        // In the order of the key tables of ToolCallReader.
        std::array<PathSlot, 5> named;   // the path arguments
        std::array<PathSlot, 3> lists;   // lists of paths
        std::array<PathSlot, 3> entries; // the paths of per-file entries
        std::array<PathSlot, 4> patches; // file headers of the patch arguments
        PathSlot wholePatch;             // file headers of an input that is itself the patch
        // In the order of the key tables of ToolCallReader.
        std::array<Command, 2> commands; // a shell tool's command
        std::array<Text, 3> folders;     // the folder it runs in
    };

    std::array<Text, 2> toolName;     // "tool_name", "toolName"
    std::array<bool, 2> namesPatch{}; // the name holds "patch", in any case
    std::array<Files, 2> files;       // "tool_input", "toolInput"
    Text cwd;                         // "cwd"
    std::array<Text, 2> session;      // "session_id", "sessionId"
    Text subagent;                    // "agent_id"
    bool reviewOnly = false;          // "review_only" is true: a recorded review, nothing runs
};

} // namespace tt::hook
