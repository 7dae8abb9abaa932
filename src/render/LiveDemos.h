#pragma once

#include "render/Task.h"

#include <QString>
#include <QStringList>

namespace tt {
class AppModel;
}

namespace tt::UIRender {

// The demo project of the demos played inside the running application; it stays on disk.
inline const QString liveDemoRoot = QStringLiteral("/tmp/tavitrelvo-live-demo");

// A trelvo deployed by the tug-of-war and re-armed, then claude-code:7f3a holding the cart file
// with qwen-code:5ad7 waiting for it; with `endTripped`, the hand-off and a second tug-of-war,
// ending with the trelvo deployed.
Task liveDemo(AppModel &model, bool endTripped, QString root = liveDemoRoot);

// The whole story over about half a minute, switching the main window's panes as it goes.
Task animatedDemo(AppModel &model, QString root = liveDemoRoot);

// Starts the demo the arguments ask for ("--demo-animate" first, else "--demo", with
// "--demo-tripped"), on the main thread, without waiting for it: the demo project is written at
// once and the demo follows. A demo folder that is unsafe to use is refused with a log line and
// no demo runs. Works with and without a window. False when no demo was started.
bool startDemo(AppModel &model, const QStringList &arguments, const QString &root = liveDemoRoot);

} // namespace tt::UIRender
