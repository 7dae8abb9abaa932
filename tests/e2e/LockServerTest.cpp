#include "common/HeadlessServer.h"
#include "common/LoopbackHttp.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tt::test {
namespace {

QByteArray target(const char *route, const QList<QPair<QString, QString>> &query)
{
    QByteArray text = route;
    for (qsizetype i = 0; i < query.size(); ++i)
        text += (i == 0 ? '?' : '&') + query[i].first.toUtf8() + '=' + queryValue(query[i].second);
    return text;
}

QByteArray acquireTarget(const QString &file, const QString &agent, const QList<QPair<QString, QString>> &extra = {})
{
    QList<QPair<QString, QString>> query{{"file", file}, {"agent", agent}};
    query += extra;
    return target("/acquire", query);
}

QByteArray releaseTarget(const QString &file, const QString &agent)
{
    return target("/release", {{"file", file}, {"agent", agent}});
}

QStringList keys(const Json &object)
{
    QStringList names;
    for (const auto &item : object.items())
        names << toQString(item.key());
    return names;
}

class LockServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.log().toStdString(); }

    QString file(const QString &name) const { return server.sandbox() + u'/' + name; }
    std::unique_ptr<PendingRequest> pending(const QByteArray &route) const
    {
        return std::make_unique<PendingRequest>(server.port(), requestHead("GET", route, server.port()));
    }

    HeadlessServer server;
};

