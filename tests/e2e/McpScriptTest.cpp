#include "agents/ScriptInstaller.h"
#include "common/AgentScripts.h"
#include "common/HeadlessServer.h"
#include "core/Json.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tt::test {
namespace {

// The MCP server script on the other end of a pipe, spoken to line by line.
class McpProcess
{
public:
    McpProcess(const QString &script, const QString &agent, const QMap<QString, QString> &env = {})
    {
        QMap<QString, QString> values = env;
        values.insert(QStringLiteral("TAVITRELVO_AGENT"), agent);
        m_process.setProcessEnvironment(scriptEnvironment(values));
        m_process.start(ScriptInstaller::pythonInterpreter(), {script});
        m_process.waitForStarted(5000);
    }
    ~McpProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    void sendLine(const QByteArray &line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(3000);
    }
    void send(const Json &message) { sendLine(QByteArray::fromStdString(message.dump())); }
    void request(int id, const std::string &method, const Json &params = Json::object())
    {
        send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    }

    // The next message on standard output; null when none comes in time. Every line must be JSON.
    Json next(int milliseconds = 15000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!m_out.contains('\n')) {
            if (deadline.hasExpired() || (m_process.state() == QProcess::NotRunning && !m_process.bytesAvailable()))
                return nullptr;
            m_process.waitForReadyRead(50);
            m_out += m_process.readAllStandardOutput();
        }
        const qsizetype end = m_out.indexOf('\n');
        const QByteArray line = m_out.left(end);
        m_out.remove(0, end + 1);
        return Json::parse(line.toStdString(), nullptr, false); // discarded (not JSON) fails the caller's checks
    }
    // The answer to request `id`, skipping nothing: the script must answer in order here.
    Json answer(int id, int milliseconds = 15000)
    {
        Json message = next(milliseconds);
        EXPECT_TRUE(message.is_object() && message.value("id", Json()) == id) << message.dump();
        return message;
    }
    std::string callTool(int id, const std::string &tool, const Json &arguments, bool *isError = nullptr)
    {
        request(id, "tools/call", {{"name", tool}, {"arguments", arguments}});
        const Json message = answer(id, 60000);
        const Json result = message.value("result", Json::object());
        if (isError)
            *isError = result.value("isError", false);
        if (!result.contains("content") || result["content"].empty())
            return "<no content> " + message.dump();
        return result["content"][0].value("text", "");
    }

    void closeInput() { m_process.closeWriteChannel(); }
    qint64 pid() const { return m_process.processId(); }
    // Whether a whole line is there to read, without waiting.
    bool hasLine()
    {
        m_out += m_process.readAllStandardOutput();
        return m_out.contains('\n');
    }
    bool waitForExit(int milliseconds = 10000) { return m_process.waitForFinished(milliseconds); }
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QByteArray m_out;
};

void initialize(McpProcess &mcp)
{
    mcp.request(1, "initialize",
                {{"protocolVersion", "2025-06-18"},
                 {"capabilities", Json::object()},
                 {"clientInfo", {{"name", "test"}, {"version", "1"}}}});
    mcp.answer(1);
    mcp.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
}

