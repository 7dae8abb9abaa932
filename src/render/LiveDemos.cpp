#include "render/LiveDemos.h"

#include "core/Log.h"
#include "render/Await.h"
#include "render/DemoProject.h"
#include "render/Script.h"
#include "server/AppModel.h"
#include "window/MainWindow.h"

#include <QApplication>

namespace tt::UIRender {

namespace {

std::optional<Project> writeDemoProject(AppModel &model, const QString &root)
{
    QString refusal;
    std::optional<Project> project = makeDemoProject(model, root, &refusal);
    if (!project)
        Log::info(QStringLiteral("DEMO refused: ") + root + QStringLiteral(" cannot be used: ") + refusal);
    return project;
}

// Main windows exist only in the application mode; headless, the switch has nothing to act on.
void showPane(SidebarItem pane)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        MainWindow::showPaneEverywhere(pane);
}

Task queueForCart(AppModel &model, QString cart)
{
    co_await send(model, Script::req(QStringLiteral("acquire"), DemoAgent::qwen, cart));
}

Task liveDemoAt(AppModel &model, QString root, bool endTripped)
{
    const std::optional<Project> project = writeDemoProject(model, root);
    if (!project)
        co_return;
    co_await sleepFor(model.clock(), 1.0);
    co_await Script::flipFlop(model, *project, 0);
    co_await sleepFor(model.clock(), 0.4);
    model.engine().reset();
    co_await send(model, Script::req(QStringLiteral("acquire"), DemoAgent::claude, project->cart));
    writeProjectFile(*project, project->cart, QByteArrayLiteral("// checkout v2\n"));
    Task::start(queueForCart(model, project->cart));
    if (endTripped) {
        co_await sleepFor(model.clock(), 0.3);
        co_await send(model, Script::req(QStringLiteral("release"), DemoAgent::claude, project->cart));
        co_await Script::flipFlop(model, *project, 0);
    }
}

Task animatedDemoAt(AppModel &model, QString root)
{
    const std::optional<Project> project = writeDemoProject(model, root);
    if (!project)
        co_return;
    Clock &clock = model.clock();
    showPane(SidebarItem::overview);
    co_await sleepFor(clock, 3);
    co_await send(model, Script::req(QStringLiteral("acquire"), DemoAgent::claude, project->cart));
    co_await sleepFor(clock, 2);
    Task::start(queueForCart(model, project->cart));
    co_await sleepFor(clock, 2.5);
    showPane(SidebarItem::locks);
    co_await sleepFor(clock, 4);
    writeProjectFile(*project, project->cart, QByteArrayLiteral("// checkout v2 (claude)\n"));
    co_await send(model, Script::req(QStringLiteral("release"), DemoAgent::claude, project->cart));
    co_await sleepFor(clock, 2.5);
    co_await send(model, Script::req(QStringLiteral("release"), DemoAgent::qwen, project->cart));
    showPane(SidebarItem::overview);
    co_await sleepFor(clock, 1.5);
    co_await Script::flipFlop(model, *project, 0.7);
    co_await sleepFor(clock, 4);
    showPane(SidebarItem::rewind);
    co_await sleepFor(clock, 3.5);
    showPane(SidebarItem::overview);
    co_await sleepFor(clock, 1);
    model.engine().reset();
    co_await sleepFor(clock, 3);
}

Task animatedDemoLater(AppModel &model, QString root)
{
    co_await sleepFor(model.clock(), 1.5);
    co_await animatedDemoAt(model, root);
}

} // namespace

Task liveDemo(AppModel &model, bool endTripped, QString root)
{
    return liveDemoAt(model, std::move(root), endTripped);
}

Task animatedDemo(AppModel &model, QString root)
{
    return animatedDemoAt(model, std::move(root));
}

bool startDemo(AppModel &model, const QStringList &arguments, const QString &root)
{
    const bool animate = arguments.contains(QStringLiteral("--demo-animate"));
    if (!animate && !arguments.contains(QStringLiteral("--demo")))
        return false;
    // The demo agents and files show at once; the demo writes the project again as it starts.
    if (!writeDemoProject(model, root))
        return false;
    // A quit while a step waits takes the controller down; the step must not resume into it.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { setStopping(); });
    if (animate)
        Task::start(animatedDemoLater(model, root));
    else
        Task::start(liveDemoAt(model, root, arguments.contains(QStringLiteral("--demo-tripped"))));
    return true;
}

} // namespace tt::UIRender
