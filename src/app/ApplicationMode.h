#pragma once

namespace tt {

class AppModel;
struct LaunchOptions;

// The tray application: QApplication, the controller (stored in `model` for the rest of the
// process), tray icon, popover, windows and launch behaviour, until the user quits. The caller
// holds the data folder already. The process exit status.
int runApplication(int argc, char **argv, const LaunchOptions &options, AppModel *&model);

} // namespace tt
