#include "render/Script.h"

#include "render/Await.h"
#include "server/AppModel.h"

namespace tt::UIRender::Script {

namespace {

Task acquireAndForget(AppModel &model, QString agent, QString file)
{
    co_await send(model, req(QStringLiteral("acquire"), agent, file));
}

} // namespace

HTTPRequest req(const QString &action, const QString &agent, const QString &file)
{
    HTTPRequest request;
    request.method = QStringLiteral("GET");
    request.path = u'/' + action;
    request.query = {{QStringLiteral("agent"), agent},
                     {QStringLiteral("file"), file},
                     {QStringLiteral("timeout"), QStringLiteral("30")}};
    return request;
}

Task lockAndQueue(AppModel &model, Project project)
{
    co_await send(model, req(QStringLiteral("acquire"), DemoAgent::claude, project.cart));
    co_await awaitFuture(model.snapshots().capture(project.theme, DemoAgent::codex));
    // Waits behind claude-code:7f3a until releaseAll hands the file over.
    Task::start(acquireAndForget(model, DemoAgent::qwen, project.cart));
    co_await sleepFor(model.clock(), 1.2);
}

Task releaseAll(AppModel &model, Project project)
{
    co_await send(model, req(QStringLiteral("release"), DemoAgent::claude, project.cart));
    co_await sleepFor(model.clock(), 0.2);
    co_await send(model, req(QStringLiteral("release"), DemoAgent::qwen, project.cart));
}

Task flipFlop(AppModel &model, Project project, double pause)
{
    for (int turn = 0; turn < 8; ++turn) {
        const bool even = turn % 2 == 0;
        const QString agent = even ? DemoAgent::codex : DemoAgent::gemini;
        const HTTPResponse granted = co_await send(model, req(QStringLiteral("acquire"), agent, project.theme));
        if (granted.status != 200)
            co_return;
        writeProjectFile(project, project.theme,
                         even ? QByteArrayLiteral("let theme = .dark\n") : QByteArrayLiteral("let theme = .light\n"));
        co_await send(model, req(QStringLiteral("release"), agent, project.theme));
        if (pause > 0)
            co_await sleepFor(model.clock(), pause);
    }
}

} // namespace tt::UIRender::Script