TEST_F(LockServerTest, PublishesItsPortAndAnswersHealth)
{
    EXPECT_EQ(server.port(), server.requestedPort());
    EXPECT_TRUE(server.waitForPortFile()) << readFile(server.portFilePath()).toStdString();
    EXPECT_TRUE(server.log().contains(QStringLiteral("headless mode (no UI); data dir ") + server.dataDir()));
    EXPECT_TRUE(QFileInfo(server.dataDir() + QStringLiteral("/bin/tavi-trelvo-hook.sh")).isExecutable());

    const HttpReply health = server.get("/health");
    EXPECT_EQ(health.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(health.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(health.json,
              Json({{"status", "OK"}, {"app", "TaviTrelvo"}, {"version", "1.1.1"}, {"pid", server.pid()}}));
    EXPECT_TRUE(health.body.endsWith("}\n"));
}

TEST_F(LockServerTest, RefusesBadRequests)
{
    const std::uint16_t port = server.port();
    const QByteArray forbidden = R"({"message":"Browser requests are not accepted","status":"FORBIDDEN"})"
                                 "\n";
    const QByteArray notFound =
        R"({"endpoints":["/acquire","/release","/reset","/status","/health"],"status":"NOT_FOUND"})"
        "\n";
    const QByteArray badFile = R"({"message":"file must be an absolute path","status":"BAD_REQUEST"})"
                               "\n";
    struct Case {
        const char *name;
        QByteArray head;
        int status;
        QByteArray body;
    };
    const std::vector<Case> cases = {
        {"origin", requestHead("GET", "/health", port, "Origin: http://evil.example\r\n"), 403, forbidden},
        {"empty origin", requestHead("GET", "/status", port, "Origin:\r\n"), 403, forbidden},
        {"rebound host", "GET /status HTTP/1.1\r\nHost: evil.example:" + QByteArray::number(port) + "\r\n\r\n", 403,
         forbidden},
        {"put", requestHead("PUT", "/acquire", port), 405, "{\"status\":\"METHOD_NOT_ALLOWED\"}\n"},
        {"trailing slash", requestHead("GET", "/status/", port), 404, notFound},
        {"upper case", requestHead("GET", "/STATUS", port), 404, notFound},
        {"no file", requestHead("GET", "/acquire?agent=a", port), 400, badFile},
        {"relative file", requestHead("POST", "/acquire?file=src%2Fmain.c&agent=a", port), 400, badFile},
        {"relative release", requestHead("GET", "/release?file=main.c", port), 400, badFile},
        {"localhost host", "GET /reset HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port) + "\r\n\r\n", 200,
         "{\"status\":\"ARMED\"}\n"},
    };
    for (const Case &c : cases) {
        PendingRequest request(port, c.head);
        const HttpReply reply = request.finish();
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
    }
    EXPECT_EQ(server.get("/status").json["locks_granted"], 0);
}

TEST_F(LockServerTest, TimeoutTextsAreClampedOrFallBackToTheDefault)
{
    const QString path = file("held.txt");
    ASSERT_EQ(server.get(acquireTarget(path, "alice")).status, 200);

    // Below zero waits nothing.
    const HttpReply now = server.get(acquireTarget(path, "bob", {{"timeout", "-3"}}));
    EXPECT_EQ(now.status, 408);
    EXPECT_EQ(now.json["message"], "alice still holds the lock after 0s");

    // Unreadable values wait the default 90 s rather than nothing: still waiting a moment later.
    for (const char *text : {"abc", "nan", " 1"}) {
        auto waiting = pending(acquireTarget(path, "bob", {{"timeout", text}}));
        EXPECT_FALSE(waiting->readyWithin(0.4)) << text;
    }
    const HttpReply shortWait = server.get(acquireTarget(path, "carol", {{"timeout", "1.9"}}));
    EXPECT_EQ(shortWait.status, 408);
    EXPECT_EQ(shortWait.json, Json({{"status", "TIMEOUT"},
                                    {"file", toStd(path)},
                                    {"holder", "alice"},
                                    {"message", "alice still holds the lock after 1s"}}));
}

TEST_F(LockServerTest, GrantCarriesSnapshotKeysOnlyForAnExistingFile)
{
    const QString existing = file("main.c");
    writeFile(existing, "int main() {}\n");
    const HttpReply first = server.get(acquireTarget(existing, "claude-code"));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(keys(first.json), QStringList({"agent", "expires_in", "file", "reentrant", "snapshot", "snapshot_clone",
                                             "status", "waited_ms"}));
    EXPECT_EQ(first.json["expires_in"], 60);
    EXPECT_EQ(readFile(toQString(first.json["snapshot"].get<std::string>())), "int main() {}\n");

    const HttpReply missing = server.get(target("/acquire", {{"file", file("not-yet.c")}}));
    ASSERT_EQ(missing.status, 200);
    EXPECT_EQ(keys(missing.json), QStringList({"agent", "expires_in", "file", "reentrant", "status", "waited_ms"}));
    EXPECT_EQ(missing.json["agent"], "unknown-agent");

    const Json status = server.get("/status").json;
    EXPECT_EQ(status["snapshots"].size(), 1u);
    ASSERT_EQ(status["locks"].size(), 2u);
    EXPECT_EQ(status["locks"][0]["expires_in"], 60); // rounded up
}

TEST_F(LockServerTest, SecondAgentWaitsInLineAndIsGrantedOnRelease)
{
    const QString path = file("shared.txt");
    ASSERT_EQ(server.get(acquireTarget(path, "alice")).status, 200);

    auto bob = pending(acquireTarget(path, "bob", {{"timeout", "20"}}));
    ASSERT_FALSE(bob->readyWithin(0.3));
    const Json queued = server.get("/status").json;
    EXPECT_EQ(queued["status"], "QUEUING");
    ASSERT_EQ(queued["queue"].size(), 1u);
    EXPECT_EQ(queued["queue"][0]["agent"], "bob");
    EXPECT_EQ(queued["conflicts_blocked"], 1);

    EXPECT_EQ(server.get(releaseTarget(path, "alice")).json["status"], "RELEASED");
    const HttpReply granted = bob->finish();
    ASSERT_EQ(granted.status, 200);
    EXPECT_GE(granted.json["waited_ms"].get<int>(), 300);
    EXPECT_EQ(granted.json["reentrant"], false);
    EXPECT_EQ(server.get("/status").json["locks"][0]["agent"], "bob");
}

TEST_F(LockServerTest, ClientThatLeavesWhileWaitingLeaksNoLock)
{
    const QString path = file("contested.txt");
    ASSERT_EQ(server.get(acquireTarget(path, "alice")).status, 200);

    auto halfClosed = pending(acquireTarget(path, "bob"));
    ASSERT_FALSE(halfClosed->readyWithin(0.2));
    halfClosed->closeWrite();
    const HttpReply cancelled = halfClosed->finish(5);
    EXPECT_EQ(cancelled.status, 499);
    EXPECT_EQ(cancelled.statusLine, "HTTP/1.1 499 Client Closed Request");
    EXPECT_EQ(cancelled.json, Json({{"status", "CANCELLED"}, {"file", toStd(path)}}));

    // Gone entirely: the answer cannot even be written, and the process lives on.
    auto vanished = pending(acquireTarget(path, "carol"));
    ASSERT_FALSE(vanished->readyWithin(0.2));
    vanished->abort();
    ASSERT_TRUE(server.waitForLog(QStringLiteral("CANCEL carol left the queue")));

    EXPECT_EQ(server.get("/status").json["queue"], Json::array());
    EXPECT_EQ(server.get(releaseTarget(path, "alice")).json["status"], "RELEASED");
    EXPECT_EQ(server.get("/status").json["locks"], Json::array());
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.get("/health").status, 200);
}

TEST_F(LockServerTest, SymlinkedFolderResolvesToOneLock)
{
    QDir().mkpath(file("real/src"));
    ASSERT_TRUE(QFile::link(file("real"), file("link")));
    const QString resolved = QDir(file("real")).canonicalPath() + QStringLiteral("/src/a.c");

    const HttpReply grant = server.get(acquireTarget(file("link/src/a.c"), "alice"));
    EXPECT_EQ(grant.json["file"], toStd(resolved));
    EXPECT_EQ(server.get(acquireTarget(resolved, "bob", {{"timeout", "0"}})).status, 408);
    EXPECT_EQ(server.get(releaseTarget(file("link/src/a.c"), "alice")).json,
              Json({{"status", "RELEASED"}, {"file", toStd(resolved)}}));
}

TEST_F(LockServerTest, TugOfWarThroughRealEditsDeploysTheTrelvoUntilReset)
{
    const QString path = file("settings.json");
    writeFile(path, "{\"a\":1}\n");
    const QStringList agents = {"codex", "claude-code", "codex", "claude-code"};
    for (int i = 0; i < agents.size(); ++i) {
        ASSERT_EQ(server.get(acquireTarget(path, agents[i])).status, 200) << i;
        writeFile(path, i % 2 == 0 ? "{\"a\":2}\n" : "{\"a\":1}\n");
        ASSERT_EQ(server.get(releaseTarget(path, agents[i])).json["status"], "RELEASED");
    }

    const HttpReply loop = server.get(acquireTarget(path, "codex"));
    EXPECT_EQ(loop.status, 423);
    EXPECT_EQ(loop.statusLine, "HTTP/1.1 423 Locked");
    EXPECT_EQ(loop.json["kind"], "tugOfWar");
    EXPECT_EQ(loop.json["status"], "TRIPPED");
    EXPECT_EQ(server.get("/status").json["locks"], Json::array());

    const HttpReply refused = server.get(acquireTarget(file("elsewhere.txt"), "gemini"));
    EXPECT_EQ(refused.status, 423);
    EXPECT_FALSE(refused.json.contains("kind"));
    EXPECT_TRUE(toQString(refused.json["message"].get<std::string>()).startsWith("Trelvo Deployed: Tug-of-war on"));
    EXPECT_EQ(server.get("/status").json["trip_kind"], "tugOfWar");

    EXPECT_EQ(server.get("/reset").json, Json({{"status", "ARMED"}}));
    const Json armed = server.get("/status").json;
    EXPECT_EQ(armed["status"], "ARMED");
    EXPECT_FALSE(armed.contains("trip_reason"));
    EXPECT_EQ(server.get(acquireTarget(file("elsewhere.txt"), "gemini")).status, 200);
}

TEST_F(LockServerTest, SigtermAnswersEveryWaiterRemovesThePortFileAndExitsCleanly)
{
    const std::string held = server.get(acquireTarget(file("x"), "alice")).json["file"];
    std::vector<std::unique_ptr<PendingRequest>> waiters;
    for (int i = 0; i < 20; ++i)
        waiters.push_back(pending(acquireTarget(file("x"), QStringLiteral("agent-%1").arg(i))));
    QElapsedTimer queued;
    queued.start();
    while (server.get("/status").json["queue"].size() < waiters.size() && queued.elapsed() < 10000)
        QThread::msleep(10);
    ASSERT_EQ(server.get("/status").json["queue"].size(), waiters.size());

    ASSERT_TRUE(QFile::exists(server.portFilePath()));
    EXPECT_EQ(server.terminate(), 0);
    EXPECT_FALSE(QFile::exists(server.portFilePath()));
    // Each waiter learns why it was not served, instead of a closed connection.
    const Json stopping = {{"status", "SHUTTING_DOWN"},
                           {"message", "TaviTrelvo is stopping; the file was not locked"},
                           {"file", held},
                           {"holder", "alice"}};
    for (std::size_t i = 0; i < waiters.size(); ++i) {
        const HttpReply answer = waiters[i]->finish(5);
        EXPECT_EQ(answer.statusLine, "HTTP/1.1 503 Status") << i;
        EXPECT_EQ(answer.json, stopping) << i;
    }
}

// A hook started the moment the server says it listens must find the port file, or it finds no
// server and lets the edit through unlocked. The log is watched as the server writes it.
TEST(LockServerStartTest, ThePortFileIsThereWhenListeningIsLogged)
{
    for (int start = 0; start < 10; ++start) {
        SCOPED_TRACE(start);
        HeadlessServer server;
        ASSERT_TRUE(server.launch());
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(
            ::inotify_add_watch(watch, QFile::encodeName(server.sandbox() + QStringLiteral("/stderr.log")), IN_MODIFY),
            0);
        const QString listening = QStringLiteral("LISTENING http://127.0.0.1:%1").arg(server.requestedPort());
        std::optional<QByteArray> portFileThen;
        QElapsedTimer timer;
        timer.start();
        while (!portFileThen && timer.elapsed() < 20000 && server.running()) {
            if (server.log().contains(listening)) {
                portFileThen = readFile(server.portFilePath());
                break;
            }
            pollfd ready{watch, POLLIN, 0};
            ::poll(&ready, 1, 100);
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {
            }
        }
        ::close(watch);
        ASSERT_TRUE(portFileThen) << server.log().toStdString();
        EXPECT_EQ(*portFileThen, QByteArray::number(server.requestedPort()) + '\n');
        EXPECT_EQ(server.terminate(), 0);
    }
}

// Without a notification service the trip's notification goes to notify-send, which cannot show
// it either; its complaint must not land among the log lines.
TEST(LockServerLogTest, ATripWithNoNotificationServiceLeavesOnlyLogLines)
{
    const QString notifySend = QStandardPaths::findExecutable(QStringLiteral("notify-send"));
    if (notifySend.isEmpty()) {
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << "notify-send is missing on CI";
        GTEST_SKIP() << "needs notify-send (tools/install-deps.sh test)";
    }
    // notify-send as the server finds it on PATH, telling the test when it has finished.
    QTemporaryDir tools;
    const QString wrapper = tools.path() + QStringLiteral("/notify-send");
    const QString finished = tools.path() + QStringLiteral("/finished");
    writeFile(wrapper, ("#!/bin/sh\n\"" + notifySend + "\" \"$@\"\ntouch '" + finished + "'\n").toUtf8());
    ASSERT_TRUE(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    HeadlessServer::Setup setup;
    setup.extraEnvironment = {{QStringLiteral("TAVITRELVO_NO_NOTIFY"), QStringLiteral("0")},
                              {QStringLiteral("PATH"), tools.path() + u':' + qEnvironmentVariable("PATH")}};
    HeadlessServer server(setup);
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    // A file that never changes trips the loop breaker within a few grants.
    const QString unchanged = server.sandbox() + QStringLiteral("/never-written.txt");
    int status = 200;
    for (int i = 0; i < 50 && status == 200; ++i) {
        status = server.get(acquireTarget(unchanged, "agent")).status;
        server.get(releaseTarget(unchanged, "agent"));
    }
    ASSERT_EQ(status, 423);
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(finished) && timer.elapsed() < 10000)
        QThread::msleep(10);
    ASSERT_TRUE(QFile::exists(finished)) << "notify-send was not run";
    EXPECT_EQ(server.terminate(), 0);

    const QString log = server.log();
    ASSERT_TRUE(log.contains(QStringLiteral("TRIPPED "))) << log.toStdString();
    for (const QString &line : log.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(QStringLiteral("[TaviTrelvo "))) << line.toStdString();
}

TEST(LockServerSignalTest, SigintEndsTheServerLikeSigterm)
{
    HeadlessServer server;
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.terminate(10, SIGINT), 0);
    EXPECT_FALSE(QFile::exists(server.portFilePath()));
}

