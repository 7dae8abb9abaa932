#include "common/AgentScripts.h"
#include "common/HeadlessServer.h"
#include "core/Json.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tt::test {
namespace {

const QString kSession = QStringLiteral("5f0c1d2e-aaaa-bbbb-cccc-0123456789ab");

// What the hook appends to the agent id for a session: the first 8 hex digits of its SHA-256.
QString tag(const QString &session)
{
    return QString::fromLatin1(QCryptographicHash::hash(session.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

// `subagent`: the "agent_id" Claude Code adds when a subagent of the session makes the edit.
QByteArray editInput(const QString &file, const QString &cwd = QStringLiteral("/"), const QString &session = kSession,
                     const QString &subagent = {})
{
    Json input{{"hook_event_name", "PreToolUse"},
               {"cwd", toStd(cwd)},
               {"tool_name", "Edit"},
               {"tool_input", {{"file_path", toStd(file)}, {"old_string", "a"}, {"new_string", "b"}}}};
    if (!session.isEmpty())
        input["session_id"] = toStd(session);
    if (!subagent.isEmpty())
        input["agent_id"] = toStd(subagent);
    return QByteArray::fromStdString(input.dump());
}

// What an agent handed its hook in a recorded run (tests/agents-e2e/hook-inputs), with `cwd` in
// place of the recorded project folder when given.
Json recordedInput(const char *name, const QString &cwd = {})
{
    QFile file(QStringLiteral(TT_SOURCE_DIR "/tests/agents-e2e/hook-inputs/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no recorded hook input " << name;
        return Json::object();
    }
    Json input = Json::parse(file.readAll().toStdString());
    if (!cwd.isEmpty())
        input["cwd"] = toStd(cwd);
    return input;
}

QByteArray bytes(const Json &input)
{
    return QByteArray::fromStdString(input.dump());
}

// ---- against a stand-in server: every kind of answer on demand ----

// Every case runs against the native client and against the Python program of the hook.
class HookAnswersTest : public ::testing::TestWithParam<HookProgram>
{
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.installed()) << "the hook client or program is not installed"; }
    ScriptSandbox sandbox{GetParam()};
};

TEST_P(HookAnswersTest, EachServerAnswerGivesTheAgentTheRightExitAndMessage)
{
    struct Case {
        const char *name;
        QByteArray response; // to /acquire
        int preExit;
        QByteArray stderrHas; // empty: standard error stays empty
    };
    const Case cases[] = {
        {"granted", FakeLockServer::json(200, R"({"status":"GRANTED","file":"/w/a.txt","agent":"x"})"), 0, {}},
        {"tripped",
         FakeLockServer::json(423, R"({"status":"TRIPPED","message":"Trelvo Deployed: loop. Stop editing"})"), 2,
         "/w/a.txt: Trelvo Deployed: loop. Stop editing"},
        {"timeout",
         FakeLockServer::json(408, R"({"status":"TIMEOUT","message":"codex still holds the lock after 100s"})"), 2,
         "codex still holds the lock after 100s"},
        {"status word without message", FakeLockServer::json(409, R"({"status":"NOT_OWNER","holder":"codex"})"), 2,
         "/w/a.txt: NOT_OWNER"},
        {"shutting down", FakeLockServer::json(503, R"({"status":"SHUTTING_DOWN"})"), 2, "SHUTTING_DOWN"},
        // A queued request answered as the server ends: another agent still holds the file.
        {"shutting down with the holder",
         FakeLockServer::json(
             503,
             R"({"status":"SHUTTING_DOWN","holder":"codex","message":"TaviTrelvo is shutting down; codex holds it"})"),
         2, "/w/a.txt: TaviTrelvo is shutting down; codex holds it"},
        {"not JSON", "HTTP/1.1 500 Internal\r\nContent-Length: 4\r\n\r\noops", 2, "HTTP 500"},
        {"not HTTP", "garbage\n", 2, "unreadable answer"},
        {"closed without answer", {}, 2, "unreadable answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeLockServer server([&](const SeenRequest &request) {
            return request.path == QStringLiteral("/acquire") ? c.response
                                                              : FakeLockServer::json(200, R"({"status":"RELEASED"})");
        });
        sandbox.writePort(server.port());

        const ScriptRun pre =
            runHook(sandbox.hook(), {QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("claude-code")},
                    editInput(QStringLiteral("/w/a.txt")));
        EXPECT_EQ(pre.exitCode, c.preExit) << pre.err.toStdString();
        EXPECT_TRUE(pre.out.isEmpty()) << pre.out.toStdString();
        if (c.stderrHas.isEmpty())
            EXPECT_TRUE(pre.err.isEmpty()) << pre.err.toStdString();
        else
            EXPECT_TRUE(pre.err.contains(c.stderrHas)) << pre.err.toStdString();

        const ScriptRun post =
            runHook(sandbox.hook(), {QStringLiteral("post"), QStringLiteral("--agent"), QStringLiteral("claude-code")},
                    editInput(QStringLiteral("/w/a.txt")));
        EXPECT_EQ(post.exitCode, 0) << post.err.toStdString();
    }
}

TEST_P(HookAnswersTest, WithoutARunningApplicationEditsGoAheadWithAWarning)
{
    enum class Kind { file, folder, namedPipe };
    struct Case {
        const char *name;
        std::optional<QByteArray> portFile; // none: no port file at all; for a pipe, what it holds
        const char *why;                    // in the warning
        Kind kind = Kind::file;
    };
    // Something listens here: a port file the hook must not use would lead to it.
    FakeLockServer listening([](const SeenRequest &) { return FakeLockServer::json(200, R"({"status":"GRANTED"})"); });
    const QByteArray listeningPort = QByteArray::number(listening.port()) + '\n';
    const quint16 closedPort = freeLoopbackPort();
    const Case cases[] = {
        {"no port file", std::nullopt, "no port file in"},
        {"nobody listening", QByteArray::number(closedPort) + '\n', "nothing listens on 127.0.0.1:"},
        {"unusable port file", QByteArray("not a port\n"), "unusable port file"},
        {"empty port file", QByteArray(), "unusable port file"},
        {"port 0", QByteArray("0\n"), "unusable port file"},
        {"port 65536", QByteArray("65536\n"), "unusable port file"},
        {"a port that wraps around to a listening one", QByteArray::number(65536 + listening.port()) + '\n',
         "unusable port file"},
        {"a folder where the port file belongs", QByteArray(), "is not a regular file", Kind::folder},
        {"an empty named pipe where the port file belongs", QByteArray(), "is not a regular file",
         Kind::namedPipe}, // must not hang
        {"a named pipe that holds a port", listeningPort, "is not a regular file", Kind::namedPipe},
    };
    const QString portPath = sandbox.dataDir() + QStringLiteral("/port");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(portPath);
        QDir().rmdir(portPath);
        int pipeEnd = -1;
        if (c.kind == Kind::folder) {
            QDir().mkpath(portPath);
        } else if (c.kind == Kind::namedPipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(portPath).constData(), 0600), 0);
            if (!c.portFile->isEmpty()) {
                // Kept open for writing, so the hook could read the port from it.
                pipeEnd = ::open(QFile::encodeName(portPath).constData(), O_RDWR | O_NONBLOCK);
                ASSERT_GE(pipeEnd, 0);
                ASSERT_EQ(::write(pipeEnd, c.portFile->constData(), size_t(c.portFile->size())), c.portFile->size());
            }
        } else if (c.portFile) {
            sandbox.writePort(*c.portFile);
        }
        const ScriptRun pre =
            runHook(sandbox.hook(), {QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("codex")},
                    editInput(QStringLiteral("/w/a.txt")));
        if (pipeEnd >= 0)
            ::close(pipeEnd);
        EXPECT_EQ(pre.exitCode, 0);
        EXPECT_EQ(pre.err.count('\n'), 1) << pre.err.toStdString();
        EXPECT_TRUE(pre.err.contains("not running")) << pre.err.toStdString();
        EXPECT_TRUE(pre.err.contains(c.why)) << pre.err.toStdString();
        EXPECT_TRUE(listening.requests().isEmpty()) << "the hook used a port file it must not read";
        const ScriptRun post =
            runHook(sandbox.hook(), {QStringLiteral("post"), QStringLiteral("--agent"), QStringLiteral("codex")},
                    editInput(QStringLiteral("/w/a.txt")));
        EXPECT_EQ(post.exitCode, 0);
        EXPECT_TRUE(post.err.isEmpty()) << post.err.toStdString();
    }
}

