#pragma once

// The coding agents that run TaviTrelvo's hook, as the end-to-end test and the agent benchmark
// drive them: the pinned npm packages of tests/agents-e2e (installed there by tools/test.sh with
// npm ci), each run headless in a sandbox home against fake_model.py on loopback.

#include "core/Json.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tt::test {

struct RealAgent {
    enum class Kind { geminiCli, codex, openCode, claudeCode, qwenCode };
    Kind kind;
    const char *id;     // the agent id the integrator gives the hook ("gemini-cli")
    const char *target; // the integration target ("geminiCLI")
    const char *label;  // for test names ("GeminiCli")
};

// The five, in the order above.
const std::vector<RealAgent> &realAgents();

// Where the agents are installed: `folder` is tests/agents-e2e.
class AgentInstall
{
public:
    explicit AgentInstall(QString folder) : m_folder(std::move(folder)) {}

    // Why `agent` cannot run from this install (not installed, or Node 22 missing); empty when it can.
    QString missing(const RealAgent &agent) const;
    // The program and arguments of one headless run with `prompt`, permissions all granted.
    QStringList command(const RealAgent &agent, const QString &prompt) const;
    // The node the agents written in JavaScript run under (Node 22, installed beside them).
    QString node() const;

private:
    QString m_folder;
};

// Writes what `agent` needs in `home` to use the fake model on `modelPort` (its provider and
// auth settings), before the integrator adds its own entries.
void prepareAgentHome(const RealAgent &agent, const QString &home, quint16 modelPort);

// The environment of a run: `base` (the sandbox's HOME and XDG folders) with the agent's own
// settings for the fake model, temporary files in `temp` and no proxy.
QMap<QString, QString> agentEnvironment(const RealAgent &agent, QMap<QString, QString> base, quint16 modelPort,
                                        const QString &temp);

// A fake-model call (fake_model.py's scenario form) of the agent's own file-writing tool that
// makes `name`, in `project`, hold `content`; `before` is what it holds now (empty: a new file).
Json writeCall(const RealAgent &agent, const QString &project, const QString &name, const QString &content,
               const QString &before);
// A call of the agent's shell tool that writes `content` to `name` (relative to the project) by a
// redirection.
Json shellWriteCall(const RealAgent &agent, const QString &name, const QString &content);

// An agent run in a process group of its own, so that everything it starts goes with it.
class AgentRun
{
public:
    AgentRun(const QStringList &command, const QMap<QString, QString> &environment, const QString &workingFolder,
             const QString &outputFile);
    ~AgentRun();
    AgentRun(const AgentRun &) = delete;
    AgentRun &operator=(const AgentRun &) = delete;

    bool started() const;
    // Waits for the agent to end; its exit code, or -1 when it did not end in time or crashed.
    int wait(int milliseconds);
    bool running() const;
    // Its standard output and error so far.
    QString output() const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_outputFile;
    qint64 m_group = 0;
};

} // namespace tt::test
