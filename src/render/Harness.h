#pragma once

#include "core/LaunchOptions.h"
#include "render/DemoProject.h"
#include "render/Task.h"
#include "server/AppModel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tt::UIRender {

// A render's script: lock traffic and pictures against the render's own controller.
using RenderScript = std::function<Task(AppModel &, Project)>;

// The render's folder: "/tmp/tavitrelvo-demo-<pid>", so renders at the same time never meet.
QString harnessRoot();
// The render's launch arguments (element 0 stands for the program and is not read).
QStringList harnessArguments();
// Launch options of a render's controller: the harness arguments with an empty environment, so
// nothing of the user's environment applies; the data folder inside `root`.
LaunchOptions harnessOptions(const QString &root);

// A render's controller with the inert platform it was built on (kept for inspection).
struct HarnessController {
    AppModel::Platform platform;
    std::unique_ptr<AppModel> model;
};
// Builds, but does not start, the controller of a render in `root`. `clock` replaces the
// system clock (tests).
HarnessController makeHarnessController(const QString &root, const LaunchOptions &options, Clock *clock = nullptr);

// Runs `script` 1.5 s after a private controller has started on its own folder with the demo
// project and its agents, then removes the folder and gives 0. A QApplication must exist. Gives
// 1, with the reason on standard error and nothing written, when the folder is unsafe to use
// (a symbolic link or a folder of another user in its place).
int run(const RenderScript &script);

} // namespace tt::UIRender
