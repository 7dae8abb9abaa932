// The real agents, installed from npm at pinned versions (tests/agents-e2e), each turned on with
// `--integrate` in a sandbox home and run headless against the project's fake model server: a
// write to a file another agent holds, by the agent's edit tool or by a redirection in its shell,
// waits in the queue and is refused at the hook's deadline, a second one waits until the file is
// given up and then goes through, and the hook gives the file back after the write.
#include "common/RealAgents.h"
#include "common/FakeModel.h"
#include "common/HeadlessServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <functional>

namespace tt::test {
namespace {

const QString kAgents = QStringLiteral(TT_SOURCE_DIR "/tests/agents-e2e");

struct Scenario {
    RealAgent agent;
    bool shell; // a redirection through the agent's shell tool, else its own file-writing tool
};

std::string contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
}

bool waitUntil(const std::function<bool()> &done, const AgentRun &run, int milliseconds = 60000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && run.running() && !deadline.hasExpired())
        QThread::msleep(20);
    return done();
}

class RealAgentTest : public ::testing::TestWithParam<Scenario>
{
protected:
    void SetUp() override
    {
        // Under CI a missing agent fails the test, so a broken install step cannot hide it.
        const QString missing = AgentInstall(kAgents).missing(GetParam().agent);
        const bool underCI = !qEnvironmentVariableIsEmpty("CI") && qgetenv("CI") != "false" && qgetenv("CI") != "0";
        if (!missing.isEmpty() && underCI)
            FAIL() << missing.toStdString() << " (CI is set, so this test may not skip)";
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(server.start()) << server.log().toStdString();
    }

    // `tavitrelvo --integrate <target> on` into the sandbox home.
    void integrate(const RealAgent &agent)
    {
        QProcess process;
        QProcessEnvironment env;
        const QMap<QString, QString> values = server.environment();
        for (auto it = values.begin(); it != values.end(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.start(HeadlessServer::binaryPath(),
                      {QStringLiteral("--integrate"), QString::fromLatin1(agent.target), QStringLiteral("on"),
                       QStringLiteral("--data-dir"), server.dataDir()});
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
    }

    bool queued(const RealAgent &agent) const
    {
        const Json status = server.get("/status").json;
        for (const Json &waiting : status["queue"])
            if (waiting.value("agent", "").starts_with(std::string(agent.id) + ":"))
                return true;
        return false;
    }

    HeadlessServer server;
};

TEST_P(RealAgentTest, AWriteToAHeldFileWaitsWhileItIsHeldAndGoesThroughOnceItIsFree)
{
    const RealAgent &agent = GetParam().agent;
    const QString project = server.sandbox() + QStringLiteral("/project");
    const QString temp = server.sandbox() + QStringLiteral("/tmp");
    QDir().mkpath(project);
    QDir().mkpath(temp);
    const QString held = project + QStringLiteral("/held.txt");
    {
        QFile file(held);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("original\n");
    }

    // The model asks twice for the same write: the first is refused at the hook's deadline, the
    // second waits until the other agent lets go.
    const Json call = GetParam().shell ? shellWriteCall(agent, QStringLiteral("held.txt"), QStringLiteral("changed\n"))
                                       : writeCall(agent, project, QStringLiteral("held.txt"),
                                                   QStringLiteral("changed\n"), QStringLiteral("original\n"));
    FakeModel model(kAgents + QStringLiteral("/fake_model.py"), server.sandbox() + QStringLiteral("/model"));
    ASSERT_TRUE(model.start(Json::array({call, call})));
    prepareAgentHome(agent, server.home(), model.port());
    integrate(agent);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(server.get("/acquire?file=" + queryValue(held) + "&agent=other").json.value("status", ""), "GRANTED");

    QMap<QString, QString> env = server.environment();
    env.insert(QStringLiteral("TAVITRELVO_HOOK_DEADLINE"), QStringLiteral("4"));
    AgentRun run(AgentInstall(kAgents).command(agent, QStringLiteral("Write changed into held.txt.")),
                 agentEnvironment(agent, env, model.port(), temp), project,
                 server.sandbox() + QStringLiteral("/agent.log"));
    ASSERT_TRUE(run.started());
    const auto why = [&] {
        return "agent output:\n" + run.output().right(3000).toStdString() + "\nserver log:\n" +
               server.log().right(3000).toStdString();
    };

    const QString refused = QStringLiteral("TIMEOUT ") + QString::fromLatin1(agent.id) + u':';
    ASSERT_TRUE(waitUntil([&] { return server.log().contains(refused); }, run)) << why();
    EXPECT_EQ(contents(held), "original\n") << why();
    ASSERT_TRUE(waitUntil([&] { return queued(agent); }, run)) << why();
    EXPECT_EQ(contents(held), "original\n") << why();

    server.get("/release?file=" + queryValue(held) + "&agent=other");
    EXPECT_EQ(run.wait(60000), 0) << why();
    EXPECT_EQ(contents(held), "changed\n") << why();
    // The model was told why its first write did not happen.
    EXPECT_TRUE(model.sawText(QStringLiteral("other still holds the lock"))) << why();
    // The hook after the write gave the file back.
    EXPECT_TRUE(server.get("/status").json["locks"].empty()) << server.get("/status").json.dump() << why();
    EXPECT_TRUE(server.log().contains(QStringLiteral("RELEASE ") + QString::fromLatin1(agent.id) + u':')) << why();
}

// Gemini CLI, Codex CLI and OpenCode through their own file-writing tools; every agent through
// its shell tool.
std::vector<Scenario> scenarios()
{
    std::vector<Scenario> all;
    for (const RealAgent &agent : realAgents())
        if (agent.kind != RealAgent::Kind::claudeCode && agent.kind != RealAgent::Kind::qwenCode)
            all.push_back({agent, false});
    for (const RealAgent &agent : realAgents())
        all.push_back({agent, true});
    return all;
}

void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.agent.label << (scenario.shell ? " shell" : " edit");
}

std::string scenarioName(const ::testing::TestParamInfo<Scenario> &info)
{
    return std::string(info.param.agent.label) + (info.param.shell ? "Shell" : "Edit");
}

INSTANTIATE_TEST_SUITE_P(Agents, RealAgentTest, ::testing::ValuesIn(scenarios()), scenarioName);

} // namespace
} // namespace tt::test