TEST(McpProtocolTest, SpeaksJsonRpcOverStdioWithOnlyProtocolOnStandardOutput)
{
    ScriptSandbox sandbox;
    ASSERT_TRUE(sandbox.installed());
    McpProcess mcp(sandbox.mcp(), QStringLiteral("cursor"));

    struct Negotiation {
        const char *asked;
        const char *answered;
    };
    int id = 1;
    // A version we speak is answered as asked; any other gets our newest.
    for (const Negotiation n : {Negotiation{"2025-11-25", "2025-11-25"}, Negotiation{"2025-06-18", "2025-06-18"},
                                Negotiation{"2025-03-26", "2025-03-26"}, Negotiation{"2024-11-05", "2024-11-05"},
                                Negotiation{"2099-01-01", "2025-11-25"}, Negotiation{"", "2025-11-25"}}) {
        mcp.request(id, "initialize", {{"protocolVersion", n.asked}, {"capabilities", Json::object()}});
        const Json init = mcp.answer(id++);
        EXPECT_EQ(init["result"]["protocolVersion"], n.answered) << init.dump();
        EXPECT_EQ(init["result"]["serverInfo"]["name"], "tavi-trelvo");
        EXPECT_TRUE(init["result"]["capabilities"].contains("tools"));
    }
    // A notification is never answered: the next line answers the ping.
    mcp.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    mcp.request(10, "ping");
    EXPECT_EQ(mcp.answer(10)["result"], Json::object());

    mcp.request(11, "tools/list");
    const Json tools = mcp.answer(11)["result"]["tools"];
    ASSERT_EQ(tools.size(), 2u) << tools.dump();
    EXPECT_EQ(tools[0]["name"], "acquire_file_lock");
    EXPECT_EQ(tools[0]["inputSchema"]["required"], Json::array({"path"}));
    EXPECT_TRUE(tools[0]["inputSchema"]["properties"].contains("timeout"));
    EXPECT_EQ(tools[1]["name"], "release_file_lock");

    mcp.request(12, "resources/list");
    EXPECT_EQ(mcp.answer(12)["error"]["code"], -32601);
    mcp.request(13, "tools/call", {{"name", "delete_everything"}, {"arguments", Json::object()}});
    EXPECT_EQ(mcp.answer(13)["error"]["code"], -32602);
    mcp.sendLine("this is not json");
    const Json parseError = mcp.next();
    EXPECT_EQ(parseError["error"]["code"], -32700) << parseError.dump();

    // No port file: the application is not running.
    bool isError = false;
    const std::string text = mcp.callTool(14, "acquire_file_lock", {{"path", "/tmp/x.txt"}}, &isError);
    EXPECT_EQ(text.rfind("UNAVAILABLE: ", 0), 0u) << text;
    EXPECT_TRUE(isError);

    mcp.closeInput();
    ASSERT_TRUE(mcp.waitForExit());
    EXPECT_TRUE(mcp.next(100).is_null()) << "stray output after the last answer";
    EXPECT_TRUE(mcp.errors().contains("tavi-trelvo-mcp")) << "logs belong on standard error";
}

TEST(McpProtocolTest, HostileLinesGetAnErrorAndTheServerKeepsAnswering)
{
    ScriptSandbox sandbox;
    ASSERT_TRUE(sandbox.installed());
    // An ASCII-only standard output, as under a C locale: answers must still get out.
    McpProcess mcp(sandbox.mcp(), QStringLiteral("cursor"),
                   {{QStringLiteral("PYTHONIOENCODING"), QStringLiteral("ascii")}});

    struct Case {
        const char *name;
        QByteArray line;
        int code;
    };
    const Case cases[] = {
        {"lone surrogate in the method", R"({"jsonrpc":"2.0","id":1,"method":"\ud800"})", -32601},
        {"non-ASCII method", R"({"jsonrpc":"2.0","id":1,"method":"caf\u00e9 \u2713"})", -32601},
        {"lone surrogate in the tool name",
         R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"\udc80","arguments":{}}})", -32602},
        {"nested too deep", QByteArray(100000, '['), -32700},
        {"method not a text", R"({"jsonrpc":"2.0","id":1,"method":5})", -32600},
        {"neither method nor result", R"({"jsonrpc":"2.0","id":1})", -32600},
        {"not JSON-RPC 2.0", R"({"jsonrpc":"1.0","id":1,"method":"ping"})", -32600},
        {"a batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", -32600},
    };
    int id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mcp.sendLine(c.line);
        const Json error = mcp.next();
        EXPECT_EQ(error.value("error", Json::object()).value("code", 0), c.code) << error.dump();
        mcp.request(id, "ping");
        EXPECT_EQ(mcp.answer(id++)["result"], Json::object());
    }
    // A response from the client needs no answer.
    mcp.sendLine(R"({"jsonrpc":"2.0","id":7,"result":{}})");
    mcp.request(id, "ping");
    EXPECT_EQ(mcp.answer(id)["result"], Json::object());
}

class McpServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        script = server.dataDir() + QStringLiteral("/bin/tavi-trelvo-mcp.py");
        ASSERT_TRUE(QFileInfo::exists(script)) << "the application did not install its MCP server";
    }
    std::string file(const char *name) const { return toStd(work.path()) + "/" + name; }
    Json locks() const { return server.get("/status").json["locks"]; }

    HeadlessServer server;
    QTemporaryDir work;
    QString script;
};

