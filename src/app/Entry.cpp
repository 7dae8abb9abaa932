#include "app/Entry.h"

#include "agents/IntegrationCli.h"
#include "app/SignalWatcher.h"
#include "core/Config.h"
#include "core/FileCloner.h"
#include "core/Localization.h"
#include "core/WorkPools.h"
#include "server/AppModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace tt {

namespace {

AppModel *g_model = nullptr;

// Index of the first element equal to `flag`, the program path included, or -1.
int findFlag(int argc, char **argv, const char *flag)
{
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], flag) == 0)
            return i;
    }
    return -1;
}

int noDesktopInterface()
{
    std::fputs("tavitrelvo: this build has no desktop interface yet; run it with --headless\n", stderr);
    return 2;
}

// Every connection holds a descriptor until its client closes it. A desktop session's soft limit
// of 1024 would let a thousand idle connections lock every agent out, so take what the hard limit
// allows.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The signals that stop the headless server. A closed terminal (SIGHUP) stops it like SIGTERM,
// unless SIGHUP was ignored when the process started, as nohup does.
std::vector<int> headlessStopSignals()
{
    std::vector<int> stopping{SIGINT, SIGTERM};
    struct sigaction current = {};
    if (::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
        stopping.push_back(SIGHUP);
    return stopping;
}

// Snapshot copies stop at their next block (removing their partial files); hashes and scans
// still running get up to two seconds to finish, and their results land while every object is
// alive (Qt 6.4 asserts when a continuation's context goes with the continuation still queued).
// Work that takes longer, such as a read of a hung network file, is not waited for: the process
// ends at once, exit status 0.
void finishBackgroundWork()
{
    FileCloner::stopCopies();
    const QDeadlineTimer deadline(2000);
    for (int round = 0; round < 3; ++round) {
        if (!WorkPools::waitForDone(deadline)) {
            std::fflush(nullptr);
            ::_exit(0);
        }
        QCoreApplication::sendPostedEvents();
    }
}

int runHeadless(int argc, char **argv, const LaunchOptions &options)
{
    raiseDescriptorLimit();

    // A stop request that comes during start-up waits, blocked, until the watcher can take it.
    const std::vector<int> stopSignalList = headlessStopSignals();
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int signalNumber : stopSignalList)
        sigaddset(&stopSignals, signalNumber);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    AppLanguage::installTranslation();
    // Handlers go in before the controller starts any thread; they only write to a pipe that the
    // event loop reads, so the shutdown runs on the main thread between requests.
    SignalWatcher watcher(stopSignalList);
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);

    AppModel model(options);
    g_model = &model;
    model.start();

    Log::info(QStringLiteral("headless mode (no UI); data dir ") + options.dataDir);
    QObject::connect(&watcher, &SignalWatcher::received, &app, [] {
        if (g_model)
            g_model->shutdown();
        QCoreApplication::exit(0);
    });
    app.exec();
    finishBackgroundWork();
    g_model = nullptr;
    return 0;
}

} // namespace

AppModel *Entry::model()
{
    return g_model;
}

int Entry::main(int argc, char **argv)
{
    // A client that leaves before its answer is written must never end the process.
    ::signal(SIGPIPE, SIG_IGN);

    const LaunchOptions options = LaunchOptions::fromProcess(argc, argv);

    if (findFlag(argc, argv, "--render-ui") >= 0 || findFlag(argc, argv, "--render-demo") >= 0)
        return noDesktopInterface();
    if (const int at = findFlag(argc, argv, "--integrate"); at >= 0) {
        QCoreApplication app(argc, argv);
        AppLanguage::installTranslation(); // the error texts are shown in the user's language
        QStringList rest;
        for (int i = at + 1; i < argc; ++i)
            rest.append(QString::fromLocal8Bit(argv[i]));
        return runIntegrationCLI(rest, options);
    }
    if (options.headless)
        return runHeadless(argc, argv, options);
    return noDesktopInterface();
}

} // namespace tt
