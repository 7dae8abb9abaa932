#include "render/Await.h"
#include "render/Harness.h"
#include "render/OffscreenRender.h"
#include "render/Script.h"
#include "render/Scripts.h"
#include "server/AppModel.h"
#include "widgets/PhaseStyle.h"

#include <QDir>

#include <cstdio>

namespace tt::UIRender {

namespace {

void renderTo(AppModel &model, PopoverTab tab, const QDir &dir, const QString &name)
{
    // A picture that cannot be made or written is passed over; the script goes on.
    if (const std::optional<QImage> picture = render(model, tab))
        savePNG(*picture, dir.filePath(name));
}

} // namespace

const QList<std::pair<QString, TrelvoPhase>> &iconTable()
{
    static const QList<std::pair<QString, TrelvoPhase>> table = {
        {QStringLiteral("icon-idle"), TrelvoPhase::idle},
        {QStringLiteral("icon-armed"), TrelvoPhase::armed},
        {QStringLiteral("icon-queuing"), TrelvoPhase::queuing},
        {QStringLiteral("icon-tripped"), TrelvoPhase::tripped},
    };
    return table;
}

Task screenshotScript(AppModel &model, Project project, QString outputDir)
{
    const QDir dir(QDir(outputDir).absolutePath());
    QDir().mkpath(dir.path());

    co_await Script::lockAndQueue(model, project);
    renderTo(model, PopoverTab::monitor, dir, QStringLiteral("monitor-queuing.png"));
    renderTo(model, PopoverTab::rewind, dir, QStringLiteral("rewind.png"));
    renderTo(model, PopoverTab::setup, dir, QStringLiteral("setup.png"));
    for (const auto &[name, phase] : iconTable()) {
        QImage icon = phaseIconImage(phase, iconSize, renderScale);
        icon.setDevicePixelRatio(1.0);
        savePNG(icon, dir.filePath(name + QStringLiteral(".png")));
    }

    co_await Script::releaseAll(model, project);
    co_await Script::flipFlop(model, project, 0);
    renderTo(model, PopoverTab::monitor, dir, QStringLiteral("monitor-tripped.png"));

    std::printf("rendered to %s\n", QFile::encodeName(dir.path()).constData());
    std::fflush(stdout);
}

int runPNGs(const QString &outputDir)
{
    return run([outputDir](AppModel &model, Project project) {
        return screenshotScript(model, std::move(project), outputDir);
    });
}

} // namespace tt::UIRender