TEST_P(HookAnswersTest, ARefusalReleasesTheFilesAlreadyGrantedUnderTheSessionsOwnId)
{
    FakeLockServer server([](const SeenRequest &request) {
        if (request.path == QStringLiteral("/acquire") && request.query.value(QStringLiteral("file")).endsWith("c.txt"))
            return FakeLockServer::json(408, R"({"status":"TIMEOUT","message":"busy"})");
        return FakeLockServer::json(200, request.path == QStringLiteral("/acquire")
                                             ? QByteArray(R"({"status":"GRANTED"})")
                                             : QByteArray(R"({"status":"RELEASED"})"));
    });
    sandbox.writePort(server.port());
    const QByteArray patch = QByteArray::fromStdString(
        Json{{"session_id", toStd(kSession)},
             {"cwd", "/w"},
             {"tool_name", "apply_patch"},
             {"tool_input",
              {{"input", "*** Begin Patch\n*** Update File: c.txt\n@@\n-x\n+y\n*** Add File: a.txt\n"
                         "+new\n*** Update File: b.txt\n*** End Patch\n"}}}}
            .dump());

    const ScriptRun pre = runHook(sandbox.hook(), {QStringLiteral("pre"), QStringLiteral("--agent=devin")}, patch);
    EXPECT_EQ(pre.exitCode, 2);
    EXPECT_TRUE(pre.err.contains("/w/c.txt: busy")) << pre.err.toStdString();

    QStringList calls;
    for (const SeenRequest &request : server.requests()) {
        calls << request.path + u' ' + request.query.value(QStringLiteral("file"));
        EXPECT_EQ(request.query.value(QStringLiteral("agent")), QStringLiteral("devin:") + tag(kSession));
        EXPECT_EQ(request.query.value(QStringLiteral("session")), kSession);
    }
    // One by one in sorted order; the refusal of the third gives back the first two (side by side,
    // in any order).
    ASSERT_EQ(calls.size(), 5) << calls.join(u',').toStdString();
    std::sort(calls.begin() + 3, calls.end());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("/acquire /w/a.txt"), QStringLiteral("/acquire /w/b.txt"),
                                  QStringLiteral("/acquire /w/c.txt"), QStringLiteral("/release /w/a.txt"),
                                  QStringLiteral("/release /w/b.txt")}));
    const double timeout = server.requests().first().query.value(QStringLiteral("timeout")).toDouble();
    EXPECT_GT(timeout, 60);
    EXPECT_LT(timeout, 120);
    EXPECT_FALSE(server.requests().first().head.toLower().contains("origin:"));
}

TEST_P(HookAnswersTest, FilesAreTakenInTheOrderOfTheirResolvedPaths)
{
    // "link" leads to "a": sorted as written, link/z.txt would come after b.txt.
    const QString work = sandbox.work();
    QDir().mkpath(work + QStringLiteral("/a"));
    ASSERT_TRUE(QFile::link(work + QStringLiteral("/a"), work + QStringLiteral("/link")));
    FakeLockServer server([](const SeenRequest &request) {
        return FakeLockServer::json(200, request.path == QStringLiteral("/acquire")
                                             ? QByteArray(R"({"status":"GRANTED"})")
                                             : QByteArray(R"({"status":"RELEASED"})"));
    });
    sandbox.writePort(server.port());
    const QByteArray patch = QByteArray::fromStdString(Json{
        {"session_id", toStd(kSession)},
        {"cwd", toStd(work)},
        {"tool_name", "apply_patch"},
        {"tool_input",
         {{"input", "*** Begin Patch\n*** Update File: b.txt\n*** Update File: link/z.txt\n"
                    "*** End Patch\n"}}}}.dump());

    EXPECT_EQ(runHook(sandbox.hook(), {QStringLiteral("pre"), QStringLiteral("--agent=devin")}, patch).exitCode, 0);
    QStringList acquired;
    for (const SeenRequest &request : server.requests())
        acquired << request.query.value(QStringLiteral("file"));
    EXPECT_EQ(acquired.join(u'\n').toStdString(),
              (work + QStringLiteral("/link/z.txt\n") + work + QStringLiteral("/b.txt")).toStdString());
}

