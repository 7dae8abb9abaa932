#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tt::hook {

// The paths read from one place of the hook input, kept within a byte limit shared with other
// places: the hook keeps what it needs of a huge input, never the input itself.
class PathSlot
{
public:
    // What a group of slots may keep. Each path costs its bytes and the string that holds them.
    struct Budget {
        std::size_t limit;
        std::size_t used = 0;
    };

    const std::vector<std::string> &paths() const { return m_paths; }
    // Some of its text did not fit in the budget: the paths are incomplete.
    bool overflowed() const { return m_overflowed; }

    // Empties the slot: its key came again, and the last one counts.
    void clear(Budget &budget);
    // A new path, then its text in parts.
    void begin(Budget &budget);
    void append(Budget &budget, std::string_view text);
    // The last path without its surrounding blanks; dropped when nothing is left.
    void stripLast(Budget &budget);
    // Moves the paths of `other` (kept in the same budget) to the end of this one.
    void takeFrom(PathSlot &other);

private:
    void charge(Budget &budget, std::size_t bytes);

    std::vector<std::string> m_paths;
    std::size_t m_bytes = 0;
    bool m_overflowed = false;
};

} // namespace tt::hook