TEST_F(McpServerTest, TwoProcessesOfOneAgentQueueAndLocksGoWhenInputEnds)
{
    McpProcess first(script, QStringLiteral("windsurf"), server.environment());
    McpProcess second(script, QStringLiteral("windsurf"), server.environment());
    initialize(first);
    initialize(second);

    bool isError = true;
    const std::string granted = first.callTool(2, "acquire_file_lock", {{"path", file("shared.txt")}}, &isError);
    EXPECT_EQ(granted.rfind("GRANTED ", 0), 0u) << granted;
    EXPECT_FALSE(isError);
    EXPECT_EQ(first.callTool(3, "acquire_file_lock", {{"path", file("second.txt")}}).rfind("GRANTED ", 0), 0u);
    const Json held = locks();
    ASSERT_EQ(held.size(), 2u) << held.dump();
    const std::string agent = held[0]["agent"];
    EXPECT_EQ(agent.rfind("windsurf:", 0), 0u) << agent;
    EXPECT_EQ(agent.size(), std::string("windsurf:").size() + 8);

    // The other process of the same agent is another holder: it waits and times out.
    const std::string busy =
        second.callTool(2, "acquire_file_lock", {{"path", file("shared.txt")}, {"timeout", 0.3}}, &isError);
    EXPECT_EQ(busy.rfind("TIMEOUT ", 0), 0u) << busy;
    EXPECT_NE(busy.find(agent + " still holds the lock"), std::string::npos) << busy;
    EXPECT_TRUE(isError);

    // While one call waits for the lock, the script keeps answering.
    second.request(3, "tools/call",
                   {{"name", "acquire_file_lock"}, {"arguments", {{"path", file("shared.txt")}, {"timeout", 20}}}});
    second.request(4, "ping");
    EXPECT_EQ(second.answer(4)["result"], Json::object());
    EXPECT_EQ(first.callTool(4, "release_file_lock", {{"path", file("shared.txt")}}).rfind("RELEASED ", 0), 0u);
    const Json late = second.answer(3, 20000);
    EXPECT_EQ(late["result"]["content"][0]["text"].get<std::string>().rfind("GRANTED ", 0), 0u) << late.dump();

    // Ending the input gives back everything still held.
    first.closeInput();
    second.closeInput();
    ASSERT_TRUE(first.waitForExit());
    ASSERT_TRUE(second.waitForExit());
    EXPECT_TRUE(locks().empty()) << locks().dump();
}