TEST(LockServerSignalTest, ServerThatCannotListenKeepsRunningAndTouchesNoPortFile)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    HeadlessServer::Setup setup;
    setup.port = occupant.serverPort();
    HeadlessServer server(setup);
    QDir().mkpath(server.dataDir());
    writeFile(server.portFilePath(), "50505\n");

    ASSERT_TRUE(server.launch());
    ASSERT_TRUE(server.waitForLog(QStringLiteral("SERVER-ERROR Ports %1–%1 are all in use").arg(setup.port)))
        << server.log().toStdString();
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.terminate(), 0);
    EXPECT_EQ(readFile(server.portFilePath()), "50505\n");
}

// The render modes have their own process tests (tests/render/RenderModeTest.cpp).
TEST(EntryModesTest, IntegrateAloneAnswersWithItsUsageAndStartsNoServer)
{
    QTemporaryDir sandbox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", sandbox.path());
    env.insert("TAVITRELVO_HOME", sandbox.path());
    env.insert("TAVITRELVO_DATA_DIR", sandbox.path() + "/data");

    // "--integrate" alone reaches the integrator, which answers with its usage; no server starts.
    QProcess integrate;
    integrate.setProcessEnvironment(env);
    integrate.start(HeadlessServer::binaryPath(), {"--headless", "--integrate"});
    ASSERT_TRUE(integrate.waitForFinished(10000));
    EXPECT_EQ(integrate.exitCode(), 64);
    EXPECT_TRUE(integrate.readAllStandardOutput().startsWith("usage: "));
    EXPECT_FALSE(QFile::exists(sandbox.path() + "/data/port"));
}