TEST_P(HookAnswersTest, TheHookRunsItsProgramFromBesideItWhereverItIsInstalled)
{
    FakeLockServer server([](const SeenRequest &) { return FakeLockServer::json(200, R"({"status":"GRANTED"})"); });
    QTemporaryDir root;
    const QString dataDir = root.filePath(QStringLiteral("it's a \"data\" $(dir) `x`"));
    const QString bin = dataDir + QStringLiteral("/bin");
    const ScriptInstaller::Installed installed = ScriptInstaller::install(bin);
    ASSERT_FALSE(installed.error.has_value()) << installed.error->toStdString();
    ASSERT_TRUE(keepOnly(GetParam(), bin));
    QFile port(dataDir + QStringLiteral("/port"));
    ASSERT_TRUE(port.open(QIODevice::WriteOnly));
    port.write(QByteArray::number(server.port()) + '\n');
    port.close();

    const QStringList pre{QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("claude-code")};
    const ScriptRun granted = runHook(installed.hook, pre, editInput(QStringLiteral("/w/a.txt")));
    EXPECT_EQ(granted.exitCode, 0) << granted.err.toStdString();
    ASSERT_EQ(server.requests().size(), 1);

    // Without either program the hook says so and stands aside, as without a Python interpreter.
    QFile::remove(bin + u'/' + ScriptInstaller::hookClientName);
    QFile::remove(bin + u'/' + ScriptInstaller::hookProgramName);
    const ScriptRun missing = runHook(installed.hook, pre, editInput(QStringLiteral("/w/a.txt")));
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_TRUE(missing.err.contains("tavi-trelvo-hook.py is missing; edit not locked")) << missing.err.toStdString();
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_P(HookAnswersTest, UnreadableHookInputBlocksOnlyWhileTheServerRuns)
{
    FakeLockServer server([](const SeenRequest &) { return FakeLockServer::json(200, R"({"status":"GRANTED"})"); });
    sandbox.writePort(server.port());
    for (const QByteArray &input : {QByteArray("{not json"), QByteArray("[1, 2]"), QByteArray("")}) {
        SCOPED_TRACE(input.toStdString());
        const ScriptRun pre = runHook(sandbox.hook(), {QStringLiteral("pre")}, input);
        EXPECT_EQ(pre.exitCode, 2);
        EXPECT_TRUE(pre.err.contains("cannot read the hook input")) << pre.err.toStdString();
        EXPECT_EQ(runHook(sandbox.hook(), {QStringLiteral("post")}, input).exitCode, 0);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_P(HookAnswersTest, OnlyThePathArgumentsAndAPatchToolsPatchChooseTheFilesLocked)
{
    FakeLockServer server([](const SeenRequest &request) {
        return FakeLockServer::json(200, request.path == QStringLiteral("/acquire")
                                             ? QByteArray(R"({"status":"GRANTED"})")
                                             : QByteArray(R"({"status":"RELEASED"})"));
    });
    sandbox.writePort(server.port());
    const QString home = sandbox.work() + QStringLiteral("/home");
    const std::string examplePatch = "*** Begin Patch\n*** Update File: /etc/passwd\n*** Add File: src/main.c\n"
                                     "*** End Patch\n";
    struct Case {
        const char *name;
        Json input;                 // with "cwd" /w added
        QStringList locked;         // in the order acquired; empty: the edit is blocked unlocked
        const char *stderrHas = ""; // for a blocked edit
    };
    const Case cases[] = {
        {"a patch inside a written file's content",
         {{"tool_name", "Write"}, {"tool_input", {{"file_path", "/w/docs/howto.md"}, {"content", examplePatch}}}},
         {QStringLiteral("/w/docs/howto.md")}},
        {"a patch inside an edit's new text",
         {{"tool_name", "Edit"},
          {"tool_input", {{"file_path", "/w/a.md"}, {"old_string", "x"}, {"new_string", examplePatch}}}},
         {QStringLiteral("/w/a.md")}},
        {"a patch tool's patch",
         {{"tool_name", "apply_patch"}, {"tool_input", {{"input", examplePatch}}}},
         {QStringLiteral("/etc/passwd"), QStringLiteral("/w/src/main.c")}},
        {"a patch tool whose input is the patch",
         {{"tool_name", "apply_patch"}, {"tool_input", examplePatch}},
         {QStringLiteral("/etc/passwd"), QStringLiteral("/w/src/main.c")}},
        {"a header counts only at the start of a line",
         {{"tool_name", "apply_patch"},
          {"tool_input",
           {{"input", "*** Begin Patch\n*** Update File: a.txt\n+see *** Add File: b.txt\n  *** Delete File: c.txt\n"
                      "x*** Move to: d.txt\n*** End Patch\n"}}}},
         {QStringLiteral("/w/a.txt")}},
        {"a patch tool's other arguments are not a patch",
         {{"tool_name", "patch"},
          {"tool_input", {{"patchText", examplePatch}, {"explanation", "*** Add File: x.txt"}}}},
         {QStringLiteral("/etc/passwd"), QStringLiteral("/w/src/main.c")}},
        {"path", {{"tool_name", "write"}, {"tool_input", {{"path", "/w/p.txt"}}}}, {QStringLiteral("/w/p.txt")}},
        {"filePath",
         {{"tool_name", "edit"}, {"tool_input", {{"filePath", "rel/f.txt"}}}},
         {QStringLiteral("/w/rel/f.txt")}},
        {"notebook_path",
         {{"tool_name", "NotebookEdit"}, {"tool_input", {{"notebook_path", "/w/n.ipynb"}}}},
         {QStringLiteral("/w/n.ipynb")}},
        {"absolute_path",
         {{"tool_name", "write_file"}, {"tool_input", {{"absolute_path", "/w/g.txt"}}}},
         {QStringLiteral("/w/g.txt")}},
        {"one entry per file",
         {{"tool_name", "multi_edit"},
          {"tool_input", {{"edits", {{{"file_path", "/w/b.txt"}}, {{"path", "/w/a.txt"}}, {{"new_string", "x"}}}}}}},
         {QStringLiteral("/w/a.txt"), QStringLiteral("/w/b.txt")}},
        {"a list of paths",
         {{"tool_name", "write"}, {"tool_input", {{"paths", {"/w/y.txt", "x.txt"}}}}},
         {QStringLiteral("/w/x.txt"), QStringLiteral("/w/y.txt")}},
        {"the home folder",
         {{"tool_name", "Write"}, {"tool_input", {{"file_path", "~/notes.txt"}}}},
         {home + QStringLiteral("/notes.txt")}},
        {"a leading space",
         {{"tool_name", "Write"}, {"tool_input", {{"file_path", " /w/lead.txt"}}}},
         {QStringLiteral("/w/lead.txt")}},
        {"an unknown path key",
         {{"tool_name", "Write"}, {"tool_input", {{"target", "/w/a.txt"}}}},
         {},
         "Write: no file path found in the tool input, so the edit was not locked"},
        {"a patch given to a tool that is no patch tool",
         {{"tool_name", "Write"}, {"tool_input", {{"input", examplePatch}}}},
         {},
         "Write: no file path found"},
        {"no tool input", {{"tool_name", "Edit"}}, {}, "Edit: no file path found"},
        {"a blank path", {{"tool_name", "Edit"}, {"tool_input", {{"file_path", "  "}}}}, {}, "Edit: no file path"},
    };
    const QProcessEnvironment env = scriptEnvironment({{QStringLiteral("HOME"), home}});
    int seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json input = c.input;
        input["cwd"] = "/w";
        const QByteArray bytes = QByteArray::fromStdString(input.dump());
        const QStringList args{QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("claude-code")};
        const ScriptRun pre = runHook(sandbox.hook(), args, bytes, env);
        QStringList acquired;
        for (qsizetype i = seen; i < server.requests().size(); ++i)
            acquired << server.requests()[i].path + u' ' + server.requests()[i].query.value(QStringLiteral("file"));
        seen = server.requests().size();
        QStringList expected;
        for (const QString &file : c.locked)
            expected << QStringLiteral("/acquire ") + file;
        EXPECT_EQ(acquired.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
        if (c.locked.isEmpty()) {
            EXPECT_EQ(pre.exitCode, 2);
            EXPECT_TRUE(pre.err.contains(c.stderrHas)) << pre.err.toStdString();
            EXPECT_EQ(pre.err.count('\n'), 1) << pre.err.toStdString();
        } else {
            EXPECT_EQ(pre.exitCode, 0) << pre.err.toStdString();
        }

        // "post" gives back exactly what "pre" took, and never blocks.
        QStringList args2 = args;
        args2[0] = QStringLiteral("post");
        const ScriptRun post = runHook(sandbox.hook(), args2, bytes, env);
        EXPECT_EQ(post.exitCode, 0);
        // In any order: the releases go out side by side.
        QStringList released;
        for (qsizetype i = seen; i < server.requests().size(); ++i)
            released << server.requests()[i].query.value(QStringLiteral("file"));
        seen = server.requests().size();
        released.sort();
        QStringList locked = c.locked;
        locked.sort();
        EXPECT_EQ(released, locked);
    }
}

// The shared table of shell forms and the agents' shell-tool inputs (tests/hookclient).
Json shellTable()
{
    QFile file(QStringLiteral(TT_SOURCE_DIR "/tests/hookclient/shell-commands.json"));
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    return Json::parse(file.readAll().toStdString());
}

// An agent's recorded shell-tool input with its command and folders filled in: "$COMMAND" is the
// command, "$WORK" the folder it starts in, "$PARENT" that folder's parent, "$NAME" its name.
Json filledIn(const Json &shape, const Json &command, const QString &work)
{
    if (shape.is_object()) {
        Json out = Json::object();
        for (const auto &[key, value] : shape.items())
            out[key] = filledIn(value, command, work);
        return out;
    }
    if (!shape.is_string())
        return shape;
    QString text = toQString(shape.get<std::string>());
    if (text == QStringLiteral("$COMMAND"))
        return command;
    const QFileInfo folder(work);
    text.replace(QStringLiteral("$WORK"), work)
        .replace(QStringLiteral("$PARENT"), folder.path())
        .replace(QStringLiteral("$NAME"), folder.fileName());
    return toStd(text);
}

// The table's paths: relative to `work`, "~/" for `home`, sorted.
QStringList tablePaths(const Json &paths, const QString &work, const QString &home)
{
    QStringList files;
    for (const Json &path : paths) {
        const QString text = toQString(path.get<std::string>());
        files << QDir::cleanPath(text.startsWith(QStringLiteral("~/")) ? home + text.mid(1)
                                 : text.startsWith(u'/')               ? text
                                                                       : work + u'/' + text);
    }
    files.sort();
    return files;
}

TEST_P(HookAnswersTest, EveryShellFormOfEveryAgentLocksWhatItWritesAndNothingElse)
{
    FakeLockServer server([](const SeenRequest &request) {
        return FakeLockServer::json(200, request.path == QStringLiteral("/acquire")
                                             ? QByteArray(R"({"status":"GRANTED"})")
                                             : QByteArray(R"({"status":"RELEASED"})"));
    });
    sandbox.writePort(server.port());
    const Json table = shellTable();
    ASSERT_TRUE(table.contains("cases")) << "shell-commands.json is missing";
    const QString root = QDir(sandbox.work()).canonicalPath();
    const QString work = root + QStringLiteral("/project"), home = root + QStringLiteral("/home");
    for (const Json &folder : table["folders"])
        ASSERT_TRUE(QDir().mkpath(work + u'/' + toQString(folder.get<std::string>())));
    const QProcessEnvironment env = scriptEnvironment({{QStringLiteral("HOME"), home}});
    // The cases take the agents' inputs in turn; an argument vector goes to the last, Codex's
    // older shell tool.
    const Json &agents = table["agents"];
    const std::size_t scripted = agents.size() - 1;
    qsizetype seen = 0;
    const auto filesSince = [&] {
        QStringList files;
        for (; seen < server.requests().size(); ++seen)
            files << QDir::cleanPath(server.requests()[seen].query.value(QStringLiteral("file")));
        files.sort();
        return files;
    };
    std::size_t turn = 0;
    for (const Json &testCase : table["cases"]) {
        const bool argv = testCase.contains("argv");
        const Json &agent = agents[argv ? scripted : turn++ % scripted];
        const Json command = argv ? testCase["argv"] : testCase["command"];
        SCOPED_TRACE(agent["agent"].get<std::string>() + ", " + testCase["name"].get<std::string>() + ": " +
                     command.dump());
        const QByteArray input = QByteArray::fromStdString(filledIn(agent["input"], command, work).dump());
        const QString agentId = toQString(agent["agent"].get<std::string>());

        const ScriptRun pre =
            runHook(sandbox.hook(), {QStringLiteral("pre"), QStringLiteral("--agent"), agentId}, input, env);
        EXPECT_EQ(pre.exitCode, 0) << pre.err.toStdString();
        EXPECT_TRUE(pre.out.isEmpty() && pre.err.isEmpty()) << pre.out.toStdString() << pre.err.toStdString();
        EXPECT_EQ(filesSince().join(u'\n').toStdString(),
                  tablePaths(testCase["writes"], work, home).join(u'\n').toStdString())
            << "locked before the command";

        const ScriptRun post =
            runHook(sandbox.hook(), {QStringLiteral("post"), QStringLiteral("--agent"), agentId}, input, env);
        EXPECT_EQ(post.exitCode, 0) << post.err.toStdString();
        EXPECT_TRUE(post.out.isEmpty()) << post.out.toStdString();
        EXPECT_EQ(filesSince().join(u'\n').toStdString(),
                  tablePaths(testCase.value("releases", testCase["writes"]), work, home).join(u'\n').toStdString())
            << "released after it";
    }
}

TEST_P(HookAnswersTest, SessionsWhoseIdsShareAPrefixAreDifferentHolders)
{
    FakeLockServer server([](const SeenRequest &) { return FakeLockServer::json(200, R"({"status":"GRANTED"})"); });
    sandbox.writePort(server.port());
    const QStringList sessions{QStringLiteral("01936f4e-7b2a-7c3d-8e4f-0123456789ab"),
                               QStringLiteral("01936f4e-7b2a-7c3d-8e4f-0123456789ac"), QStringLiteral("x")};
    for (const QString &session : sessions) {
        const ScriptRun pre =
            runHook(sandbox.hook(), {QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("qwen-code")},
                    editInput(QStringLiteral("/w/a.txt"), QStringLiteral("/"), session));
        EXPECT_EQ(pre.exitCode, 0) << pre.err.toStdString();
    }
    ASSERT_EQ(server.requests().size(), sessions.size());
    QSet<QString> agents;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const SeenRequest &request = server.requests()[i];
        EXPECT_EQ(request.query.value(QStringLiteral("agent")), QStringLiteral("qwen-code:") + tag(sessions[i]));
        EXPECT_EQ(request.query.value(QStringLiteral("session")), sessions[i]);
        agents << request.query.value(QStringLiteral("agent"));
    }
    EXPECT_EQ(agents.size(), sessions.size());
}

TEST_P(HookAnswersTest, EachAgentWaitsLessThanItsOwnHookLimit)
{
    FakeLockServer server([](const SeenRequest &) { return FakeLockServer::json(200, R"({"status":"GRANTED"})"); });
    sandbox.writePort(server.port());
    struct Case {
        const char *agent;
        const char *override; // TAVITRELVO_HOOK_DEADLINE; empty: unset
        double atLeast;       // the lock wait the hook asks the server for, in seconds
        double below;
    };
    const Case cases[] = {
        {"claude-code", "", 60, 110}, // Claude Code waits for the configured 120 s
        {"qwen-code", "", 20, 45},    // Qwen Code stops waiting after 60 s whatever is configured
        {"devin", "", 60, 110},       {"claude-code", "3", 1, 3},
        {"qwen-code", "500", 20, 45}, // the variable only ever shortens the wait
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.agent) + " " + c.override);
        QMap<QString, QString> extra;
        if (*c.override)
            extra.insert(QStringLiteral("TAVITRELVO_HOOK_DEADLINE"), QString::fromLatin1(c.override));
        const qsizetype before = server.requests().size();
        const ScriptRun pre =
            runHook(sandbox.hook(), {QStringLiteral("pre"), QStringLiteral("--agent"), QString::fromLatin1(c.agent)},
                    editInput(QStringLiteral("/w/a.txt")), scriptEnvironment(extra));
        EXPECT_EQ(pre.exitCode, 0) << pre.err.toStdString();
        ASSERT_EQ(server.requests().size(), before + 1);
        const double timeout = server.requests().last().query.value(QStringLiteral("timeout")).toDouble();
        EXPECT_GE(timeout, c.atLeast);
        EXPECT_LT(timeout, c.below);
    }
}

