#pragma once

#include <poll.h>

#include <string>

// How a hook run ends on time: every wait (for the agent's input, for the lock server) is bounded
// by the run's deadline, and SIGTERM, SIGHUP or SIGINT end it at once. The signals stay blocked
// except inside those waits, so one never interrupts the run between a grant and its bookkeeping.
namespace tt::hook {

// The run has to end now: its deadline passed or a signal asked it to.
struct Stopped {
    std::string reason; // "deadline", "SIGTERM", "SIGHUP" or "SIGINT"
};

// The wait for one step ran out before the run's deadline.
struct TimedOut {
};

// Seconds on the monotonic clock.
double now();

class StopGuard
{
public:
    // Installs the signal handlers and blocks the signals outside waits; SIGPIPE is ignored.
    StopGuard();

    // The run's own deadline (monotonic seconds).
    void setDeadline(double deadline) { m_deadline = deadline; }
    // From now on the stop signals are ignored: the run is already ending.
    void ignoreSignals();

    // Waits until `fd` is ready for `events` (poll flags). Throws Stopped on a signal or at the
    // run's deadline, TimedOut at `until` when that comes first.
    void waitFor(int fd, short events, double until);
    // The same for the first of several; their revents tell which are ready.
    void waitForAny(pollfd *fds, std::size_t count, double until);
    // Throws Stopped when a signal came in since the last wait.
    void check();
    // Throws Stopped on a signal or once the run's deadline has passed: for long work between
    // waits.
    void checkStop();

private:
    double m_deadline;
    bool m_listening = true;
};

} // namespace tt::hook