TEST_F(McpServerTest, AClientThatStopsReadingStillGetsItsLocksReleased)
{
    // The script's standard output goes to a reader that is gone at once: every answer hits a
    // broken pipe, and the script must carry on until its input ends.
    QProcess mcp;
    mcp.setProcessEnvironment(scriptEnvironment(server.environment()));
    mcp.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" | true"),
                                     ScriptInstaller::pythonInterpreter(), script});
    ASSERT_TRUE(mcp.waitForStarted(5000));
    const auto line = [](const Json &message) { return QByteArray::fromStdString(message.dump()) + '\n'; };
    mcp.write(line({{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "initialize"},
                    {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", Json::object()}}}}));
    mcp.write(line({{"jsonrpc", "2.0"},
                    {"id", 2},
                    {"method", "tools/call"},
                    {"params", {{"name", "acquire_file_lock"}, {"arguments", {{"path", file("held.txt")}}}}}}));
    mcp.waitForBytesWritten(3000);

    const QDeadlineTimer deadline(15000);
    while (locks().empty() && !deadline.hasExpired() && mcp.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_EQ(locks().size(), 1u) << mcp.readAllStandardError().toStdString();

    mcp.closeWriteChannel();
    ASSERT_TRUE(mcp.waitForFinished(10000));
    EXPECT_TRUE(locks().empty()) << locks().dump();
}

TEST_F(McpServerTest, ACancelledCallLeavesTheQueueAndGetsNoAnswer)
{
    server.get("/acquire?file=" + queryValue(toQString(file("theirs.txt"))) + "&agent=codex");
    McpProcess mcp(script, QStringLiteral("cursor"), server.environment());
    initialize(mcp);
    mcp.request(2, "tools/call",
                {{"name", "acquire_file_lock"}, {"arguments", {{"path", file("theirs.txt")}, {"timeout", 30}}}});
    const auto queued = [&] { return server.get("/status").json["queue"].size(); };
    const QDeadlineTimer deadline(10000);
    while (queued() == 0 && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(queued(), 1u);

    mcp.send({{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 2}}}});
    const QDeadlineTimer gone(10000);
    while (queued() != 0 && !gone.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(queued(), 0u) << "the cancelled request still waits";
    // The next line answers the ping: the cancelled call says nothing.
    mcp.request(3, "ping");
    EXPECT_EQ(mcp.answer(3)["result"], Json::object());
    ASSERT_EQ(locks().size(), 1u);
    EXPECT_EQ(locks()[0]["agent"], "codex");
}

// Answers every /acquire with a grant but keeps the connection open, as a server does whose answer
// is on its way when the client hangs up; answers everything else and closes.
class LingeringServer
{
public:
    LingeringServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    const QUrl url(QString::fromLatin1(head.split(' ').value(1)));
                    m_requests << url.path() + u' ' +
                                      QUrlQuery(url).queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded);
                    if (url.path() == QStringLiteral("/acquire")) {
                        socket->write(FakeLockServer::json(200, R"({"status":"GRANTED"})"));
                        return; // not closed: the client reads on
                    }
                    socket->write(FakeLockServer::json(200, R"({"status":"RELEASED"})"));
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    const QStringList &requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QStringList m_requests;
};

// Keeps the event loop turning (for an in-process stand-in server) until `done` or 10 s.
template <typename Done> bool spinUntil(Done done, int milliseconds = 10000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return done();
}

TEST(McpStandInTest, AGrantThatArrivesAsTheCallIsCancelledIsGivenBack)
{
    ScriptSandbox sandbox;
    ASSERT_TRUE(sandbox.installed());
    LingeringServer server;
    sandbox.writePort(server.port());
    McpProcess mcp(sandbox.mcp(), QStringLiteral("cursor"));
    initialize(mcp);
    mcp.request(2, "tools/call", {{"name", "acquire_file_lock"}, {"arguments", {{"path", "/w/late.txt"}}}});
    ASSERT_TRUE(spinUntil([&] { return server.requests().contains(QStringLiteral("/acquire /w/late.txt")); }));
    // The grant is in the script's hands; then the client gives up on the call.
    spinUntil([] { return false; }, 300);
    mcp.send({{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 2}}}});
    EXPECT_TRUE(spinUntil([&] { return server.requests().contains(QStringLiteral("/release /w/late.txt")); }))
        << server.requests().join(u',').toStdString();
    mcp.request(3, "ping");
    EXPECT_EQ(mcp.answer(3)["result"], Json::object()) << "the cancelled call must not be answered";
}

TEST(McpStandInTest, TheRequestedWaitIsKeptBetweenZeroAndFiftySeconds)
{
    ScriptSandbox sandbox;
    ASSERT_TRUE(sandbox.installed());
    FakeLockServer server([](const SeenRequest &) { return FakeLockServer::json(200, R"({"status":"GRANTED"})"); });
    sandbox.writePort(server.port());
    McpProcess mcp(sandbox.mcp(), QStringLiteral("cursor"));
    initialize(mcp);
    struct Case {
        const char *name;
        Json arguments; // besides the path
        double sent;    // the "timeout" the server is asked to wait
    };
    const Case cases[] = {
        {"within range", {{"timeout", 12.5}}, 12.5},
        {"far too long", {{"timeout", 500}}, 50},
        {"just over", {{"timeout", 50.001}}, 50},
        {"negative", {{"timeout", -3}}, 0},
        {"absent", Json::object(), 45},
        {"a text", {{"timeout", "600"}}, 45},
        {"a truth value", {{"timeout", true}}, 45},
    };
    int id = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json arguments = c.arguments;
        arguments["path"] = "/w/a.txt";
        const qsizetype before = server.requests().size();
        mcp.request(id, "tools/call", {{"name", "acquire_file_lock"}, {"arguments", arguments}});
        // The stand-in answers only while the event loop runs.
        ASSERT_TRUE(spinUntil([&] { return mcp.hasLine(); }));
        mcp.answer(id++);
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_DOUBLE_EQ(server.requests().last().query.value(QStringLiteral("timeout")).toDouble(), c.sent);
    }
}

