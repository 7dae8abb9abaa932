#include "render/Await.h"
#include "render/Harness.h"
#include "render/OffscreenRender.h"
#include "render/Script.h"
#include "render/Scripts.h"
#include "server/AppModel.h"

#include <QDir>

#include <cstdio>

namespace tt::UIRender {

namespace {

struct FrameRow {
    PopoverTab tab;
    double hold;
    const char *caption; // shown as it stands, in every language
};

// The demo story, one row per frame.
constexpr FrameRow story[] = {
    {PopoverTab::monitor, 2.2, "4 AI coding agents, one repo. TaviTrelvo is armed."},
    {PopoverTab::monitor, 2.4, "Claude Code locks CartService.swift. A snapshot is taken first."},
    {PopoverTab::monitor, 2.6, "Qwen Code wants the same file. It waits in line instead of overwriting."},
    {PopoverTab::monitor, 2.4, "Claude finishes, Qwen goes next. No lost edits."},
    {PopoverTab::monitor, 3.4, "Codex and Gemini keep reverting each other. Trelvo Deployed: every edit stops."},
    {PopoverTab::rewind, 2.8, "Every edit was snapshotted. One click rewinds any file."},
    {PopoverTab::setup, 2.8, "One-click hooks for Claude Code, Qwen, Qoder, Devin. MCP for the rest."},
    {PopoverTab::monitor, 2.4, "Reset, and keep shipping. 100% local."},
};

void renderFrame(const PopoverRenderer &renderer, AppModel &model, int number, QList<Frame> &frames)
{
    const FrameRow &row = story[number - 1];
    if (std::optional<QImage> picture = renderer(model, row.tab, QString::fromUtf8(row.caption)))
        frames.append({std::move(*picture), row.hold});
}

Task queueForCart(AppModel &model, QString cart)
{
    co_await send(model, Script::req(QStringLiteral("acquire"), DemoAgent::qwen, cart));
}

} // namespace

Task gifScript(AppModel &model, Project project, QString output, PopoverRenderer renderer)
{
    QList<Frame> frames;
    renderFrame(renderer, model, 1, frames);
    co_await send(model, Script::req(QStringLiteral("acquire"), DemoAgent::claude, project.cart));
    renderFrame(renderer, model, 2, frames);
    Task::start(queueForCart(model, project.cart));
    co_await sleepFor(model.clock(), 1.3);
    renderFrame(renderer, model, 3, frames);
    writeProjectFile(project, project.cart, QByteArrayLiteral("// checkout v2 (claude)\n"));
    co_await send(model, Script::req(QStringLiteral("release"), DemoAgent::claude, project.cart));
    co_await sleepFor(model.clock(), 0.25);
    renderFrame(renderer, model, 4, frames);
    co_await send(model, Script::req(QStringLiteral("release"), DemoAgent::qwen, project.cart));
    co_await Script::flipFlop(model, project, 0);
    renderFrame(renderer, model, 5, frames);
    renderFrame(renderer, model, 6, frames);
    model.engine().reset();
    renderFrame(renderer, model, 7, frames);
    renderFrame(renderer, model, 8, frames);

    writeGIF(frames, QDir::current().absoluteFilePath(output));
    std::printf("wrote %s (%lld frames)\n", QFile::encodeName(output).constData(), qlonglong(frames.size()));
    std::fflush(stdout);
}

int runDemoGIF(const QString &output)
{
    return run([output](AppModel &model, Project project) { return gifScript(model, std::move(project), output); });
}

} // namespace tt::UIRender