TEST(LockServerExpiryTest, ExpiredLockGoesWithinAboutASecondWithoutRequests)
{
    HeadlessServer::Setup setup;
    setup.extraArguments = {"--lock-ttl", "1"};
    HeadlessServer server(setup);
    ASSERT_TRUE(server.start());
    const HttpReply grant = server.get(acquireTarget(server.sandbox() + "/a.txt", "alice"));
    ASSERT_EQ(grant.status, 200);
    EXPECT_EQ(grant.json["expires_in"], 1);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(server.waitForLog(QStringLiteral("EXPIRE alice"), 5));
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_EQ(server.get("/status").json["locks_expired"], 1);
}

// One server per data folder (a second one on the same folder refuses to start, see
// DesktopInstanceTest); servers of two folders share the port range.
TEST(LockServerInstancesTest, ASecondFoldersServerTakesTheNextPortAndEachKeepsItsOwnFile)
{
    HeadlessServer::Setup shared;
    shared.explicitPort = false;
    HeadlessServer first(shared);
    ASSERT_TRUE(first.start()) << first.log().toStdString();
    ASSERT_TRUE(first.waitForPortFile());
    shared.port = first.requestedPort();
    HeadlessServer second(shared);
    ASSERT_TRUE(second.start()) << second.log().toStdString();

    EXPECT_EQ(first.port(), first.requestedPort());
    EXPECT_EQ(second.port(), first.port() + 1);
    EXPECT_TRUE(second.log().contains(QStringLiteral("PORT ") + QString::number(first.port()) + " unavailable"));
    ASSERT_TRUE(second.waitForPortFile());

    EXPECT_EQ(first.terminate(), 0);
    EXPECT_FALSE(QFile::exists(first.portFilePath()));
    EXPECT_EQ(readFile(second.portFilePath()), QByteArray::number(second.port()) + '\n');
    EXPECT_EQ(second.terminate(), 0);
    EXPECT_FALSE(QFile::exists(second.portFilePath()));
}

