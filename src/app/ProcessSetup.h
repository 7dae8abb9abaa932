#pragma once

#include <csignal>

namespace tt {

// Every connection holds a descriptor until its client closes it. A desktop session's soft limit
// of 1024 would let a thousand idle connections lock every agent out, so this takes what the hard
// limit allows.
void raiseDescriptorLimit();

// Blocks SIGINT and SIGTERM on the calling thread (threads started later inherit the mask), so
// a stop request during start-up waits until a SignalWatcher can take it; returns the set to
// unblock then.
sigset_t blockStopSignals();

} // namespace tt
