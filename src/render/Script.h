#pragma once

#include "render/DemoProject.h"
#include "render/Task.h"
#include "server/HTTPRequest.h"

namespace tt {
class AppModel;
}

// The scripted lock traffic every render and demo shares. Each request goes through the
// controller's router in process, as an agent's request over HTTP would.
namespace tt::UIRender::Script {

// GET /<action>?agent=…&file=…&timeout=30, no headers. The file stays as written: the router
// resolves it.
HTTPRequest req(const QString &action, const QString &agent, const QString &file);

// claude-code:7f3a takes the cart file, codex:91c2's snapshot of the theme file is taken, and
// qwen-code:5ad7 starts waiting for the cart file; then 1.2 s for the views to show it.
Task lockAndQueue(AppModel &model, Project project);

// claude-code:7f3a hands the cart file to qwen-code:5ad7, which then releases it too.
Task releaseAll(AppModel &model, Project project);

// codex:91c2 and gemini-cli:44b0 take turns setting the theme back and forth, each turn a
// granted lock, a write and a release, `pause` seconds apart, until the loop breaker refuses a
// turn (the trelvo deploys) or eight turns are done.
Task flipFlop(AppModel &model, Project project, double pause);

} // namespace tt::UIRender::Script
