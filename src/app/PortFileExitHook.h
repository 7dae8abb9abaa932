#pragma once

#include <QString>

#include <cstdint>

namespace tt {

// When the X connection breaks, Qt's xcb plugin calls exit() without aboutToQuit, so the
// ordinary shutdown never runs and the agent scripts would keep finding a dead port. An atexit
// hook removes the port file then, only while it still names the port this process listens on.
// Plain system calls only: it runs while the process is being torn down.
namespace PortFileExitHook {

// Registers the hook once for `dataDir`; nothing is removed until a port is set.
void install(const QString &dataDir);
// The port this process listens on (0: none, for example after the ordinary shutdown).
void setPort(std::uint16_t port);
// What the hook does at exit; true when it removed the file.
bool removeNow();

} // namespace PortFileExitHook

} // namespace tt
