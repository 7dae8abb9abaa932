#include "render/DemoProject.h"

#include "core/Paths.h"
#include "render/DemoFolder.h"
#include "server/AppModel.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>

namespace tt::UIRender {

namespace {

constexpr mode_t rootFolderMode = 0755;

struct DemoAgentRow {
    std::int32_t pid;
    AgentKind kind;
    int ageSeconds;
    const char *branch;
};

constexpr DemoAgentRow demoAgentRows[] = {
    {41207, AgentKind::claudeCode, 2820, "feat/checkout"},
    {41388, AgentKind::qwenCode, 1320, "feat/checkout"},
    {42019, AgentKind::codex, 540, "main"},
    {42377, AgentKind::gemini, 240, "main"},
};

// The project's root folder (the one that was checked) and the path of `path` below it.
std::optional<std::pair<QString, QString>> splitProjectPath(const Project &project, const QString &path)
{
    const QString base = QFileInfo(project.root).path();
    if (!path.startsWith(base + u'/'))
        return std::nullopt;
    return std::make_pair(base, path.mid(base.size() + 1));
}

} // namespace

QList<AgentProcess> demoAgents(const QString &projectRoot, const QDateTime &now)
{
    QList<AgentProcess> agents;
    for (const DemoAgentRow &row : demoAgentRows) {
        AgentProcess agent;
        agent.pid = row.pid;
        agent.kind = row.kind;
        agent.cwd = projectRoot;
        agent.isStopped = false;
        // Whole seconds, as the scanner reports start times.
        agent.startedAt = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() - row.ageSeconds, Qt::UTC);
        agent.gitBranch = QString::fromLatin1(row.branch);
        agents.append(agent);
    }
    return agents;
}

bool writeProjectFile(const Project &project, const QString &path, const QByteArray &bytes)
{
    const auto split = splitProjectPath(project, path);
    if (!split)
        return false;
    const DemoFolder folder(split->first, rootFolderMode);
    return folder.write(split->second, bytes);
}

std::optional<Project> makeDemoProject(AppModel &model, const QString &rootFolder, QString *refusal)
{
    const QString base = QDir::cleanPath(QDir(rootFolder).absolutePath());
    const DemoFolder folder(base, rootFolderMode);
    if (!folder.isUsable()) {
        if (refusal)
            *refusal = folder.error();
        return std::nullopt;
    }

    Project project;
    project.root = base + QStringLiteral("/shop-app");
    project.cart = project.root + QStringLiteral("/Sources/CartService.swift");
    project.theme = project.root + QStringLiteral("/Sources/Theme.swift");
    // Failed writes are passed over: the demo goes on with whatever the files hold.
    folder.write(QStringLiteral("shop-app/Sources/CartService.swift"), firstCartContent);
    folder.write(QStringLiteral("shop-app/Sources/Theme.swift"), firstThemeContent);

    if (const std::optional<QString> canonical = canonicalPath(project.root)) {
        displayPathAliases() = {{*canonical, demoDisplayPath}, {project.root, demoDisplayPath}};
    }

    const QList<AgentProcess> agents = demoAgents(project.root, model.clock().now());
    ProcessMonitor &monitor = model.monitor();
    monitor.frozen = true;
    monitor.cancelLoop();
    monitor.setAgents(agents);
    if (monitor.onChange)
        monitor.onChange(agents);
    return project;
}

} // namespace tt::UIRender
