#include "agents/ProcessScanner.h"

#include "common/FakeProcRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Designated initializers leave the defaulted Process fields out on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace tt;
using namespace tt::ProcessScanner;
using tt::test::FakeProcRoot;

namespace {

TEST(AgentKindTest, rawValuesAreTheDisplayNamesAndRoundTripExactly)
{
    QStringList names;
    for (const AgentKind kind : allAgentKinds) {
        names.append(rawValue(kind));
        EXPECT_EQ(agentKindFromRawValue(rawValue(kind)), kind);
        EXPECT_FALSE(symbol(kind).isEmpty());
    }
    EXPECT_EQ(names, (QStringList{"Claude Code", "Codex", "Gemini CLI", "Antigravity", "Cursor", "Windsurf", "OpenClaw",
                                  "Qwen Code", "OpenCode", "Devin", "Qoder"}));
    for (const char *other : {"claudeCode", "claude code", "Claude Code ", ""})
        EXPECT_EQ(agentKindFromRawValue(QString::fromLatin1(other)), std::nullopt) << other;
}

struct ClassifyCase {
    const char *path;
    QStringList args;
    std::optional<AgentKind> expected;
};

void PrintTo(const ClassifyCase &c, std::ostream *os)
{
    *os << c.path << " " << c.args.join(' ').toStdString();
}

class ClassifyTable : public ::testing::TestWithParam<ClassifyCase>
{
};

TEST_P(ClassifyTable, kindFromPathAndArguments)
{
    const ClassifyCase &c = GetParam();
    Entry entry;
    entry.pid = 4242;
    entry.path = QString::fromUtf8(c.path);
    const auto kind = classify(entry, [&](std::int32_t pid) {
        EXPECT_EQ(pid, 4242);
        return c.args;
    });
    EXPECT_EQ(kind, c.expected);
}

const auto none = std::optional<AgentKind>();
const auto node = QStringLiteral("node");

INSTANTIATE_TEST_SUITE_P(
    Rules, ClassifyTable,
    ::testing::Values(
        // Native executables by folder and by name.
        ClassifyCase{"/Users/u/.local/share/claude/versions/1.0.3", {"claude"}, AgentKind::claudeCode},
        ClassifyCase{"/Applications/Claude.app/Contents/MacOS/Claude", {"Claude"}, none},
        ClassifyCase{"/Applications/Claude.app/Contents/Resources/claude", {"claude"}, AgentKind::claudeCode},
        ClassifyCase{"/opt/bin/codex-x86_64-apple-darwin", {"codex"}, AgentKind::codex},
        ClassifyCase{"/Applications/Cursor.app/Contents/Frameworks/Cursor Helper (Renderer).app/x", {}, none},
        ClassifyCase{"/usr/bin/gemini", {"gemini"}, AgentKind::gemini},
        ClassifyCase{"/home/u/.opencode/bin/opencode-linux", {"x"}, AgentKind::openCode},
        ClassifyCase{"/home/u/.local/share/devin/versions/2/devin-bin", {"x"}, AgentKind::devin},
        ClassifyCase{"/usr/local/bin/qoder", {"qoder"}, AgentKind::qoder},
        ClassifyCase{"/usr/lib/qwen-code/bin/x", {"x"}, AgentKind::qwenCode},
        ClassifyCase{"/usr/bin/OpenClaw-gateway", {"x"}, AgentKind::openClaw},
        ClassifyCase{"/usr/bin/agy", {"agy"}, AgentKind::antigravity},
        ClassifyCase{"/usr/bin/cursor-agent", {"cursor-agent"}, AgentKind::cursor},
        ClassifyCase{"/usr/bin/bash", {"bash"}, none}, ClassifyCase{"/usr/libexec/claude", {"claude"}, none},
        ClassifyCase{"", {"claude"}, none},
        // Linux install locations beside the macOS bundles.
        ClassifyCase{"/usr/share/cursor/cursor", {"cursor"}, AgentKind::cursor},
        ClassifyCase{"/usr/share/windsurf/windsurf", {"windsurf"}, AgentKind::windsurf},
        ClassifyCase{"/usr/share/antigravity/antigravity-bin", {"x"}, AgentKind::antigravity},
        ClassifyCase{"/tmp/.mount_CursorAb12Cd/usr/share/cursor/cursor", {"x"}, AgentKind::cursor},
        ClassifyCase{"/tmp/.mount_WindsuX1y2Z3/windsurf", {"x"}, AgentKind::windsurf},
        ClassifyCase{"/usr/share/cursor/chrome_crashpad_handler", {"x"}, none},
        ClassifyCase{"/usr/share/qoder/qoder-bin", {"x"}, AgentKind::qoder},
        ClassifyCase{"/opt/OpenCode/@opencode-aidesktop", {"x"}, AgentKind::openCode},
        // Servers and hosts of an agent are not the agent.
        ClassifyCase{"/usr/bin/claude", {"claude", "mcp", "serve"}, none},
        ClassifyCase{"/usr/bin/codex", {"codex", "mcp-server"}, none},
        ClassifyCase{"/usr/bin/claude", {"claude", "--chrome-native-host"}, none},
        ClassifyCase{"/usr/bin/claude", {"claude", "--resume", "mcp"}, AgentKind::claudeCode},
        // "mcp" as the first argument starts a server command of its own, whatever follows.
        ClassifyCase{"/usr/bin/claude", {"claude", "mcp", "list"}, none},
        ClassifyCase{"/usr/bin/qwen", {"qwen", "MCP", "add", "docs"}, none},
        ClassifyCase{"/usr/bin/claude", {"claude", "mcp"}, AgentKind::claudeCode},
        ClassifyCase{"/usr/bin/claude", {"claude", "--resume", "mcp", "list"}, AgentKind::claudeCode},
        // Interpreters run agents by script.
        ClassifyCase{"/usr/bin/node", {node, "/usr/lib/node_modules/@openai/codex/bin/codex.js"}, AgentKind::codex},
        ClassifyCase{"/usr/bin/node", {node, "/usr/lib/node_modules/@openai/codex/bin/codex.js", "mcp-server"}, none},
        ClassifyCase{"/usr/bin/node", {node, "/x/@anthropic-ai/claude-code/cli.js", "-p"}, AgentKind::claudeCode},
        ClassifyCase{"/usr/bin/bun", {"bun", "/x/node_modules/@google/gemini-cli/dist/index.js"}, AgentKind::gemini},
        ClassifyCase{"/usr/bin/node", {node, "--no-warnings", "/x/@qwen-code/qwen-code/cli.js"}, AgentKind::qwenCode},
        ClassifyCase{"/usr/bin/node", {node, "/x/opencode-ai/bin/opencode"}, AgentKind::openCode},
        ClassifyCase{"/usr/bin/node", {node, "/x/@qoder-ai/cli/index.js"}, AgentKind::qoder},
        ClassifyCase{"/usr/bin/node", {node, "/x/lib/openclaw/main.js"}, AgentKind::openClaw},
        ClassifyCase{"/usr/bin/node", {node, "/home/u/.npm-global/bin/claude"}, AgentKind::claudeCode},
        ClassifyCase{"/usr/bin/deno", {"deno", "/x/bin/agy"}, AgentKind::antigravity},
        ClassifyCase{"/usr/bin/node", {node, "/srv/app/server.js"}, none}, ClassifyCase{"/usr/bin/node", {node}, none},
        ClassifyCase{"/usr/bin/python3.11", {"python3.11", "/data/TaviTrelvo/bin/tavi-trelvo-mcp.py"}, none},
        ClassifyCase{"/usr/bin/python3.12", {"python3", "/x/qodercli/main.py"}, AgentKind::qoder},
        ClassifyCase{"/usr/bin/ruby", {"ruby", "/x/bin/claude"}, none},
        // A Node agent that rewrote its command line into a process title.
        ClassifyCase{"/usr/bin/node", {"claude"}, AgentKind::claudeCode},
        ClassifyCase{"/usr/bin/node", {"/usr/local/bin/gemini"}, AgentKind::gemini},
        ClassifyCase{"/usr/bin/node", {"webpack"}, none}));

TEST(Classify, readsArgumentsOnlyForCandidates)
{
    int reads = 0;
    const ArgumentReader counting = [&](std::int32_t) {
        ++reads;
        return QStringList{"x"};
    };
    Entry entry;
    entry.path = QStringLiteral("/usr/bin/bash");
    EXPECT_EQ(classify(entry, counting), std::nullopt);
    EXPECT_EQ(reads, 0);
    entry.path = QStringLiteral("/usr/bin/claude");
    EXPECT_EQ(classify(entry, counting), AgentKind::claudeCode);
    EXPECT_EQ(reads, 1);
    entry.path = QStringLiteral("/usr/bin/node");
    classify(entry, counting);
    EXPECT_EQ(reads, 2); // one read serves the script rule and the server check
}

TEST(ProcSourceTest, parsesTheFilesOfOneProcess)
{
    FakeProcRoot proc(1700000000);
    proc.add({.pid = 77,
              .ppid = 12,
              .state = 'T',
              .startTicks = 12345 * 100 + 99,
              .comm = QStringLiteral("a b) (c"),
              .exe = QStringLiteral("/opt/x y/claude (deleted)"),
              .args = {"claude", "", "--flag"},
              .cwd = QStringLiteral("/home/u/My Project")});
    proc.write(QStringLiteral("77/cmdline"), QByteArray("claude\0\0--flag\0\0\0\0", 18));
    proc.add({.pid = 78, .cwd = QStringLiteral("/")});
    QDir(proc.root()).mkpath(QStringLiteral("self"));
    QDir(proc.root()).mkpath(QStringLiteral("sys"));

    const ProcSource source(proc.root());
    auto pids = source.pids();
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<std::int32_t>{77, 78}));

    const auto boot = source.bootTime();
    ASSERT_EQ(boot, 1700000000);
    const auto stat = source.stat(77, boot);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->ppid, 12);
    EXPECT_TRUE(stat->isStopped);
    EXPECT_EQ(stat->startedAt, 1700000000 + 12345 * 100 / ::sysconf(_SC_CLK_TCK));
    EXPECT_EQ(source.stat(77, std::nullopt)->startedAt, std::nullopt);
    EXPECT_EQ(source.realUid(77), ::getuid());

    EXPECT_EQ(source.executable(77), QStringLiteral("/opt/x y/claude"));
    // An empty argument inside is kept, NUL padding at the end is not.
    EXPECT_EQ(source.arguments(77), (QStringList{"claude", "", "--flag"}));
    EXPECT_EQ(source.workingDirectory(77), QStringLiteral("/home/u/My Project"));
    EXPECT_EQ(source.workingDirectory(78), std::nullopt);
    EXPECT_EQ(source.executable(78), QString());

    EXPECT_EQ(source.stat(99, boot), std::nullopt);
    EXPECT_EQ(source.arguments(99), QStringList());
    EXPECT_EQ(source.workingDirectory(99), std::nullopt);
}