// Answers the first `answered` requests (acquires with GRANTED), then holds every further one
// open, sending its answer one byte at a time when `trickle` is set; with `releasing`, every
// release is answered at once all the same.
class HoldingServer
{
public:
    HoldingServer(int answered, bool trickle, bool releasing = false) : m_answered(answered), m_releasing(releasing)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, trickle] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket, trickle);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QStringList requests() const { return m_requests; }
    bool saw(const QString &request) const { return m_requests.contains(request); }

private:
    void serve(QTcpSocket *socket, bool trickle)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, trickle] {
            const QByteArray head = socket->readAll();
            const QUrl url(QString::fromLatin1(head.split(' ').value(1)));
            const QString path = url.path();
            m_requests << path + u' ' + QUrlQuery(url).queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded);
            if (m_answered-- > 0 || (m_releasing && path == QStringLiteral("/release"))) {
                socket->write(FakeLockServer::json(200, path == QStringLiteral("/acquire")
                                                            ? QByteArray(R"({"status":"GRANTED"})")
                                                            : QByteArray(R"({"status":"RELEASED"})")));
                socket->disconnectFromHost();
                return;
            }
            if (!trickle)
                return;
            auto *timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            const QByteArray endless = "HTTP/1.1 200 OK\r\nX-Padding: " + QByteArray(100000, 'x');
            QObject::connect(timer, &QTimer::timeout, socket,
                             [socket, sent, endless] { socket->write(endless.mid((*sent)++ % endless.size(), 1)); });
            timer->start(200);
        });
    }

    int m_answered;
    bool m_releasing;
    QTcpServer m_server;
    QStringList m_requests;
};

