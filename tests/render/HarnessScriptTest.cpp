// The render harness's controller and its scripted lock traffic, run in process on a manual clock.

#include "RenderTestSupport.h"

#include "common/TestFiles.h"
#include "core/LaunchOptions.h"
#include "core/Paths.h"
#include "render/Await.h"
#include "render/DemoProject.h"
#include "render/Script.h"
#include "render/Scripts.h"
#include "server/AppModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/types.h>

namespace tt {
namespace {

using test::readFile;
using test::runToEnd;
using test::StartedHarness;
using namespace UIRender;

class HarnessScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.folder.isValid());
        savedAliases = displayPathAliases();
        auto made = makeDemoProject(harness.model(), harness.root);
        ASSERT_TRUE(made.has_value());
        project = *made;
    }
    void TearDown() override { displayPathAliases() = savedAliases; }

    AppModel &model() { return harness.model(); }
    QString canonical(const QString &path) { return canonicalPath(path).value_or(path); }

    StartedHarness harness;
    Project project;
    QList<QPair<QString, QString>> savedAliases;
};

TEST_F(HarnessScriptTest, ShowsTheFourDemoAgentsWhateverRunsAndNeverSignalsThem)
{
    const QList<AgentProcess> agents = model().monitor().agents();
    struct Row {
        std::int32_t pid;
        AgentKind kind;
        qint64 age;
        QString branch;
    };
    const QList<Row> expected = {{41207, AgentKind::claudeCode, 2820, QStringLiteral("feat/checkout")},
                                 {41388, AgentKind::qwenCode, 1320, QStringLiteral("feat/checkout")},
                                 {42019, AgentKind::codex, 540, QStringLiteral("main")},
                                 {42377, AgentKind::gemini, 240, QStringLiteral("main")}};
    ASSERT_EQ(agents.size(), expected.size());
    for (qsizetype i = 0; i < agents.size(); ++i) {
        SCOPED_TRACE(agents[i].pid);
        EXPECT_EQ(agents[i].pid, expected[i].pid);
        EXPECT_EQ(agents[i].kind, expected[i].kind);
        EXPECT_EQ(agents[i].gitBranch, expected[i].branch);
        EXPECT_EQ(agents[i].cwd, project.root);
        EXPECT_FALSE(agents[i].isStopped);
        ASSERT_TRUE(agents[i].startedAt.has_value());
        EXPECT_EQ(agents[i].startedAt->secsTo(harness.clock.now()), expected[i].age);
        EXPECT_EQ(displayPath(*agents[i].cwd), QStringLiteral("~/code/shop-app"));
    }
    EXPECT_TRUE(model().monitor().frozen);
    EXPECT_FALSE(model().monitor().isPolling());

    // Scans no longer replace the list, and the panic buttons reach no process.
    runToEnd(
        [](AppModel &m) -> Task {
            co_await awaitFuture(m.monitor().refresh());
            for (const AgentProcess &agent : m.monitor().agents())
                co_await awaitFuture(m.monitor().perform(PanicAction::kill, agent));
        }(model()),
        harness.clock);
    EXPECT_EQ(model().monitor().agents(), agents);
    EXPECT_EQ(harness.processes().signalAttempts(), 0);
}

TEST_F(HarnessScriptTest, KeepsAwakeAndNotifiesOnlyThroughItsInertPlatform)
{
    // Four agents run: the controller asks to keep the machine awake, of the stand-in.
    EXPECT_TRUE(model().keepAwake().isActive());
    EXPECT_EQ(harness.inhibitor().inhibitions(), 1);
    EXPECT_FALSE(model().options().notificationsEnabled);
    EXPECT_FALSE(model().notifier().enabled());

    ASSERT_TRUE(runToEnd(Script::flipFlop(model(), project, 0), harness.clock));
    ASSERT_TRUE(model().engine().isTripped());
    const auto &sink = static_cast<const SilentNotifications &>(*harness.controller.platform.notifications);
    EXPECT_EQ(sink.posted(), 0);
}

TEST_F(HarnessScriptTest, TugOfWarDeploysTheTrelvoAtTheSixthTurnEveryTime)
{
    // From the first content, then once more after a reset, starting from what the first left.
    for (const QByteArray &start :
         {QByteArrayLiteral("let theme = .system\n"), QByteArrayLiteral("let theme = .dark\n")}) {
        SCOPED_TRACE(start.toStdString());
        ASSERT_EQ(readFile(project.theme), start);
        const int grantedBefore = model().engine().locksGranted();
        ASSERT_TRUE(runToEnd(Script::flipFlop(model(), project, 0), harness.clock));

        EXPECT_EQ(model().engine().locksGranted() - grantedBefore, 6); // five turns, then the refused sixth
        EXPECT_EQ(readFile(project.theme), QByteArrayLiteral("let theme = .dark\n"));
        ASSERT_TRUE(model().engine().isTripped());
        const auto verdict = model().engine().tripVerdict();
        ASSERT_TRUE(verdict.has_value());
        EXPECT_EQ(verdict->kind, LoopDetector::Verdict::Kind::tugOfWar);
        EXPECT_EQ(verdict->count, 3);
        EXPECT_EQ(verdict->agents, QStringList({DemoAgent::codex, DemoAgent::gemini}));
        EXPECT_EQ(model().engine().trippedFile(), canonical(project.theme));
        EXPECT_TRUE(model().engine().locks().isEmpty()); // the refused turn gave its lock back
        model().engine().reset();
    }
}

