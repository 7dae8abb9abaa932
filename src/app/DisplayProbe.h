#pragma once

#include <QString>

#include <optional>

namespace tt {

// Qt's X11 platform aborts the process when DISPLAY names a server that does not answer (a
// stale variable in a terminal, an X server that went away). When Qt would pick X11 (no
// QT_QPA_PLATFORM, no WAYLAND_DISPLAY, DISPLAY set), this opens a connection of its own first;
// the result says why the display cannot be used, or nothing when it can.
std::optional<QString> unreachableDisplay();

} // namespace tt