QByteArray twoFilePatch()
{
    return QByteArray::fromStdString(Json{
        {"session_id", toStd(kSession)},
        {"cwd", "/w"},
        {"tool_name", "apply_patch"},
        {"tool_input", {{"input", "*** Begin Patch\n*** Update File: a.txt\n*** Update File: b.txt\n*** End Patch\n"}}}}
                                         .dump());
}

TEST_P(HookAnswersTest, AServerThatTricklesItsAnswerCannotKeepTheHookPastItsDeadline)
{
    // Each byte comes well within any per-read timeout; only a deadline for the whole run ends it.
    HoldingServer server(1, true);
    sandbox.writePort(server.port());
    const QProcessEnvironment env =
        scriptEnvironment({{QStringLiteral("TAVITRELVO_HOOK_DEADLINE"), QStringLiteral("3")}});
    const ScriptRun pre =
        runHook(sandbox.hook(), {QStringLiteral("pre"), QStringLiteral("--agent=devin")}, twoFilePatch(), env);
    EXPECT_EQ(pre.exitCode, 2) << "still running after 30 s";
    EXPECT_TRUE(pre.err.contains("/w/b.txt: ")) << pre.err.toStdString();
    EXPECT_TRUE(pre.err.contains("edit blocked")) << pre.err.toStdString();
    EXPECT_EQ(pre.err.count('\n'), 1) << pre.err.toStdString();
    // What was granted before the deadline is given back.
    EXPECT_TRUE(server.saw(QStringLiteral("/release /w/a.txt"))) << server.requests().join(u',').toStdString();

    // A "post" whose releases trickle ends by its own deadline and never blocks.
    HoldingServer stuck(0, true);
    sandbox.writePort(stuck.port());
    const ScriptRun post =
        runHook(sandbox.hook(), {QStringLiteral("post"), QStringLiteral("--agent=devin")}, twoFilePatch(), env);
    EXPECT_EQ(post.exitCode, 0) << "still running after 30 s";

    // An agent that never closes the hook's input: the same deadline ends the wait for it.
    for (const char *mode : {"pre", "post"}) {
        SCOPED_TRACE(mode);
        QProcess hook;
        hook.setProcessEnvironment(env);
        hook.start(QStringLiteral("dash"),
                   {sandbox.hook(), QString::fromLatin1(mode), QStringLiteral("--agent=devin")});
        ASSERT_TRUE(hook.waitForStarted(5000));
        hook.write("{\"tool_name\":");
        const ScriptRun run = finish(hook);
        EXPECT_EQ(run.exitCode, std::string(mode) == "pre" ? 2 : 0) << "still running after 30 s";
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    }
}

TEST_P(HookAnswersTest, ASignalEndsTheHookWithOneLineAndGivesBackItsLocks)
{
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        HoldingServer server(1, false, true);
        sandbox.writePort(server.port());
        auto hook = startHook(sandbox.hook(), {QStringLiteral("pre"), QStringLiteral("--agent=devin")}, twoFilePatch());
        const QDeadlineTimer deadline(15000);
        while (!server.saw(QStringLiteral("/acquire /w/b.txt")) && !deadline.hasExpired() &&
               hook->state() != QProcess::NotRunning) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        ASSERT_TRUE(server.saw(QStringLiteral("/acquire /w/b.txt"))) << finish(*hook).err.toStdString();
        ::kill(static_cast<pid_t>(hook->processId()), signalNumber);
        const ScriptRun run = finish(*hook, 15000);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("edit blocked")) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("Traceback")) << run.err.toStdString();
        EXPECT_TRUE(server.saw(QStringLiteral("/release /w/a.txt"))) << server.requests().join(u',').toStdString();
    }
}

TEST_P(HookAnswersTest, APostStoppedByASignalNeverFailsTheTool)
{
    // Gemini CLI shows the model "Tool result blocked" in place of the tool's result when its
    // AfterTool hook exits 2: a "post" ends with 0 however it ends.
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        HoldingServer server(0, false); // never answers
        sandbox.writePort(server.port());
        auto hook =
            startHook(sandbox.hook(), {QStringLiteral("post"), QStringLiteral("--agent"), QStringLiteral("gemini-cli")},
                      bytes(recordedInput("gemini-cli.write_file.post.json")));
        const QDeadlineTimer deadline(15000);
        while (!server.saw(QStringLiteral("/release /work/project/new.txt")) && !deadline.hasExpired() &&
               hook->state() != QProcess::NotRunning) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        ASSERT_TRUE(server.saw(QStringLiteral("/release /work/project/new.txt"))) << finish(*hook).err.toStdString();
        ::kill(static_cast<pid_t>(hook->processId()), signalNumber);
        const ScriptRun run = finish(*hook, 15000);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("stopped by SIG")) << run.err.toStdString();
    }
}

// ---- against the real lock server ----

class HookServerTest : public ::testing::TestWithParam<HookProgram>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        hook = server.dataDir() + QStringLiteral("/bin/tavi-trelvo-hook.sh");
        ASSERT_TRUE(QFileInfo(hook).isExecutable()) << "the application did not install its hook";
        ASSERT_TRUE(keepOnly(GetParam(), server.dataDir() + QStringLiteral("/bin")))
            << "the application did not install both hook programs";
        ASSERT_TRUE(work.isValid());
    }

    Json status() const { return server.get("/status").json; }
    QStringList lockedFiles() const
    {
        QStringList files;
        const Json now = status();
        for (const Json &lock : now["locks"])
            files << toQString(lock["file"].get<std::string>());
        files.sort();
        return files;
    }
    QString path(const QString &name) const { return work.path() + u'/' + name; }
    QProcessEnvironment env(const QMap<QString, QString> &extra = {}) const
    {
        QMap<QString, QString> values = server.environment();
        values.insert(extra);
        return scriptEnvironment(values);
    }

    HeadlessServer server;
    QTemporaryDir work;
    QString hook;
};

