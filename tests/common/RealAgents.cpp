#include "RealAgents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace tt::test {

namespace {

using Kind = RealAgent::Kind;

// The configuration file at `path` with `settings` merged into its top level (made when missing).
void mergeJson(const QString &path, const Json &settings)
{
    QDir().mkpath(QFileInfo(path).path());
    Json root = Json::object();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        root = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!root.is_object())
            root = Json::object();
        file.close();
    }
    root.merge_patch(settings);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::fromStdString(root.dump(2) + "\n"));
}

void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

QString loopback(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

// The lines of a patch body, each with `sign` before it.
std::string patchLines(const QString &text, char sign)
{
    std::string lines;
    QStringList parts = text.split(u'\n');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    for (const QString &line : parts)
        lines += sign + toStd(line) + "\n";
    return lines;
}

} // namespace

const std::vector<RealAgent> &realAgents()
{
    static const std::vector<RealAgent> agents{
        {Kind::geminiCli, "gemini-cli", "geminiCLI", "GeminiCli"},
        {Kind::codex, "codex", "codexCLI", "Codex"},
        {Kind::openCode, "opencode", "openCode", "OpenCode"},
        {Kind::claudeCode, "claude-code", "claudeCode", "ClaudeCode"},
        {Kind::qwenCode, "qwen-code", "qwenCode", "QwenCode"},
    };
    return agents;
}

QString AgentInstall::node() const
{
    return m_folder + QStringLiteral("/node_modules/node/bin/node");
}

QStringList AgentInstall::command(const RealAgent &agent, const QString &prompt) const
{
    const QString modules = m_folder + QStringLiteral("/node_modules/");
    switch (agent.kind) {
    case Kind::geminiCli:
        return {node(),
                modules + QStringLiteral("@google/gemini-cli/bundle/gemini.js"),
                QStringLiteral("-p"),
                prompt,
                QStringLiteral("--yolo"),
                QStringLiteral("-m"),
                QStringLiteral("gemini-2.5-flash")};
    case Kind::codex:
        return {node(),
                modules + QStringLiteral("@openai/codex/bin/codex.js"),
                QStringLiteral("exec"),
                QStringLiteral("--skip-git-repo-check"),
                QStringLiteral("--dangerously-bypass-approvals-and-sandbox"),
                prompt};
    case Kind::openCode:
        // The platform package itself: the launcher's copy is made by an install script.
        return {modules + QStringLiteral("opencode-linux-x64/bin/opencode"), QStringLiteral("run"), prompt};
    case Kind::claudeCode:
        return {modules + QStringLiteral("@anthropic-ai/claude-code-linux-x64/claude"),
                QStringLiteral("-p"),
                prompt,
                QStringLiteral("--dangerously-skip-permissions"),
                QStringLiteral("--model"),
                QStringLiteral("claude-sonnet-4-5")};
    case Kind::qwenCode:
        return {node(), modules + QStringLiteral("@qwen-code/qwen-code/cli.js"), QStringLiteral("-p"), prompt,
                QStringLiteral("--yolo")};
    }
    return {};
}

QString AgentInstall::missing(const RealAgent &agent) const
{
    const QStringList program = command(agent, {});
    for (const QString &part : program.mid(0, program.first() == node() ? 2 : 1)) {
        if (!QFileInfo(part).isFile())
            return part + QStringLiteral(" is not installed: run `npm ci` in ") + m_folder;
    }
    return {};
}

void prepareAgentHome(const RealAgent &agent, const QString &home, quint16 modelPort)
{
    switch (agent.kind) {
    case Kind::geminiCli:
        mergeJson(home + QStringLiteral("/.gemini/settings.json"),
                  {{"security", {{"auth", {{"selectedType", "gemini-api-key"}}}}},
                   {"privacy", {{"usageStatisticsEnabled", false}}}});
        return;
    case Kind::codex:
        writeText(home + QStringLiteral("/.codex/config.toml"),
                  "model = \"gpt-5.5\"\nmodel_provider = \"fake\"\n\n[model_providers.fake]\nname = \"fake\"\n"
                  "base_url = \"" +
                      loopback(modelPort).toUtf8() + "/v1\"\nwire_api = \"responses\"\nenv_key = \"FAKE_KEY\"\n");
        return;
    case Kind::openCode: {
        const QString folder = home + QStringLiteral("/.config/opencode");
        mergeJson(folder + QStringLiteral("/opencode.json"),
                  {{"provider",
                    {{"fake",
                      {{"npm", "@ai-sdk/openai-compatible"},
                       {"options", {{"baseURL", toStd(loopback(modelPort)) + "/v1"}, {"apiKey", "x"}}},
                       {"models", {{"m", {{"name", "m"}, {"tool_call", true}}}}}}}}},
                   {"model", "fake/m"},
                   {"small_model", "fake/m"},
                   {"permission", {{"edit", "allow"}, {"bash", "allow"}, {"external_directory", "allow"}}},
                   {"autoupdate", false}});
        // Each run installs @opencode-ai/plugin into the config folder from npm unless its lock
        // file already lists it; the plugin here needs none of it.
        QDir().mkpath(folder + QStringLiteral("/node_modules"));
        writeText(folder + QStringLiteral("/package-lock.json"),
                  R"({"packages":{"":{"dependencies":{"@opencode-ai/plugin":"*"}}}})"
                  "\n");
        return;
    }
    case Kind::claudeCode: return;
    case Kind::qwenCode:
        mergeJson(home + QStringLiteral("/.qwen/settings.json"),
                  {{"security", {{"auth", {{"selectedType", "openai"}}}}}});
        return;
    }
}

