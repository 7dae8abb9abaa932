#pragma once

#include "hookclient/ShellWord.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tt::hook {

// How a program reads its options, as GNU getopt does: short options alone or grouped ("-rf"),
// with their values in the same word or the next, long options by their full name.
struct OptionRules {
    enum class Takes { nothing, value, attachedValue }; // attachedValue: only in the same word ("-i.bak")
    struct Long {
        std::string_view name;
        char key; // the short option it stands for, or a key of its own
        Takes takes;
    };
    std::string_view flags;          // short options without a value
    std::string_view valued;         // short options with a value
    std::string_view attachedValued; // short options whose value can only follow in the same word
    std::span<const Long> longOptions;
    bool permute = true; // options may follow operands; else the first operand ends them
};

struct ReadOptions {
    struct Option {
        char key;
        ShellWord value;
    };
    std::vector<Option> options;
    // Under rules that do not permute, only the first: the words from it on are the caller's.
    std::vector<const ShellWord *> operands; // into the words read
    std::size_t firstOperand = 0;            // its index in the words read; their count when there is none

    const Option *last(char key) const;
    bool has(char key) const { return last(key) != nullptr; }
};

// The options and operands of `arguments` (the words after the program's name); none when an
// option is unknown, lacks its value or may be something else once the shell expands it.
std::optional<ReadOptions> readOptions(std::span<const ShellWord> arguments, const OptionRules &rules);

} // namespace tt::hook
