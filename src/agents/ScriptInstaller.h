#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

namespace tt {

// Copies the agent-side hook script (with the programs it runs), the MCP script and the OpenCode
// plugin from the application's resources (or the source tree's Scripts folder, for runs straight from a build
// folder) into a folder, with the native hook client built beside the program, and finds the
// Python 3 interpreter the MCP entries name.
class ScriptInstaller
{
public:
    // How the integrator recognises its own hook entries in agent configurations.
    static inline const QString hookName = QStringLiteral("tavi-trelvo-hook.sh");
    static inline const QString mcpName = QStringLiteral("tavi-trelvo-mcp.py");
    // The OpenCode plugin that runs the hook script beside it; how OpenCode entries of ours are
    // recognised, too.
    static inline const QString openCodePluginName = QStringLiteral("tavi-trelvo-opencode.js");
    // The program the hook script runs, installed next to it.
    static inline const QString hookProgramName = QStringLiteral("tavi-trelvo-hook.py");
    // The native client the hook script runs instead when it is installed next to it.
    static inline const QString hookClientName = QStringLiteral("tavi-trelvo-hook");

    struct Installed {
        QString hook;                 // folder + hookName, also when installing failed
        QString mcp;                  // folder + mcpName, also when installing failed
        std::optional<QString> error; // every problem joined by "; "; none when all were installed

        // Beside the hook script, also when installing failed.
        QString openCodePlugin() const;
    };

    // Never throws; each problem becomes one text in `error`. The hook's programs go in before
    // the hook script, so a new hook script never runs without them. The native client comes
    // from the first of hookClientCandidates() that is there and is installed only when it runs
    // here; without one, an installed client is taken away and the hook runs its Python program.
    static Installed install(const QString &folder);
    // The same, looking for the sources (the client too) only in `sourceFolders`, in order.
    static Installed install(const QString &folder, const QStringList &sourceFolders);
    static Installed install(const QString &folder, const QStringList &sourceFolders,
                             const QStringList &clientCandidates);
    // install(folder) on a worker thread: seeing that the native client runs here starts it and
    // waits for it, up to 10 s.
    static QFuture<Installed> installInBackground(const QString &folder);
    // Where install() puts the scripts, with no error: known before they are there.
    static Installed locations(const QString &folder);

    // Where the native client may be: beside the running program, in the build folder, where the
    // install puts it (../libexec/tavitrelvo from the program).
    static QStringList hookClientCandidates();

    // The first source folder holding `name`: the compiled-in resources, then the source tree.
    static std::optional<QString> locate(const QString &name);
    static std::optional<QString> locate(const QString &name, const QStringList &sourceFolders);
    static QStringList defaultSourceFolders();

    // The first executable candidate, else "/usr/bin/python3".
    static QString pythonInterpreter();
    static QString pythonInterpreter(const QStringList &candidates);
    static QStringList pythonCandidates();
};

} // namespace tt
