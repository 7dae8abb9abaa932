#pragma once

#include "agents/AgentProcess.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tt {
class AppModel;
}

namespace tt::UIRender {

// The demo's project folder and its two files, as written (not resolved through links).
struct Project {
    QString root;  // <root folder>/shop-app
    QString cart;  // root + "/Sources/CartService.swift"
    QString theme; // root + "/Sources/Theme.swift"
};

// The agents of every script, as they name themselves to the lock server.
namespace DemoAgent {
inline const QString claude = QStringLiteral("claude-code:7f3a"); // holds the cart file
inline const QString qwen = QStringLiteral("qwen-code:5ad7");     // queues for the cart file
inline const QString codex = QStringLiteral("codex:91c2");        // even turns of the tug-of-war
inline const QString gemini = QStringLiteral("gemini-cli:44b0");  // odd turns of the tug-of-war
} // namespace DemoAgent

inline const QByteArray firstCartContent = QByteArrayLiteral("// checkout v1\n");
inline const QByteArray firstThemeContent = QByteArrayLiteral("let theme = .system\n");
// How the demo project's folder is shown in every view.
inline const QString demoDisplayPath = QStringLiteral("~/code/shop-app");

// The four agent processes the demo shows: made up, so their pids must never be signalled.
QList<AgentProcess> demoAgents(const QString &projectRoot, const QDateTime &now);

// Writes the demo project under `rootFolder` (both files back to their first contents), shows
// its folder as ~/code/shop-app and freezes the process monitor on the four demo agents. None,
// with nothing written and the reason in `refusal`, when `rootFolder` is a symbolic link, is
// not a folder of this user or can be written by others.
std::optional<Project> makeDemoProject(AppModel &model, const QString &rootFolder, QString *refusal = nullptr);

// Writes `bytes` into a file of the project without following symbolic links; false on failure.
bool writeProjectFile(const Project &project, const QString &path, const QByteArray &bytes);

} // namespace tt::UIRender
