#pragma once

#include "render/DemoProject.h"
#include "render/GifEncoder.h"
#include "render/OffscreenRender.h"
#include "render/Task.h"
#include "server/TrelvoPhase.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tt {
class AppModel;
}

namespace tt::UIRender {

// The menu-bar icon files, in the order they are written.
const QList<std::pair<QString, TrelvoPhase>> &iconTable();
// The logical size of the icon files (written at 1.5 pixels per logical pixel: 24 by 24).
inline constexpr int iconSize = 16;

// The screenshot script: the three popover tabs, the four phase icons and the tripped Monitor
// tab as PNG files in `outputDir` (created with its parents); ends with the line
// "rendered to <absolute folder>" on standard output.
Task screenshotScript(AppModel &model, Project project, QString outputDir);

// How a script gets a picture of the popover (the offscreen renderer; tests replace it).
using PopoverRenderer = std::function<std::optional<QImage>(AppModel &, PopoverTab, const std::optional<QString> &)>;

// The GIF script: the demo story in eight captioned frames, written to `output`; ends with the
// line "wrote <output> (<frames> frames)" on standard output, the frames counted as collected.
Task gifScript(AppModel &model, Project project, QString output, PopoverRenderer renderer = render);

// The render modes of the program: each runs its script in the render harness and gives the
// process's exit status. A QApplication on the offscreen platform must exist.
int runPNGs(const QString &outputDir);
int runDemoGIF(const QString &output);

} // namespace tt::UIRender
