#include "hookclient/CommandOptions.h"

namespace tt::hook {

namespace {

// The part of `word` from `at` on, as a word of its own.
ShellWord rest(const ShellWord &word, std::size_t at)
{
    ShellWord part;
    part.text = word.text.substr(at);
    part.plain = word.plain;
    part.quoted = word.quoted;
    return part;
}

} // namespace

const ReadOptions::Option *ReadOptions::last(char key) const
{
    for (auto option = options.rbegin(); option != options.rend(); ++option)
        if (option->key == key)
            return &*option;
    return nullptr;
}

std::optional<ReadOptions> readOptions(std::span<const ShellWord> arguments, const OptionRules &rules)
{
    ReadOptions read;
    read.firstOperand = arguments.size();
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const ShellWord &word = arguments[i];
        const std::string &text = word.text;
        // A word the shell expands counts as an operand that names no known file; one that begins
        // as an option is an option this reader cannot read.
        if (!optionsEnded && !word.plain && text.starts_with('-'))
            return std::nullopt;
        if (optionsEnded || text.size() < 2 || text.front() != '-') {
            if (read.operands.empty())
                read.firstOperand = i;
            read.operands.push_back(&word);
            if (!rules.permute)
                break;
            continue;
        }
        if (text == "--") {
            optionsEnded = true;
            continue;
        }
        if (text.starts_with("--")) {
            const std::size_t equals = text.find('=');
            const std::string_view name =
                std::string_view(text).substr(2, equals == std::string::npos ? equals : equals - 2);
            const OptionRules::Long *found = nullptr;
            for (const OptionRules::Long &option : rules.longOptions)
                if (option.name == name)
                    found = &option;
            if (!found)
                return std::nullopt;
            ShellWord value;
            if (equals != std::string::npos) {
                if (found->takes == OptionRules::Takes::nothing)
                    return std::nullopt;
                value = rest(word, equals + 1);
            } else if (found->takes == OptionRules::Takes::value) {
                if (++i == arguments.size())
                    return std::nullopt;
                value = arguments[i];
            }
            read.options.push_back({found->key, std::move(value)});
            continue;
        }
        for (std::size_t at = 1; at < text.size(); ++at) {
            const char key = text[at];
            if (rules.flags.find(key) != std::string_view::npos) {
                read.options.push_back({key, {}});
                continue;
            }
            if (rules.attachedValued.find(key) != std::string_view::npos) {
                read.options.push_back({key, rest(word, at + 1)});
                break;
            }
            if (rules.valued.find(key) == std::string_view::npos)
                return std::nullopt;
            if (at + 1 < text.size()) {
                read.options.push_back({key, rest(word, at + 1)});
            } else {
                if (++i == arguments.size())
                    return std::nullopt;
                read.options.push_back({key, arguments[i]});
            }
            break;
        }
    }
    return read;
}

} // namespace tt::hook