QMap<QString, QString> agentEnvironment(const RealAgent &agent, QMap<QString, QString> env, quint16 modelPort,
                                        const QString &temp)
{
    for (const char *name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "TAVITRELVO_AGENT"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("NO_PROXY"), QStringLiteral("127.0.0.1,localhost"));
    // Not a parent folder of the agent's home: Codex warns about its home in the temporary folder.
    env.insert(QStringLiteral("TMPDIR"), temp);
    const QString url = loopback(modelPort);
    const auto set = [&](const char *name, const QString &value) { env.insert(QString::fromLatin1(name), value); };
    switch (agent.kind) {
    case Kind::geminiCli:
        set("GOOGLE_GEMINI_BASE_URL", url);
        set("GEMINI_API_KEY", QStringLiteral("fake"));
        set("GEMINI_CLI_TRUST_WORKSPACE", QStringLiteral("true"));
        set("GEMINI_CLI_NO_RELAUNCH", QStringLiteral("true"));
        break;
    case Kind::codex: set("FAKE_KEY", QStringLiteral("x")); break;
    case Kind::openCode:
        set("OPENCODE_DISABLE_MODELS_FETCH", QStringLiteral("1"));
        set("OPENCODE_DISABLE_AUTOUPDATE", QStringLiteral("1"));
        break;
    case Kind::claudeCode:
        set("IS_SANDBOX", QStringLiteral("1")); // lets it skip permissions as root
        set("ANTHROPIC_BASE_URL", url);
        set("ANTHROPIC_API_KEY", QStringLiteral("sk-ant-fake"));
        set("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", QStringLiteral("1"));
        set("DISABLE_AUTOUPDATER", QStringLiteral("1"));
        break;
    case Kind::qwenCode:
        set("OPENAI_BASE_URL", url + QStringLiteral("/v1"));
        set("OPENAI_API_KEY", QStringLiteral("x"));
        set("OPENAI_MODEL", QStringLiteral("fake"));
        set("QWEN_CODE_SUPPRESS_YOLO_WARNING", QStringLiteral("1"));
        break;
    }
    return env;
}

Json writeCall(const RealAgent &agent, const QString &project, const QString &name, const QString &content,
               const QString &before)
{
    const std::string path = toStd(project + u'/' + name);
    const std::string text = toStd(content);
    switch (agent.kind) {
    case Kind::geminiCli:
    case Kind::qwenCode: return {{"name", "write_file"}, {"args", {{"file_path", path}, {"content", text}}}};
    case Kind::codex: {
        // A free-form call whose input is the patch, its paths relative to the project.
        std::string patch = "*** Begin Patch\n";
        if (before.isEmpty())
            patch += "*** Add File: " + toStd(name) + "\n" + patchLines(content, '+');
        else
            patch += "*** Update File: " + toStd(name) + "\n@@\n" + patchLines(before, '-') + patchLines(content, '+');
        patch += "*** End Patch\n";
        return {{"name", "apply_patch"}, {"custom", true}, {"args", {{"input", patch}}}};
    }
    case Kind::openCode: return {{"name", "write"}, {"args", {{"filePath", path}, {"content", text}}}};
    case Kind::claudeCode: return {{"name", "Write"}, {"args", {{"file_path", path}, {"content", text}}}};
    }
    return nullptr;
}

Json shellWriteCall(const RealAgent &agent, const QString &name, const QString &content)
{
    QString escaped = content;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
    const std::string command = toStd(QStringLiteral("printf '") + escaped + QStringLiteral("' > ") + name);
    switch (agent.kind) {
    case Kind::claudeCode: return {{"name", "Bash"}, {"args", {{"command", command}, {"description", "write a file"}}}};
    case Kind::qwenCode:
    case Kind::geminiCli:
        return {{"name", "run_shell_command"},
                {"args", {{"command", command}, {"description", "write a file"}, {"is_background", false}}}};
    case Kind::codex: return {{"name", "exec_command"}, {"args", {{"cmd", command}}}};
    case Kind::openCode: return {{"name", "bash"}, {"args", {{"command", command}, {"description", "write a file"}}}};
    }
    return nullptr;
}

AgentRun::AgentRun(const QStringList &command, const QMap<QString, QString> &environment, const QString &workingFolder,
                   const QString &outputFile)
    : m_process(std::make_unique<QProcess>()), m_outputFile(outputFile)
{
    QProcessEnvironment env;
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    // As a shell started it there: OpenCode takes its project folder from PWD.
    env.insert(QStringLiteral("PWD"), workingFolder);
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(workingFolder);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(outputFile);
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process->start(command.first(), command.mid(1));
    if (m_process->waitForStarted(10000))
        m_group = m_process->processId();
}

AgentRun::~AgentRun()
{
    // The agent and whatever it left behind (its MCP servers, a hook still running).
    if (m_group > 0)
        ::kill(-pid_t(m_group), SIGKILL);
    m_process->waitForFinished(5000);
}

bool AgentRun::started() const
{
    return m_group > 0;
}

bool AgentRun::running() const
{
    // Without an event loop the process's end is only noticed when asked for.
    return m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(0);
}

int AgentRun::wait(int milliseconds)
{
    if (!m_process->waitForFinished(milliseconds) && running())
        return -1;
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QString AgentRun::output() const
{
    QFile file(m_outputFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace tt::test
