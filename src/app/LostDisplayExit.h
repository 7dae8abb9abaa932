#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace tt {

// When the X connection breaks, Qt's xcb plugin calls exit() from inside the event loop: no
// aboutToQuit, no return from exec(), and the work pools' static destructors would wait for
// their jobs without a limit. While armed, an atexit hook gives such an exit the same bounded
// shutdown as SIGTERM: the controller's shutdown (on the main thread; from another thread only
// the port file is removed, with plain system calls, while it names our port), then at most
// backgroundWorkLimitMs for background work, after which the process ends at once with status 1.
// Nothing posted is delivered then: what exit() has destroyed before the hook (font caches among
// them) would crash a widget that lays itself out.
namespace LostDisplayExit {

// Main thread, once the controller exists. `shutdown` is the controller's shutdown.
void arm(const QString &dataDir, std::function<void()> shutdown);
// The port this process listens on (0: none).
void setPort(std::uint16_t port);
// The ordinary shutdown has run: an exit from now on is the planned one.
void disarm();

// What the hook does at exit while armed.
void runNow();
// The port-file step alone; true when it removed the file.
bool removePortFile();

} // namespace LostDisplayExit

} // namespace tt
