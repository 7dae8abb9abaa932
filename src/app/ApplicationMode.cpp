#include "app/ApplicationMode.h"

#include "app/DesktopLook.h"
#include "app/InstanceSocket.h"
#include "app/LaunchArguments.h"
#include "app/LostDisplayExit.h"
#include "app/ProcessSetup.h"
#include "app/SignalWatcher.h"
#include "app/TaviTrelvoApp.h"
#include "core/LaunchOptions.h"
#include "core/Localization.h"
#include "core/Log.h"
#include "render/LiveDemos.h"
#include "server/AppModel.h"

#include <QApplication>
#include <QIcon>

#include <csignal>
#include <pthread.h>

namespace tt {

int runApplication(int argc, char **argv, const LaunchOptions &options, AppModel *&model)
{
    raiseDescriptorLimit();
    // A logout sends SIGTERM, the terminal it was started from SIGHUP when it closes: both quit
    // like the Quit command. Blocked until the watcher exists.
    const std::vector<int> stopSignalList = stopSignals(true);
    const sigset_t blocked = blockSignals(stopSignalList);

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("tavitrelvo"));
    // Qt names the tray item (its title) and the X11 window class after the application.
    QCoreApplication::setApplicationName(QStringLiteral("TaviTrelvo"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tavitrelvo/tavitrelvo.svg")));
    AppLanguage::installTranslation();
    SignalWatcher watcher(stopSignalList);
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    QObject::connect(&watcher, &SignalWatcher::received, &app, &QCoreApplication::quit);

    applyDesktopLook();

    AppModel controller(options);
    model = &controller;
    LostDisplayExit::arm(options.dataDir, [&controller] { controller.shutdown(); });
    QObject::connect(&controller, &AppModel::serverStateChanged, &app, [](const ServerState &state) {
        LostDisplayExit::setPort(state.kind == ServerState::Kind::listening ? state.port : 0);
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, [&controller] {
        controller.shutdown();
        LostDisplayExit::disarm();
    });
    controller.start();
    UIRender::startDemo(controller, QCoreApplication::arguments()); // --demo, --demo-animate

    const QStringList arguments = LaunchArguments::fromArgv(argc, argv);
    TaviTrelvoApp shell(controller, arguments);
    InstanceServer instance;
    if (const std::optional<QString> socket = InstanceSocket::path(options.dataDir)) {
        if (!instance.listen(*socket))
            Log::info(QStringLiteral("cannot listen for other starts on ") + *socket + QStringLiteral(": ") +
                      instance.errorString());
    }
    QObject::connect(&instance, &InstanceServer::mainWindowRequested, &shell,
                     [&shell](const QString &token) { shell.openMainWindow(token); });
    shell.start();

    const int status = app.exec();
    LostDisplayExit::disarm();
    finishBackgroundWork(status);
    model = nullptr;
    return status;
}

} // namespace tt
