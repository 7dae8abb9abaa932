#include "app/ProcessSetup.h"

#include "core/BackgroundWork.h"
#include "core/FileCloner.h"

#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tt {

void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::vector<int> stopSignals(bool hangUp)
{
    std::vector<int> stopping{SIGINT, SIGTERM};
    struct sigaction current = {};
    if (hangUp && ::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
        stopping.push_back(SIGHUP);
    return stopping;
}

sigset_t blockSignals(const std::vector<int> &signalNumbers)
{
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : signalNumbers)
        sigaddset(&set, signalNumber);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

void finishBackgroundWork(int status)
{
    FileCloner::stopCopies();
    if (!settleBackgroundWork(QDeadlineTimer(backgroundWorkLimitMs))) {
        std::fflush(nullptr);
        ::_exit(status);
    }
}

} // namespace tt
