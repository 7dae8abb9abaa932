#pragma once

#include <QStringList>

#include <optional>

namespace tt {

struct LaunchOptions;
class DataFolderLock;

// One server per data folder, decided before anything of the controller exists. A relaunch
// ("--wait-for-pid PID") first waits, bounded, for the instance it replaces. Then the data
// folder's lock is taken for the rest of the process. When another process holds it:
// - headless: say which pid holds it and end with status 1, touching nothing of it;
// - application: ask the running instance to open its main window and end with status 0 (1 when
//   it does not answer, for example a headless server, which has no window to open).
namespace DataFolderClaim {

enum class Mode { headless, application };

// None when this process now holds the data folder; otherwise the exit status.
std::optional<int> claim(Mode mode, const QStringList &arguments, const LaunchOptions &options);

// The lock this process holds, or nothing before claim() succeeded.
const DataFolderLock *heldLock();

} // namespace DataFolderClaim

// Whether this start runs headless: asked for with --headless, or forced when there is no
// display to show a tray on (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), which it logs.
bool runsHeadless(const LaunchOptions &options);

} // namespace tt
