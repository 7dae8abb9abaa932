#include "window/AppPresence.h"

#include <algorithm>

namespace tt::AppPresence {

namespace {
int g_openWindows = 0;
}

int openWindows()
{
    return g_openWindows;
}

void windowAppeared()
{
    ++g_openWindows;
}

void windowDisappeared()
{
    g_openWindows = std::max(g_openWindows - 1, 0);
}

} // namespace tt::AppPresence