TEST(ProcSourceTest, malformedFilesYieldNothing)
{
    FakeProcRoot proc;
    proc.add({.pid = 5});
    proc.write(QStringLiteral("5/stat"), "5 (no closing paren S 1 2");
    proc.write(QStringLiteral("5/status"), "Name:\tx\nGid:\t0\n");
    proc.write(QStringLiteral("stat"), "cpu 1 2\n");
    const ProcSource source(proc.root());
    EXPECT_EQ(source.stat(5, 0), std::nullopt);
    EXPECT_EQ(source.realUid(5), std::nullopt);
    EXPECT_EQ(source.bootTime(), std::nullopt);
    EXPECT_TRUE(userProcesses(source).empty());
}

// As an ordinary user the live table skips other users' processes without reading them; CI runs
// as root, so a child takes the uid of nobody to see that path.
TEST(ProcSourceTest, anOrdinaryUserSeesItsOwnProcessesOnly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take another uid";
    ASSERT_EQ(ProcSource().realUid(1), 0u) << "pid 1 should be root's";
    const uid_t nobody = 65534;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        const ProcSource source;
        bool self = false;
        bool other = false;
        for (const std::int32_t pid : source.pids()) {
            if (!source.userProcess(pid, std::nullopt))
                continue;
            self = self || pid == ::getpid();
            other = other || pid == 1 || source.realUid(pid) != nobody;
        }
        ::_exit(self && !other ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not take the uid; 1: wrong table";
}

class ScanAgentsTest : public ::testing::Test
{
protected:
    FakeProcRoot proc{1700000000};
    QTemporaryDir work;
};

TEST_F(ScanAgentsTest, collapsesSameKindChildrenAndSorts)
{
    // The folders belong to the test's user; the scan's user is another uid so that a rule
    // going by folder owner would fail here.
    const uid_t user = ::getuid() + 1;
    const auto add = [&](FakeProcRoot::Process p) {
        if (p.uid == ::getuid())
            p.uid = user;
        proc.add(p);
    };
    const QString repo = work.path() + QStringLiteral("/repo");
    QDir().mkpath(repo + QStringLiteral("/.git"));
    QDir().mkpath(repo + QStringLiteral("/src/deep"));
    QFile head(repo + QStringLiteral("/.git/HEAD"));
    ASSERT_TRUE(head.open(QIODevice::WriteOnly));
    head.write("ref: refs/heads/feature/scan\n");
    head.close();

    add({.pid = 300,
         .exe = QStringLiteral("/usr/bin/claude"),
         .args = {"claude"},
         .cwd = repo + QStringLiteral("/src/deep")});
    add({.pid = 301, .ppid = 300, .exe = QStringLiteral("/usr/bin/claude"), .args = {"claude"}});
    add({.pid = 302, .ppid = 301, .exe = QStringLiteral("/usr/bin/claude"), .args = {"claude"}});
    add({.pid = 310, .ppid = 300, .exe = QStringLiteral("/usr/bin/codex"), .args = {"codex"}});
    add({.pid = 200,
         .state = 'T',
         .startTicks = 500,
         .exe = QStringLiteral("/usr/bin/claude"),
         .args = {"claude"},
         .cwd = QStringLiteral("/")});
    add({.pid = 50, .exe = QStringLiteral("/usr/bin/opencode"), .args = {"opencode"}});
    add({.pid = 60, .exe = QStringLiteral("/usr/bin/openclaw"), .args = {"openclaw"}});
    add({.pid = 70, .uid = user + 1, .exe = QStringLiteral("/usr/bin/claude"), .args = {"claude"}});
    add({.pid = 80, .exe = QStringLiteral("/usr/bin/claude"), .args = {"claude"}}); // this process
    // The real uid decides: a set-user-id program the user started is the user's, a process
    // of another user that took the user's effective uid is not.
    add({.pid = 71, .uid = user + 1, .realUid = user, .exe = QStringLiteral("/usr/bin/gemini"), .args = {"gemini"}});
    add({.pid = 72, .realUid = user + 1, .exe = QStringLiteral("/usr/bin/codex"), .args = {"codex"}});
    add({.pid = 90, .exe = QStringLiteral("/usr/bin/vim"), .args = {"vim"}});

    const ScanResult result = scanAgents(ProcSource(proc.root(), user, 80));

    QList<std::pair<AgentKind, std::int32_t>> listed;
    for (const AgentProcess &agent : result.agents)
        listed.append({agent.kind, agent.pid});
    const QList<std::pair<AgentKind, std::int32_t>> expected = {
        {AgentKind::claudeCode, 200}, {AgentKind::claudeCode, 300}, {AgentKind::codex, 310},
        {AgentKind::gemini, 71},      {AgentKind::openClaw, 60},    {AgentKind::openCode, 50}};
    EXPECT_EQ(listed, expected);

    const AgentProcess &stopped = result.agents.at(0);
    EXPECT_TRUE(stopped.isStopped);
    EXPECT_EQ(stopped.cwd, std::nullopt);
    EXPECT_EQ(stopped.gitBranch, std::nullopt);
    EXPECT_EQ(stopped.startedAt, QDateTime::fromSecsSinceEpoch(1700000005, Qt::UTC));

    const AgentProcess &inRepo = result.agents.at(1);
    EXPECT_EQ(inRepo.executable, QStringLiteral("/usr/bin/claude"));
    EXPECT_EQ(inRepo.cwd, repo + QStringLiteral("/src/deep"));
    EXPECT_EQ(inRepo.gitBranch, QStringLiteral("feature/scan"));
    EXPECT_FALSE(inRepo.isStopped);

    // The table holds every process of the user, this one and non-agents included.
    EXPECT_EQ(result.table.size(), 10u);
}

class GitBranchTest : public ::testing::Test
{
protected:
    void write(const QString &relative, const QByteArray &content)
    {
        const QString path = dir.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString at(const QString &relative) const { return dir.path() + u'/' + relative; }

    QTemporaryDir dir;
};

TEST_F(GitBranchTest, branchesWorkTreesAndDetachedHeads)
{
    write(QStringLiteral("main/.git/HEAD"), "ref: refs/heads/main\n");
    write(QStringLiteral("main/.git/worktrees/wt/HEAD"), "ref: refs/heads/topic/x\n");
    write(QStringLiteral("wt/.git"), "\ngitdir: \t../main/.git/worktrees/wt \n");
    write(QStringLiteral("wt/src/file"), "");
    write(QStringLiteral("abs/.git"), "gitdir: " + at(QStringLiteral("main/.git")).toUtf8() + "\n");
    write(QStringLiteral("detached/.git/HEAD"), "0123456789abcdef0123456789abcdef01234567\n");
    write(QStringLiteral("broken/.git"), "not a pointer\n");
    write(QStringLiteral("noHead/.git/config"), "");

    EXPECT_EQ(gitBranch(at(QStringLiteral("main"))), QStringLiteral("main"));
    EXPECT_EQ(gitBranch(at(QStringLiteral("wt/src"))), QStringLiteral("topic/x"));
    EXPECT_EQ(gitBranch(at(QStringLiteral("abs"))), QStringLiteral("main"));
    EXPECT_EQ(gitBranch(at(QStringLiteral("detached"))), QStringLiteral("0123456"));
    EXPECT_EQ(gitBranch(at(QStringLiteral("broken"))), std::nullopt);
    // An unreadable HEAD ends the search rather than climbing further.
    EXPECT_EQ(gitBranch(at(QStringLiteral("noHead"))), std::nullopt);
    EXPECT_EQ(gitBranch(QStringLiteral("/")), std::nullopt);
}

// Real child processes under the machine's own /proc.
class LiveProcessTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (QProcess *process : processes) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

    QProcess *launch(const QString &program, const QStringList &args, const QString &cwd = {})
    {
        auto *process = new QProcess;
        processes.append(process);
        if (!cwd.isEmpty())
            process->setWorkingDirectory(cwd);
        process->start(program, args);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    QString copyOfSleep(const QString &name)
    {
        const QString path = dir.path() + u'/' + name;
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    QTemporaryDir dir;
    QList<QProcess *> processes;
};

TEST_F(LiveProcessTest, findsARunningAgentWithItsFolderAndBranch)
{
    const QString repo = dir.path() + QStringLiteral("/repo");
    QDir().mkpath(repo + QStringLiteral("/.git"));
    QFile head(repo + QStringLiteral("/.git/HEAD"));
    ASSERT_TRUE(head.open(QIODevice::WriteOnly));
    head.write("ref: refs/heads/live\n");
    head.close();

    const QString claude = copyOfSleep(QStringLiteral("claude"));
    const QProcess *process = launch(claude, {QStringLiteral("100")}, repo);
    const auto pid = std::int32_t(process->processId());

    const ScanResult result = scanAgents();
    const auto found =
        std::find_if(result.agents.begin(), result.agents.end(), [&](const AgentProcess &a) { return a.pid == pid; });
    ASSERT_NE(found, result.agents.end());
    EXPECT_EQ(found->kind, AgentKind::claudeCode);
    EXPECT_EQ(found->executable, claude);
    EXPECT_EQ(found->cwd, repo);
    EXPECT_EQ(found->gitBranch, QStringLiteral("live"));
    ASSERT_TRUE(found->startedAt);
    EXPECT_LE(std::abs(found->startedAt->secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_TRUE(std::none_of(result.agents.begin(), result.agents.end(), [](const AgentProcess &a) {
        return a.pid == std::int32_t(QCoreApplication::applicationPid());
    }));
}

TEST_F(LiveProcessTest, parsesAnExecutableNamedWithSpacesAndParentheses)
{
    const QString odd = dir.path() + QStringLiteral("/x) (y z");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), odd));
    const QStringList args = {QStringLiteral("-c"), QStringLiteral("sleep 100; :"), QStringLiteral("two words")};
    const QProcess *process = launch(odd, args);
    const auto pid = std::int32_t(process->processId());

    const auto table = userProcesses();
    const auto entry = std::find_if(table.begin(), table.end(), [&](const Entry &e) { return e.pid == pid; });
    ASSERT_NE(entry, table.end());
    EXPECT_EQ(entry->path, odd);
    EXPECT_EQ(entry->ppid, std::int32_t(QCoreApplication::applicationPid()));
    EXPECT_FALSE(entry->isStopped);
    EXPECT_TRUE(entry->startedAt);
    EXPECT_EQ(arguments(pid), QStringList{odd} + args);
}

} // namespace