// The agent-side scripts, as the agents run them, against the real server.
class AgentScriptsTest : public LockServerTest
{
protected:
    QProcessEnvironment scriptEnvironment() const
    {
        QProcessEnvironment env;
        const QMap<QString, QString> values = server.environment();
        for (auto it = values.begin(); it != values.end(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    std::unique_ptr<QProcess> hook(const QString &mode, const QByteArray &input) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(scriptEnvironment());
        process->start(server.dataDir() + QStringLiteral("/bin/tavi-trelvo-hook.sh"),
                       {mode, QStringLiteral("--agent"), QStringLiteral("claude-code")});
        EXPECT_TRUE(process->waitForStarted(5000));
        process->write(input);
        process->closeWriteChannel();
        return process;
    }

    static QByteArray hookInput(const QString &session, const QString &path)
    {
        return QByteArray::fromStdString(
            Json({{"session_id", toStd(session)},
                  {"tool_name", "Edit"},
                  {"tool_input", {{"file_path", toStd(path)}, {"old_string", "a"}, {"new_string", "b"}}}})
                .dump());
    }
};

TEST_F(AgentScriptsTest, HookSerialisesTwoSessionsOfOneAgent)
{
    const QString path = file("edited.py");
    writeFile(path, "print(1)\n");

    auto firstPre = hook("pre", hookInput("3f2b9c1e-7d4a-4b8e-9a61-0c5d2e8f1a77", path));
    ASSERT_TRUE(firstPre->waitForFinished(15000));
    EXPECT_EQ(firstPre->exitCode(), 0) << firstPre->readAllStandardError().toStdString();

    auto secondPre = hook("pre", hookInput("a91c44d0-2e6b-4f13-8c7a-5b9e0d3f6c21", path));
    EXPECT_FALSE(secondPre->waitForFinished(800)); // waits behind the first session
    ASSERT_EQ(server.get("/status").json["queue"].size(), 1u);

    auto firstPost = hook("post", hookInput("3f2b9c1e-7d4a-4b8e-9a61-0c5d2e8f1a77", path));
    ASSERT_TRUE(firstPost->waitForFinished(15000));
    EXPECT_EQ(firstPost->exitCode(), 0);
    ASSERT_TRUE(secondPre->waitForFinished(15000));
    EXPECT_EQ(secondPre->exitCode(), 0) << secondPre->readAllStandardError().toStdString();

    const Json status = server.get("/status").json;
    ASSERT_EQ(status["locks"].size(), 1u);
    EXPECT_TRUE(toQString(status["locks"][0]["agent"].get<std::string>()).startsWith("claude-code"));
}

// One MCP server process spoken to over its standard input and output.
class McpSession
{
public:
    McpSession(const QString &script, const QProcessEnvironment &env)
    {
        QProcessEnvironment withAgent = env;
        withAgent.insert(QStringLiteral("TAVITRELVO_AGENT"), QStringLiteral("codex"));
        m_process.setProcessEnvironment(withAgent);
        m_process.start(QStringLiteral("python3"), {script});
        m_process.waitForStarted(5000);
        send("initialize", {{"protocolVersion", "2025-06-18"},
                            {"capabilities", Json::object()},
                            {"clientInfo", {{"name", "test"}, {"version", "1"}}}});
        m_initialized = reply(10).contains("result");
    }
    ~McpSession()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    bool initialized() const { return m_initialized; }

    void send(const char *method, const Json &params)
    {
        const Json message = {{"jsonrpc", "2.0"}, {"id", ++m_id}, {"method", method}, {"params", params}};
        m_process.write(QByteArray::fromStdString(message.dump()) + '\n');
        m_process.waitForBytesWritten(1000);
    }
    void callTool(const char *name, const QString &path)
    {
        send("tools/call", {{"name", name}, {"arguments", {{"path", toStd(path)}}}});
    }
    // The next message, or null after `seconds`.
    Json reply(double seconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine()) {
            const qint64 left = qint64(seconds * 1000) - timer.elapsed();
            if (left <= 0 || !m_process.waitForReadyRead(int(left)))
                return nullptr;
        }
        return Json::parse(m_process.readLine().toStdString(), nullptr, false);
    }
    static QString text(const Json &message)
    {
        if (!message.is_object() || !message.contains("result"))
            return {};
        return toQString(message["result"]["content"][0]["text"].get<std::string>());
    }

private:
    QProcess m_process;
    int m_id = 0;
    bool m_initialized = false;
};

TEST_F(AgentScriptsTest, McpServerSerialisesTwoSessionsOfOneAgent)
{
    const QString path = file("module.ts");
    writeFile(path, "export {}\n");
    const QString script = server.dataDir() + QStringLiteral("/bin/tavi-trelvo-mcp.py");
    McpSession first(script, scriptEnvironment());
    McpSession second(script, scriptEnvironment());
    ASSERT_TRUE(first.initialized());
    ASSERT_TRUE(second.initialized());

    first.callTool("acquire_file_lock", path);
    EXPECT_TRUE(McpSession::text(first.reply(15)).startsWith("GRANTED")) << "first acquire";

    second.callTool("acquire_file_lock", path);
    EXPECT_TRUE(second.reply(0.8).is_null()); // waits behind the first session

    first.callTool("release_file_lock", path);
    EXPECT_TRUE(McpSession::text(first.reply(15)).startsWith("RELEASED"));
    EXPECT_TRUE(McpSession::text(second.reply(15)).startsWith("GRANTED"));
}

} // namespace
} // namespace tt::test
