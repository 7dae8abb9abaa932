// The native edit hook, run by tavi-trelvo-hook.sh next to it in the data directory's "bin" folder
// when it is installed there:
//     tavi-trelvo-hook <hook script path> pre|post [--agent ID]
// It does what the Python program of the hook does, without an interpreter to start on each edit.
#include "hookclient/HookRun.h"

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2)
        return tt::hook::runHook({}, {});
    return tt::hook::runHook(argv[1], std::vector<std::string>(argv + 2, argv + argc));
}
