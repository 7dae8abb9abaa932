#include "app/Entry.h"

#include "agents/IntegrationCli.h"
#include "app/ApplicationMode.h"
#include "app/CommandLineHelp.h"
#include "app/DataFolderClaim.h"
#include "app/LaunchArguments.h"
#include "app/ProcessSetup.h"
#include "app/SignalWatcher.h"
#include "core/LaunchOptions.h"
#include "core/Localization.h"
#include "core/Log.h"
#include "render/LiveDemos.h"
#include "render/RenderModes.h"
#include "server/AppModel.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <pthread.h>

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

// The element after argv[at], taken as it stands (even "--something"), or `fallback`.
QString flagValue(int argc, char **argv, int at, const char *fallback)
{
    return at + 1 < argc ? QString::fromLocal8Bit(argv[at + 1]) : QString::fromLatin1(fallback);
}

int runHeadless(int argc, char **argv, const LaunchOptions &options)
{
    raiseDescriptorLimit();

    // A stop request that comes during start-up waits, blocked, until the watcher can take it.
    const std::vector<int> stopSignalList = stopSignals(true);
    const sigset_t blocked = blockSignals(stopSignalList);

    QCoreApplication app(argc, argv);
    AppLanguage::installTranslation();
    // Handlers go in before the controller starts any thread; they only write to a pipe that the
    // event loop reads, so the shutdown runs on the main thread between requests.
    SignalWatcher watcher(stopSignalList);
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);

    AppModel model(options);
    g_model = &model;
    model.start();
    UIRender::startDemo(model, QCoreApplication::arguments());

    Log::info(QStringLiteral("headless mode (no UI); data dir ") + options.dataDir);
    QObject::connect(&watcher, &SignalWatcher::received, &app, [] {
        if (g_model)
            g_model->shutdown();
        QCoreApplication::exit(0);
    });
    app.exec();
    finishBackgroundWork(0);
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

    if (const auto request = CommandLineHelp::requested(LaunchArguments::fromArgv(argc, argv));
        request != CommandLineHelp::Request::none)
        return CommandLineHelp::run(request, argc, argv);

    const LaunchOptions options = LaunchOptions::fromProcess(argc, argv);

    if (const int at = findFlag(argc, argv, "--render-ui"); at >= 0)
        return UIRender::renderUI(argc, argv, flagValue(argc, argv, at, "ui-renders"));
    if (const int at = findFlag(argc, argv, "--render-demo"); at >= 0)
        return UIRender::renderDemo(argc, argv, flagValue(argc, argv, at, "demo.gif"));
    if (const int at = findFlag(argc, argv, "--integrate"); at >= 0) {
        QCoreApplication app(argc, argv);
        AppLanguage::installTranslation(); // the error texts are shown in the user's language
        QStringList rest;
        for (int i = at + 1; i < argc; ++i)
            rest.append(QString::fromLocal8Bit(argv[i]));
        return runIntegrationCLI(rest, options);
    }
    // One server per data folder; a second application start hands over to the running one.
    const bool headless = runsHeadless(options);
    const auto mode = headless ? DataFolderClaim::Mode::headless : DataFolderClaim::Mode::application;
    if (const std::optional<int> status = DataFolderClaim::claim(mode, LaunchArguments::fromArgv(argc, argv), options))
        return *status;
    if (headless)
        return runHeadless(argc, argv, options);
    return runApplication(argc, argv, options, g_model);
}

} // namespace tt
