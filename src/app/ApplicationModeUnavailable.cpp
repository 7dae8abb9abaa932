#include "app/ApplicationMode.h"

#include <cstdio>

namespace tt {

// Built while the desktop libraries are not part of the tree yet.
int runApplication(int, char **, const LaunchOptions &, AppModel *&)
{
    std::fputs("tavitrelvo: this build has no desktop interface yet; run it with --headless\n", stderr);
    return 2;
}

} // namespace tt