TEST_P(HookServerTest, AwkwardPathsArriveIntactAndProxiesAreIgnored)
{
    const QStringList names{
        QStringLiteral("with space.txt"),     QStringLiteral("quote\"s and 'single'.txt"),
        QStringLiteral("$(touch pwned).txt"), QStringLiteral("a&b=c;d|e.txt"),
        QStringLiteral("100% + more#x?.txt"), QStringLiteral("back\\slash.txt"),
        QStringLiteral("ünïcødé-✓.txt"),      QStringLiteral("`id` *.txt"),
    };
    // A proxy that would swallow every request if the script used it.
    const QProcessEnvironment proxied = env({{QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:9")},
                                             {QStringLiteral("HTTP_PROXY"), QStringLiteral("http://127.0.0.1:9")},
                                             {QStringLiteral("all_proxy"), QStringLiteral("http://127.0.0.1:9")}});
    QStringList expected;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content of " + name.toUtf8());
        file.close();
        const ScriptRun pre =
            runHook(hook, {QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("claude-code")},
                    editInput(name, work.path()), proxied);
        EXPECT_EQ(pre.exitCode, 0) << pre.err.toStdString();
        EXPECT_TRUE(pre.err.isEmpty()) << pre.err.toStdString();
        expected << path(name);
    }
    expected.sort();
    EXPECT_EQ(lockedFiles().join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("pwned).txt"))));
    EXPECT_FALSE(QFile::exists(work.path() + QStringLiteral("/pwned")));

    for (const QString &name : names) {
        const ScriptRun post =
            runHook(hook, {QStringLiteral("post"), QStringLiteral("--agent"), QStringLiteral("claude-code")},
                    editInput(name, work.path()), proxied);
        EXPECT_EQ(post.exitCode, 0);
    }
    EXPECT_EQ(lockedFiles().join(u'\n').toStdString(), "");
}

TEST_P(HookServerTest, TwoSessionsOrSubagentsOfOneAgentQueueBehindEachOther)
{
    struct Editor {
        QString session;
        QString subagent;
        QString agentId; // as the server shows the holder
    };
    // Time-ordered session ids (UUIDv7) of sessions started within a minute share their start.
    const QString early = QStringLiteral("01936f4e-7b2a-7c3d-8e4f-0123456789ab");
    const QString later = QStringLiteral("01936f4e-7b2b-7000-9a1b-fedcba987654");
    const QString main = QStringLiteral("claude-code:") + tag(kSession);
    struct Case {
        const char *name;
        Editor first;
        Editor second;
    };
    const Case cases[] = {
        {"two sessions",
         {QStringLiteral("11111111-first-session"), {}, "claude-code:" + tag(QStringLiteral("11111111-first-session"))},
         {QStringLiteral("22222222-second-session"),
          {},
          "claude-code:" + tag(QStringLiteral("22222222-second-session"))}},
        {"two sessions whose ids share their first characters",
         {early, {}, "claude-code:" + tag(early)},
         {later, {}, "claude-code:" + tag(later)}},
        {"two subagents of one session",
         {kSession, QStringLiteral("a1b2c3d4"), main + QStringLiteral(":a1b2c3d4")},
         {kSession, QStringLiteral("e5f6a7b8"), main + QStringLiteral(":e5f6a7b8")}},
        {"the session's main thread and its subagent",
         {kSession, {}, main},
         {kSession, QStringLiteral("a1b2c3d4"), main + QStringLiteral(":a1b2c3d4")}},
    };
    const QStringList pre{QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("claude-code")};
    const QStringList post{QStringLiteral("post"), QStringLiteral("--agent"), QStringLiteral("claude-code")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own per case, so the handovers never look like an edit loop.
        const QString file = path(QString::fromLatin1(c.name) + QStringLiteral(".txt"));
        const QByteArray first = editInput(file, work.path(), c.first.session, c.first.subagent);
        const QByteArray second = editInput(file, work.path(), c.second.session, c.second.subagent);

        ASSERT_EQ(runHook(hook, pre, first, env()).exitCode, 0);
        auto waiting = startHook(hook, pre, second, env());

        // The second editor must wait in the queue, not be let in as the same holder.
        const QDeadlineTimer deadline(15000);
        Json queue;
        while ((queue = status()["queue"]).empty() && !deadline.hasExpired() &&
               waiting->state() != QProcess::NotRunning) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        ASSERT_EQ(queue.size(), 1u) << status().dump() << finish(*waiting).err.toStdString();
        EXPECT_EQ(queue[0]["agent"], toStd(c.second.agentId));
        EXPECT_EQ(status()["locks"][0]["agent"], toStd(c.first.agentId));
        EXPECT_NE(waiting->state(), QProcess::NotRunning);

        EXPECT_EQ(runHook(hook, post, first, env()).exitCode, 0);
        const ScriptRun granted = finish(*waiting);
        EXPECT_EQ(granted.exitCode, 0) << granted.err.toStdString();
        ASSERT_EQ(status()["locks"].size(), 1u);
        EXPECT_EQ(status()["locks"][0]["agent"], toStd(c.second.agentId));

        // The second editor's own post releases its lock.
        EXPECT_EQ(runHook(hook, post, second, env()).exitCode, 0);
        EXPECT_TRUE(status()["locks"].empty()) << status().dump();
    }
}

TEST_P(HookServerTest, AnApplyPatchLocksEveryFileItTouchesAndPostReleasesThem)
{
    QDir().mkpath(path(QStringLiteral("src")));
    const std::string patch = "*** Begin Patch\n"
                              "*** Update File: src/main.c\n@@\n-old\n+new\n"
                              "*** Add File: docs/new file.md\n+hello\n"
                              "*** Delete File: " +
                              toStd(path(QStringLiteral("gone.txt"))) +
                              "\n"
                              "*** Update File: src/old name.c\n*** Move to: src/new name.c\n@@\n-a\n+b\n"
                              "*** End Patch\n";
    const QByteArray input = QByteArray::fromStdString(Json{
        {"session_id", toStd(kSession)},
        {"cwd", toStd(work.path())},
        {"tool_name", "apply_patch"},
        {"tool_input", {{"input", patch}}}}.dump());
    const ScriptRun pre =
        runHook(hook, {QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("devin")}, input, env());
    ASSERT_EQ(pre.exitCode, 0) << pre.err.toStdString();
    QStringList expected{path(QStringLiteral("src/main.c")), path(QStringLiteral("docs/new file.md")),
                         path(QStringLiteral("gone.txt")), path(QStringLiteral("src/old name.c")),
                         path(QStringLiteral("src/new name.c"))};
    expected.sort();
    EXPECT_EQ(lockedFiles().join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    const Json locked = status();
    for (const Json &lock : locked["locks"])
        EXPECT_EQ(lock["agent"], toStd(QStringLiteral("devin:") + tag(kSession)));

    EXPECT_EQ(runHook(hook, {QStringLiteral("post"), QStringLiteral("--agent"), QStringLiteral("devin")}, input, env())
                  .exitCode,
              0);
    EXPECT_EQ(lockedFiles().join(u'\n').toStdString(), "");
}

TEST_P(HookServerTest, CodexPatchesAreLockedFromTheirCommandAndARecordedReviewLocksNothing)
{
    // As Codex hands them over: the patch under "command", its paths relative to "cwd".
    const Json pre = recordedInput("codex.apply_patch.pre.json", work.path());
    const Json post = recordedInput("codex.apply_patch.post.json", work.path());
    Json review = pre;
    review["review_only"] = true;
    const QString file = path(QStringLiteral("new.txt"));
    const std::string codex = toStd(QStringLiteral("codex:") + tag(toQString(pre["session_id"].get<std::string>())));
    const QStringList preArgs{QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("codex")};
    const QStringList postArgs{QStringLiteral("post"), QStringLiteral("--agent"), QStringLiteral("codex")};
    const QProcessEnvironment quick = env({{QStringLiteral("TAVITRELVO_HOOK_DEADLINE"), QStringLiteral("2")}});
    server.get("/acquire?file=" + queryValue(file) + "&agent=other");

    struct Step {
        const char *name;
        QStringList args;
        Json input;
        int exitCode;
        const char *stderrHas;     // empty: nothing on standard error
        const char *holder;        // of new.txt afterwards; empty: unlocked
        bool releaseOther = false; // the other agent gives the file up first
    };
    const Step steps[] = {
        // A review runs nothing and gets no "post": it goes ahead at once and takes no lock.
        {"a recorded review while another agent holds the file", preArgs, review, 0, "", "other"},
        {"held by another agent", preArgs, pre, 2, "/new.txt: other still holds the lock", "other"},
        {"free", preArgs, pre, 0, "", codex.c_str(), true},
        {"after the patch", postArgs, post, 0, "", ""},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.releaseOther)
            server.get("/release?file=" + queryValue(file) + "&agent=other");
        const ScriptRun run = runHook(hook, step.args, bytes(step.input), quick);
        EXPECT_EQ(run.exitCode, step.exitCode) << run.err.toStdString();
        // Codex reads anything on standard output as the hook's JSON answer.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        if (*step.stderrHas)
            EXPECT_TRUE(run.err.contains(step.stderrHas)) << run.err.toStdString();
        else
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        const Json locks = status()["locks"];
        if (*step.holder) {
            ASSERT_EQ(locks.size(), 1u) << locks.dump();
            EXPECT_EQ(locks[0]["file"], toStd(file));
            EXPECT_EQ(locks[0]["agent"], step.holder);
        } else {
            EXPECT_TRUE(locks.empty()) << locks.dump();
        }
    }
}