TEST_F(HarnessScriptTest, LockAndQueueThenReleaseAll)
{
    ASSERT_TRUE(runToEnd(Script::lockAndQueue(model(), project), harness.clock));
    const TrelvoEngine &engine = model().engine();
    const auto lock = engine.lock(canonical(project.cart));
    ASSERT_TRUE(lock.has_value());
    EXPECT_EQ(lock->agent, DemoAgent::claude);
    const QList<QueuedRequest> queue = engine.queue();
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue[0].agent, DemoAgent::qwen);
    EXPECT_EQ(queue[0].path, canonical(project.cart));
    EXPECT_EQ(model().phase(), TrelvoPhase::queuing);
    const QList<SnapshotRecord> &records = model().snapshots().records();
    ASSERT_GE(records.size(), 2);
    EXPECT_EQ(records[0].originalPath, canonical(project.theme));
    EXPECT_EQ(records[0].agent, DemoAgent::codex);
    EXPECT_EQ(records[1].originalPath, canonical(project.cart));
    EXPECT_EQ(records[1].agent, DemoAgent::claude);

    ASSERT_TRUE(runToEnd(Script::releaseAll(model(), project), harness.clock));
    EXPECT_TRUE(engine.locks().isEmpty());
    EXPECT_TRUE(engine.queue().isEmpty());
    EXPECT_EQ(model().phase(), TrelvoPhase::armed);
}

TEST_F(HarnessScriptTest, GifScriptWithNoPictureWritesNothingAndSaysZeroFrames)
{
    const QString output = harness.folder.filePath(QStringLiteral("demo.gif"));
    test::writeFile(output, "earlier");
    test::StdoutCapture out;
    const PopoverRenderer noPicture = [](AppModel &, PopoverTab, const std::optional<QString> &) {
        return std::optional<QImage>();
    };
    ASSERT_TRUE(runToEnd(gifScript(model(), project, output, noPicture), harness.clock));
    EXPECT_EQ(out.text(), QStringLiteral("wrote ") + output + QStringLiteral(" (0 frames)\n"));
    EXPECT_EQ(readFile(output), QByteArrayLiteral("earlier"));
    // The story still ran: the trelvo was deployed and then reset.
    EXPECT_FALSE(model().engine().isTripped());
    EXPECT_GE(model().engine().locksGranted(), 7);
}

TEST(HarnessOptionsTest, ItsOwnFolderArgumentsAndNoneOfTheUsersEnvironment)
{
    qputenv("TAVITRELVO_PORT", "50999");
    qputenv("TAVITRELVO_DATA_DIR", "/tmp/not-the-render");
    const LaunchOptions options = harnessOptions(QStringLiteral("/tmp/tavitrelvo-demo-1"));
    qunsetenv("TAVITRELVO_PORT");
    qunsetenv("TAVITRELVO_DATA_DIR");

    EXPECT_EQ(harnessRoot(), QStringLiteral("/tmp/tavitrelvo-demo-") + QString::number(::getpid()));
    EXPECT_EQ(options.dataDir, QStringLiteral("/tmp/tavitrelvo-demo-1/data"));
    EXPECT_FALSE(options.notificationsEnabled);
    EXPECT_FALSE(options.headless);
    const std::vector<std::uint16_t> ports = options.candidatePorts();
    ASSERT_GT(ports.size(), 1u); // two renders at once fall back to different ports
    EXPECT_EQ(ports.front(), 49260);
}

TEST(NoProcessesTest, NeverSignalsARealProcess)
{
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    const auto pid = std::int32_t(child.processId());

    const NoProcesses source(QDir::tempPath() + QStringLiteral("/no-such-proc-root"));
    for (int signo : {SIGSTOP, SIGCONT, SIGTERM, SIGKILL})
        EXPECT_FALSE(source.signalIfSame(pid, signo, std::nullopt, QString()));
    EXPECT_EQ(source.signalAttempts(), 4);
    EXPECT_EQ(child.state(), QProcess::Running);
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_TRUE(source.pids().empty());
    child.kill();
    child.waitForFinished();
}

} // namespace
} // namespace tt
