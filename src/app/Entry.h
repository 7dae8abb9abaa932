#pragma once

namespace tt {

class AppModel;

// The process entry: parses the launch options and picks the mode (integrator command line,
// headless lock server, tray application).
namespace Entry {
int main(int argc, char **argv);
// The process's one controller; none until the entry has created it, never replaced.
AppModel *model();
} // namespace Entry

} // namespace tt
