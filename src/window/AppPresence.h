#pragma once

namespace tt {

// How many main windows are shown right now. Linux has no Dock icon or activation policy to
// switch, but the count still tells the application whether a window is up. Main thread only.
namespace AppPresence {
int openWindows();
// A main window was shown.
void windowAppeared();
// A main window went away; the count never falls below 0.
void windowDisappeared();
} // namespace AppPresence

} // namespace tt
