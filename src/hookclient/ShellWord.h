#pragma once

#include <stdexcept>
#include <string>

namespace tt::hook {

// One word of a shell command after quote removal, as far as it can be known without running
// anything.
struct ShellWord {
    std::string text;
    // No expansion, substitution or pattern: `text` is exactly the argument the program gets.
    bool plain = true;
    bool quoted = false;     // some of it was quoted or escaped: never a reserved word
    bool assignment = false; // NAME=value with NAME unquoted: a variable set for the command
    // Begins with an unquoted "~" or "~name" up to the first "/": the shell puts a home folder there.
    bool homePrefix = false;
    // An unquoted "~" right after the first "=", which bash expands too ("of=~/x").
    bool homeAfterEquals = false;
};

// The shell command uses what this reader does not follow: it locks nothing of it.
struct UnreadableCommand : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace tt::hook
