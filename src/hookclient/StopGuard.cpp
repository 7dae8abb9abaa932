#include "hookclient/StopGuard.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <poll.h>

namespace tt::hook {

namespace {

volatile std::sig_atomic_t g_signal = 0;

void onSignal(int number)
{
    g_signal = number;
}

// An agent ends its hook with SIGTERM, a closed terminal sends SIGHUP, Ctrl-C SIGINT.
constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The mask inside waits: the process's own, with the stop signals let through.
sigset_t waitMask()
{
    sigset_t mask;
    ::sigprocmask(SIG_SETMASK, nullptr, &mask);
    for (const int number : kStopSignals)
        ::sigdelset(&mask, number);
    return mask;
}

std::string signalName(int number)
{
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "signal " + std::to_string(number);
    }
}

timespec span(double seconds)
{
    const auto nanoseconds = static_cast<long long>(std::max(0.0, std::min(seconds, 1e9)) * 1e9);
    return {static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
}

} // namespace

double now()
{
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

StopGuard::StopGuard() : m_deadline(now() + 3600)
{
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    sigset_t stops;
    ::sigemptyset(&stops);
    for (const int number : kStopSignals) {
        ::sigaction(number, &action, nullptr);
        ::sigaddset(&stops, number);
    }
    ::sigprocmask(SIG_BLOCK, &stops, nullptr);
}

void StopGuard::ignoreSignals()
{
    m_listening = false;
    for (const int number : kStopSignals)
        ::signal(number, SIG_IGN);
}

void StopGuard::check()
{
    if (!m_listening)
        return;
    // A zero wait with the signals let through delivers any that is pending.
    const sigset_t mask = waitMask();
    const timespec zero{};
    ::ppoll(nullptr, 0, &zero, &mask);
    if (const int number = g_signal) {
        g_signal = 0;
        throw Stopped{signalName(number)};
    }
}

void StopGuard::checkStop()
{
    check();
    if (now() >= m_deadline)
        throw Stopped{"deadline"};
}

void StopGuard::waitFor(int fd, short events, double until)
{
    pollfd watched{fd, events, 0};
    waitForAny(&watched, 1, until);
}

void StopGuard::waitForAny(pollfd *fds, std::size_t count, double until)
{
    const sigset_t mask = waitMask();
    for (;;) {
        check();
        const double end = std::min(until, m_deadline);
        const double left = end - now();
        if (left <= 0) {
            if (m_deadline <= until)
                throw Stopped{"deadline"};
            throw TimedOut{};
        }
        const timespec timeout = span(left);
        const int ready = ::ppoll(fds, nfds_t(count), &timeout, m_listening ? &mask : nullptr);
        if (ready > 0)
            return; // ready, or an error the next read or write reports
        if (ready < 0 && errno != EINTR)
            return;
    }
}

} // namespace tt::hook
