#include "render/Harness.h"

#include "core/BackgroundWork.h"
#include "render/Await.h"
#include "render/DemoFolder.h"
#include "render/InertPlatform.h"
#include "server/AppModel.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <unistd.h>

namespace tt::UIRender {

namespace {

// Waits for the first picture until the controller has served its first requests and the views
// have settled.
constexpr double startDelay = 1.5;

Task runScript(RenderScript script, AppModel &model, Project project, QString root)
{
    co_await sleepFor(model.clock(), startDelay);
    co_await script(model, project);
    model.shutdown();
    QDir(root).removeRecursively(); // never follows a link out of the folder; failures pass
    QCoreApplication::exit(0);
}

} // namespace

QString harnessRoot()
{
    return QStringLiteral("/tmp/tavitrelvo-demo-") + QString::number(::getpid());
}

QStringList harnessArguments()
{
    return {QStringLiteral("TaviTrelvo"), QStringLiteral("--no-notify"), QStringLiteral("--preferred-port"),
            QStringLiteral("49260")};
}

LaunchOptions harnessOptions(const QString &root)
{
    LaunchOptions options = LaunchOptions::parse(harnessArguments(), {});
    options.dataDir = root + QStringLiteral("/data");
    return options;
}

HarnessController makeHarnessController(const QString &root, const LaunchOptions &options, Clock *clock)
{
    HarnessController controller;
    controller.platform = inertPlatform(root);
    controller.platform.clock = clock;
    controller.model = std::make_unique<AppModel>(options, controller.platform);
    return controller;
}

int run(const RenderScript &script)
{
    const QString root = harnessRoot();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DemoFolder folder(root, 0700);
        if (!folder.isUsable()) {
            std::fprintf(stderr, "tavitrelvo: cannot render in %s: %s\n", qPrintable(root), qPrintable(folder.error()));
            return 1;
        }
        // A folder left by an earlier render of the same pid (one that was killed) is ours:
        // start empty, so none of its snapshots shows up in the pictures.
        if (attempt == 0 && !QDir(root).isEmpty())
            QDir(root).removeRecursively();
        else
            break;
    }

    int status = 0;
    {
        const HarnessController controller = makeHarnessController(root, harnessOptions(root));
        AppModel &model = *controller.model;
        model.start();
        const std::optional<Project> project = makeDemoProject(model, root);
        if (!project) {
            std::fprintf(stderr, "tavitrelvo: cannot write the demo project in %s\n", qPrintable(root));
            return 1;
        }
        Task::start(runScript(script, model, *project, root));
        status = QCoreApplication::exec();

        // A request still waiting is never resumed into a controller that is going away.
        setStopping();
        settleBackgroundWork(QDeadlineTimer(QDeadlineTimer::Forever));
    }
    QDir(root).removeRecursively();
    return status;
}

} // namespace tt::UIRender
