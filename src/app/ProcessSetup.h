#pragma once

#include <csignal>
#include <vector>

namespace tt {

// Every connection holds a descriptor until its client closes it. A desktop session's soft limit
// of 1024 would let a thousand idle connections lock every agent out, so this takes what the hard
// limit allows.
void raiseDescriptorLimit();

// SIGINT and SIGTERM; with `hangUp`, SIGHUP too (a closed terminal stops the server like
// SIGTERM) unless SIGHUP was ignored when the process started, as nohup does.
std::vector<int> stopSignals(bool hangUp);

// Blocks `signalNumbers` on the calling thread (threads started later inherit the mask), so a stop
// request during start-up waits until a SignalWatcher can take it; returns the set to unblock then.
sigset_t blockSignals(const std::vector<int> &signalNumbers);

// How long the end of the process waits for background work.
inline constexpr int backgroundWorkLimitMs = 2000;

// After the event loop: snapshot copies stop at their next block (removing their partial files);
// hashes and scans still running get up to two seconds, and their results land while every object
// is alive (Qt 6.4 asserts when a continuation's context goes with the continuation still queued).
// Work that takes longer, such as a read of a hung network file, is not waited for: the process
// ends at once with `status`.
void finishBackgroundWork(int status);

} // namespace tt
