#pragma once

#include <string>
#include <vector>

namespace tt::hook {

// One hook run: `script` is the hook script's path (its data directory is two levels up from
// where it really lies), `args` are "pre"|"post" [--agent ID]. Returns the exit code: "pre" 0
// when every file is granted or the application is not running, else 2 with the reason on
// standard error; "post" 0. Every message goes to standard error.
int runHook(const std::string &script, const std::vector<std::string> &args);

} // namespace tt::hook