TEST(McpStandInTest, EveryAnswerButAGrantTellsTheModelNotToEditWithTheServersWords)
{
    // Only a refused connection means no server; a server that answers anything else, also one
    // shutting down, may be guarding the file for another agent.
    ScriptSandbox sandbox;
    ASSERT_TRUE(sandbox.installed());
    struct Case {
        const char *name;
        QByteArray response;
        const char *startsWith;
        const char *has;
    };
    const Case cases[] = {
        {"shutting down with the holder",
         FakeLockServer::json(503, R"({"status":"SHUTTING_DOWN","holder":"codex",)"
                                   R"("message":"TaviTrelvo is shutting down; codex holds it"})"),
         "SHUTTING_DOWN", "TaviTrelvo is shutting down; codex holds it"},
        {"shutting down, nothing more said", FakeLockServer::json(503, R"({"status":"SHUTTING_DOWN"})"),
         "SHUTTING_DOWN", ""},
        {"busy", FakeLockServer::json(408, R"({"status":"TIMEOUT","file":"/w/a.txt","holder":"codex"})"), "TIMEOUT ",
         "held by codex"},
        {"tripped", FakeLockServer::json(423, R"({"status":"TRIPPED","message":"Trelvo Deployed: loop"})"), "TRIPPED",
         "Trelvo Deployed: loop"},
        {"not JSON", "HTTP/1.1 500 Internal\r\nContent-Length: 4\r\n\r\noops", "HTTP_500", ""},
        {"closed without answer", {}, "ERROR: ", "unreadable answer"},
    };
    int id = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeLockServer server([&](const SeenRequest &) { return c.response; });
        sandbox.writePort(server.port());
        McpProcess mcp(sandbox.mcp(), QStringLiteral("cursor"));
        initialize(mcp);
        mcp.request(id, "tools/call", {{"name", "acquire_file_lock"}, {"arguments", {{"path", "/w/a.txt"}}}});
        ASSERT_TRUE(spinUntil([&] { return mcp.hasLine(); }));
        const Json result = mcp.answer(id++).value("result", Json::object());
        const Json content = result.value("content", Json::array());
        const std::string text = content.empty() ? "<no content>" : content[0].value("text", "");
        EXPECT_EQ(text.rfind(c.startsWith, 0), 0u) << text;
        EXPECT_NE(text.find(c.has), std::string::npos) << text;
        EXPECT_EQ(result.value("isError", false), true) << text;
    }
}

TEST_F(McpServerTest, EndingSignalsGiveTheLocksBackBeforeTheKillThatFollows)
{
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        McpProcess mcp(script, QStringLiteral("codex"), server.environment());
        initialize(mcp);
        const std::string path = file("held.txt");
        ASSERT_EQ(mcp.callTool(2, "acquire_file_lock", {{"path", path}}).rfind("GRANTED ", 0), 0u);
        ASSERT_EQ(locks().size(), 1u);
        // As Codex ends its servers: a signal to the process, its input left open, SIGKILL 2 s later.
        ::kill(static_cast<pid_t>(mcp.pid()), signalNumber);
        if (!mcp.waitForExit(2000))
            ::kill(static_cast<pid_t>(mcp.pid()), SIGKILL);
        EXPECT_TRUE(locks().empty()) << locks().dump() << mcp.errors().toStdString();
    }
}

