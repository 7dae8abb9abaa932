#pragma once

#include "hookclient/ShellWord.h"

namespace tt::hook {

// One level deeper into a shell command (a subshell, a substitution, a quoted part inside one):
// past kMaxLevels the command is not followed, so no command can exhaust the stack.
class ShellNesting
{
public:
    static constexpr int kMaxLevels = 32;

    explicit ShellNesting(int &level) : m_level(level)
    {
        if (++m_level > kMaxLevels) {
            --m_level;
            throw UnreadableCommand("nested too deeply");
        }
    }
    ~ShellNesting() { --m_level; }
    ShellNesting(const ShellNesting &) = delete;
    ShellNesting &operator=(const ShellNesting &) = delete;

private:
    int &m_level;
};

} // namespace tt::hook
