#pragma once

#include "hookclient/PathSlot.h"

#include <string>
#include <string_view>

namespace tt::hook {

// Finds the file headers of a patch ("*** Update File: path" and the others, at the very start of
// a line) in a text that arrives in parts, keeping only the paths it finds. Lines end as Python's
// str.splitlines() ends them.
class PatchHeaderScanner
{
public:
    // The paths go to `slot`, within `budget`.
    void begin(PathSlot &slot, PathSlot::Budget &budget);
    void feed(std::string_view utf8); // whole code points only
    void finish();

private:
    void endLine();

    PathSlot *m_slot = nullptr;
    PathSlot::Budget *m_budget = nullptr;
    std::string m_start;     // the start of the line, while it may still become a header
    bool m_inPath = false;   // the line began with a header: the rest of it is a path
    bool m_skipping = false; // the line began otherwise
};

} // namespace tt::hook