TEST_F(McpServerTest, LocksGoWhenTheAgentDiesWithoutClosingTheInput)
{
    // The script reads a named pipe that this test keeps open, so its input never ends; its
    // parent, a shell standing in for the agent, is killed.
    QTemporaryDir pipes;
    const QByteArray input = QFile::encodeName(pipes.filePath(QStringLiteral("input")));
    ASSERT_EQ(::mkfifo(input.constData(), 0600), 0);
    QProcess agent;
    agent.setProcessEnvironment(scriptEnvironment(server.environment()));
    agent.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" < \"$2\" > /dev/null & wait"),
                 ScriptInstaller::pythonInterpreter(), script, QFile::decodeName(input)});
    ASSERT_TRUE(agent.waitForStarted(5000));
    const int writer = ::open(input.constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const auto send = [&](const Json &message) {
        const std::string line = message.dump() + "\n";
        ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    };
    send({{"jsonrpc", "2.0"},
          {"id", 1},
          {"method", "initialize"},
          {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", Json::object()}}}});
    send({{"jsonrpc", "2.0"},
          {"id", 2},
          {"method", "tools/call"},
          {"params", {{"name", "acquire_file_lock"}, {"arguments", {{"path", file("held.txt")}}}}}});
    const QDeadlineTimer granted(15000);
    while (locks().empty() && !granted.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(locks().size(), 1u) << agent.readAllStandardError().toStdString();

    agent.kill();
    agent.waitForFinished(5000);
    const QDeadlineTimer released(10000);
    while (!locks().empty() && !released.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(locks().empty()) << locks().dump() << agent.readAllStandardError().toStdString();
    ::close(writer); // the script ends now at the latest
}

TEST_F(McpServerTest, ReleaseAnswersCarryTheServersStatusWord)
{
    McpProcess mcp(script, QStringLiteral("gemini-cli"), server.environment());
    initialize(mcp);
    struct Case {
        const char *tool;
        std::string path;
        const char *startsWith;
        bool isError;
    };
    server.get("/acquire?file=" + queryValue(toQString(file("theirs.txt"))) + "&agent=codex");
    const Case cases[] = {
        {"release_file_lock", file("never-locked.txt"), "NOT_LOCKED ", false},
        {"release_file_lock", file("theirs.txt"), "NOT_OWNER ", true},
        {"acquire_file_lock", "relative/path.txt", "BAD_REQUEST", true},
        {"acquire_file_lock", "", "BAD_REQUEST", true},
    };
    int id = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        bool isError = !c.isError;
        const std::string text = mcp.callTool(id++, c.tool, {{"path", c.path}}, &isError);
        EXPECT_EQ(text.rfind(c.startsWith, 0), 0u) << text;
        EXPECT_EQ(isError, c.isError);
    }
}

// The official TypeScript SDK client over its stdio transport (tests/mcp, installed by npm ci).
TEST_F(McpServerTest, TheOfficialSdkClientListsAndCallsBothTools)
{
    const QString folder = QStringLiteral(TT_SOURCE_DIR "/tests/mcp");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // On a developer's machine a missing client skips; under CI it fails, so a broken install
    // step cannot hide this test.
    const bool underCI = !qEnvironmentVariableIsEmpty("CI") && qgetenv("CI") != "false" && qgetenv("CI") != "0";
    std::string missing;
    if (node.isEmpty())
        missing = "node is not installed";
    else if (!QFileInfo::exists(folder + QStringLiteral("/node_modules/@modelcontextprotocol/sdk")))
        missing = "the MCP SDK is not installed: run `npm ci` in tests/mcp";
    if (!missing.empty() && underCI)
        FAIL() << missing << " (CI is set, so this test may not skip)";
    if (!missing.empty())
        GTEST_SKIP() << missing;

    server.get("/acquire?file=" + queryValue(toQString(file("held.txt"))) + "&agent=codex");
    QProcess client;
    QProcessEnvironment env = scriptEnvironment(server.environment());
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(folder);
    client.start(node, {folder + QStringLiteral("/client.mjs"), ScriptInstaller::pythonInterpreter(), script,
                        QStringLiteral("cursor"), toQString(file("free.txt")), toQString(file("held.txt"))});
    ASSERT_TRUE(client.waitForFinished(60000)) << "the SDK client did not finish";
    const QByteArray out = client.readAllStandardOutput();
    const Json report = Json::parse(out.toStdString(), nullptr, false);
    ASSERT_TRUE(report.is_object()) << out.toStdString() << client.readAllStandardError().toStdString();
    ASSERT_FALSE(report.contains("error")) << report["error"].get<std::string>();

    EXPECT_EQ(report["server"]["name"], "tavi-trelvo");
    EXPECT_EQ(report["tools"], Json::parse(R"([{"name":"acquire_file_lock","required":["path"]},
                                               {"name":"release_file_lock","required":["path"]}])"));
    EXPECT_EQ(report["acquire"]["text"].get<std::string>().rfind("GRANTED " + file("free.txt"), 0), 0u)
        << report.dump();
    EXPECT_EQ(report["acquire"]["isError"], false);
    EXPECT_EQ(report["busy"]["text"].get<std::string>().rfind("TIMEOUT ", 0), 0u) << report.dump();
    EXPECT_EQ(report["busy"]["isError"], true);
    EXPECT_EQ(report["release"]["text"].get<std::string>().rfind("RELEASED ", 0), 0u) << report.dump();
    EXPECT_EQ(report["pinged"], true);
    // Only the other agent's lock is left.
    ASSERT_EQ(locks().size(), 1u) << locks().dump();
    EXPECT_EQ(locks()[0]["agent"], "codex");
}

} // namespace
} // namespace tt::test