TEST_P(HookServerTest, ATrippedServerBlocksTheEditWithItsMessage)
{
    // An edit loop that never changes the file deploys the trelvo after a few grants.
    const QString file = path(QStringLiteral("loop.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("same\n");
    f.close();
    const QStringList pre{QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("claude-code")};
    const QStringList post{QStringLiteral("post"), QStringLiteral("--agent"), QStringLiteral("claude-code")};
    ScriptRun run;
    for (int attempt = 0; attempt < 20 && run.exitCode != 2; ++attempt) {
        run = runHook(hook, pre, editInput(file, work.path()), env());
        runHook(hook, post, editInput(file, work.path()), env());
    }
    ASSERT_EQ(run.exitCode, 2) << "the trelvo never deployed";
    EXPECT_TRUE(run.err.contains("Trelvo Deployed")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("press Reset Trelvo")) << run.err.toStdString();

    // Any file is refused until the user resets.
    const ScriptRun other = runHook(hook, pre, editInput(path(QStringLiteral("other.txt")), work.path()), env());
    EXPECT_EQ(other.exitCode, 2);
    server.get("/reset");
    EXPECT_EQ(runHook(hook, pre, editInput(path(QStringLiteral("other.txt")), work.path()), env()).exitCode, 0);
}

TEST_P(HookServerTest, AShellCommandWaitsForTheFilesItWritesAndSaysWhoHoldsThem)
{
    const QStringList pre{QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("claude-code")};
    const QStringList post{QStringLiteral("post"), QStringLiteral("--agent"), QStringLiteral("claude-code")};
    const auto shell = [&](const std::string &command) {
        return QByteArray::fromStdString(Json{{"session_id", toStd(kSession)},
                                              {"cwd", toStd(work.path())},
                                              {"hook_event_name", "PreToolUse"},
                                              {"tool_name", "Bash"},
                                              {"tool_input", {{"command", command}, {"description", "build"}}}}
                                             .dump());
    };
    const QByteArray build = shell("make 2>&1 | tee build.log && cp out/app dist.bin");
    server.get("/acquire?file=" + queryValue(path(QStringLiteral("dist.bin"))) + "&agent=codex");

    // Held by another agent: the command waits, then is blocked with the file and its holder.
    const ScriptRun blocked =
        runHook(hook, pre, build, env({{QStringLiteral("TAVITRELVO_HOOK_DEADLINE"), QStringLiteral("4")}}));
    EXPECT_EQ(blocked.exitCode, 2);
    EXPECT_TRUE(blocked.err.contains(path(QStringLiteral("dist.bin")).toUtf8() + ": codex still holds the lock"))
        << blocked.err.toStdString();
    EXPECT_EQ(lockedFiles(), QStringList{path(QStringLiteral("dist.bin"))}) << "build.log was not given back";

    // A command that writes nothing is never held up, whoever holds what.
    const ScriptRun reading = runHook(hook, pre, shell("cat dist.bin build.log | grep -c x"), env());
    EXPECT_EQ(reading.exitCode, 0);
    EXPECT_TRUE(reading.err.isEmpty()) << reading.err.toStdString();

    server.get("/release?file=" + queryValue(path(QStringLiteral("dist.bin"))) + "&agent=codex");
    const ScriptRun granted = runHook(hook, pre, build, env());
    EXPECT_EQ(granted.exitCode, 0) << granted.err.toStdString();
    EXPECT_EQ(lockedFiles(), (QStringList{path(QStringLiteral("build.log")), path(QStringLiteral("dist.bin"))}));
    const Json locks = status()["locks"]; // kept: a range over a temporary's member would dangle
    for (const Json &lock : locks)
        EXPECT_EQ(lock["agent"], toStd(QStringLiteral("claude-code:") + tag(kSession)));
    EXPECT_EQ(runHook(hook, post, build, env()).exitCode, 0);
    EXPECT_TRUE(lockedFiles().isEmpty()) << lockedFiles().join(u',').toStdString();
}

TEST_P(HookServerTest, AShellCommandRunAgainAndAgainNeverTripsTheLoopBreaker)
{
    // The same build writing the same log each time is no edit loop; six edits that change
    // nothing are.
    const QStringList pre{QStringLiteral("pre"), QStringLiteral("--agent"), QStringLiteral("claude-code")};
    const QStringList post{QStringLiteral("post"), QStringLiteral("--agent"), QStringLiteral("claude-code")};
    const QString log = path(QStringLiteral("test.log"));
    QFile(log).open(QIODevice::WriteOnly);
    const QByteArray run = QByteArray::fromStdString(Json{
        {"session_id", toStd(kSession)},
        {"cwd", toStd(work.path())},
        {"tool_name", "Bash"},
        {"tool_input",
         {{"command", "make test > test.log"}}}}.dump());
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(runHook(hook, pre, run, env()).exitCode, 0) << i;
        ASSERT_EQ(runHook(hook, post, run, env()).exitCode, 0) << i;
    }
    EXPECT_EQ(status()["status"], "ARMED");

    const QByteArray edit = QByteArray::fromStdString(Json{
        {"session_id", toStd(kSession)},
        {"cwd", toStd(work.path())},
        {"tool_name", "Edit"},
        {"tool_input", {{"file_path", toStd(log)}}}}.dump());
    for (int i = 0; i < 6; ++i) {
        runHook(hook, pre, edit, env());
        runHook(hook, post, edit, env());
    }
    EXPECT_EQ(status()["status"], "TRIPPED");
}

TEST_P(HookServerTest, AVeryLongPathCannotKeepTheHookPastItsDeadline)
{
    // 2 MB of path: the server refuses a request that long, and reaching it must not take longer
    // than the deadline allows, however the path is made.
    std::string longPath;
    for (int i = 0; i < 1000000; ++i)
        longPath += "/x";
    const QByteArray input = QByteArray::fromStdString(
        Json{{"cwd", toStd(work.path())}, {"tool_name", "Write"}, {"tool_input", {{"file_path", longPath}}}}.dump());
    QElapsedTimer clock;
    clock.start();
    const ScriptRun pre = runHook(hook, {QStringLiteral("pre"), QStringLiteral("--agent=claude-code")}, input,
                                  env({{QStringLiteral("TAVITRELVO_HOOK_DEADLINE"), QStringLiteral("2")}}));
    EXPECT_EQ(pre.exitCode, 2) << "still running after 30 s";
    EXPECT_LT(clock.elapsed(), 15000) << "the deadline of 2 s did not hold";
    EXPECT_EQ(pre.err.count('\n'), 1) << pre.err.left(300).toStdString();
    EXPECT_TRUE(status()["locks"].empty());
}

// A hook run whose input is written by `feed` through a pipe, as an agent writes it; also the
// run's peak memory, from the kernel's own account of the child.
struct MeasuredRun {
    int exitCode = -1;
    QByteArray err;
    long peakKiB = 0;
};

MeasuredRun runMeasured(const QString &hook, const QStringList &arguments, const QProcessEnvironment &env,
                        const std::function<void(int)> &feed)
{
    MeasuredRun run;
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return run;
    QTemporaryFile errors;
    errors.open();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors.handle(), STDERR_FILENO);
    std::vector<QByteArray> words{"dash", QFile::encodeName(hook)};
    for (const QString &argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<QByteArray> settings;
    for (const QString &setting : env.toStringList())
        settings.push_back(setting.toUtf8());
    std::vector<char *> argv, envp;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    for (QByteArray &setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, "dash", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    if (spawned != 0) {
        ::close(input[1]);
        return run;
    }
    std::thread writer([&] {
        feed(input[1]);
        ::close(input[1]);
    });
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    writer.join();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    errors.seek(0);
    run.err = errors.readAll();
    return run;
}

// Writes all of `text`; false once the reader has gone.
bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        text.remove_prefix(std::size_t(count));
    }
    return true;
}

TEST_P(HookServerTest, AHugeEditIsLockedWithoutHoldingItsInput)
{
    ::signal(SIGPIPE, SIG_IGN); // a reader that stops early must not end the test
    const std::string dir = toStd(work.path());
    // Text as the agents send it: escapes, non-ASCII, and patch-like lines that lock nothing.
    std::string block;
    while (block.size() < (1 << 20))
        block += R"(a line of \"text\" \u00fcn\u00efc\u00f8d\u00e9 \\ \ud83d\ude00 *** Add File: no.txt\n)";
    struct Case {
        const char *name;
        std::string head, tail; // around the blocks
        int blocks;             // of about 1 MiB
        std::string middle;     // after half of the blocks
        QStringList locked;     // by the native client
    };
    const Case cases[] = {
        {"a write of 200 MB whose path comes last",
         R"({"cwd":")" + dir + R"(","tool_name":"Write","tool_input":{"content":")",
         R"(","file_path":"big.txt"}})",
         200,
         {},
         {path(QStringLiteral("big.txt"))}},
        {"a patch of 64 MB with files at its start, middle and end",
         R"({"cwd":")" + dir + R"(","tool_input":{"input":"*** Begin Patch\n*** Add File: first.txt\n+)",
         R"(\n*** Update File: last.txt\n*** End Patch\n"},"tool_name":"apply_patch"})",
         64,
         R"(\n*** Update File: middle.txt\n+)",
         {path(QStringLiteral("first.txt")), path(QStringLiteral("last.txt")), path(QStringLiteral("middle.txt"))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto feed = [&](int fd) {
            if (!writeAll(fd, c.head))
                return;
            for (int i = 0; i < c.blocks; ++i)
                if ((i == c.blocks / 2 && !writeAll(fd, c.middle)) || !writeAll(fd, block))
                    return;
            writeAll(fd, c.tail);
        };
        const MeasuredRun pre =
            runMeasured(hook, {QStringLiteral("pre"), QStringLiteral("--agent=codex")}, env(), feed);
        EXPECT_LT(pre.peakKiB, 64 * 1024) << "the hook held its input";
        if (GetParam() == HookProgram::native) {
            EXPECT_EQ(pre.exitCode, 0) << pre.err.toStdString();
            EXPECT_EQ(lockedFiles().join(u'\n').toStdString(), c.locked.join(u'\n').toStdString());
        } else {
            // Python reads a bounded input: past it, the edit is blocked, never let through unlocked.
            EXPECT_EQ(pre.exitCode, 2);
            EXPECT_TRUE(pre.err.contains("larger than 16 MiB")) << pre.err.toStdString();
            EXPECT_TRUE(lockedFiles().isEmpty());
        }
        const MeasuredRun post =
            runMeasured(hook, {QStringLiteral("post"), QStringLiteral("--agent=codex")}, env(), feed);
        EXPECT_EQ(post.exitCode, 0) << post.err.toStdString();
        EXPECT_LT(post.peakKiB, 64 * 1024);
        EXPECT_TRUE(lockedFiles().isEmpty()) << lockedFiles().join(u',').toStdString();
    }
}

TEST_P(HookServerTest, AHookStoppedWhileHoldingThousandsOfFilesGivesThemAllBack)
{
    // Another agent holds the last file, so the hook waits there holding all the others.
    const QString held = path(QStringLiteral("zz-held.txt"));
    server.get("/acquire?file=" + queryValue(held) + "&agent=codex");
    Json paths = Json::array();
    const int count = 10000; // as many as a large patch may hold
    for (int i = 0; i < count; ++i)
        paths.push_back(toStd(path(QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0')))));
    paths.push_back(toStd(held));
    const QByteArray input = QByteArray::fromStdString(
        Json{{"session_id", toStd(kSession)}, {"tool_name", "write"}, {"tool_input", {{"paths", paths}}}}.dump());
    auto running = startHook(hook, {QStringLiteral("pre"), QStringLiteral("--agent=devin")}, input, env());
    const QDeadlineTimer deadline(60000);
    Json now;
    // The event loop turns meanwhile, so the input gets written.
    while (((now = status())["queue"]).empty() && !deadline.hasExpired() && running->state() != QProcess::NotRunning) {
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    ASSERT_EQ(now["queue"].size(), 1u) << finish(*running).err.toStdString();
    ASSERT_EQ(now["locks"].size(), std::size_t(count) + 1);

    ::kill(static_cast<pid_t>(running->processId()), SIGTERM);
    // Within its 12 s for a "post", everything it was granted goes back.
    const ScriptRun run = finish(*running, 20000);
    EXPECT_EQ(run.exitCode, 2) << "still running 20 s after the signal";
    EXPECT_TRUE(run.err.contains("stopped by SIGTERM; edit blocked")) << run.err.toStdString();
    const Json after = status();
    ASSERT_EQ(after["locks"].size(), 1u) << after["locks"].size() << " locks left";
    EXPECT_EQ(after["locks"][0]["agent"], "codex");
    EXPECT_TRUE(after["queue"].empty());
}

std::string programName(const ::testing::TestParamInfo<HookProgram> &info)
{
    return hookProgramLabel(info.param);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, HookAnswersTest, ::testing::Values(HookProgram::native, HookProgram::python),
                         programName);
INSTANTIATE_TEST_SUITE_P(BothPrograms, HookServerTest, ::testing::Values(HookProgram::native, HookProgram::python),
                         programName);

} // namespace
} // namespace tt::test
