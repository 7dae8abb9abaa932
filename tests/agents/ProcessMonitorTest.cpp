#include "agents/ProcessMonitor.h"

#include "agents/ProcessScanner.h"
#include "common/FakeProcRoot.h"
#include "common/ManualClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <csignal>

// Designated initializers leave the defaulted Process fields out on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace tt;
using tt::test::FakeProcRoot;
using tt::test::ManualClock;

namespace {

// Runs the main thread's event loop until `done` holds; false after 10 seconds.
template <typename Done> bool spinUntil(Done done)
{
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

bool finish(const QFuture<void> &future)
{
    return spinUntil([&] { return future.isFinished(); });
}

// The real /proc, with every signal request recorded (and sent only when `send` is set).
class RecordingSource : public ProcSource
{
public:
    explicit RecordingSource(const QString &root = QStringLiteral("/proc"), bool sendSignals = true)
        : ProcSource(root), send(sendSignals)
    {
    }

    bool signalIfSame(std::int32_t pid, int signo, std::optional<qint64> startedAt,
                      const QString &executable) const override
    {
        QMutexLocker lock(&mutex);
        requests.append({pid, signo});
        return send && ProcSource::signalIfSame(pid, signo, startedAt, executable);
    }

    QList<std::pair<std::int32_t, int>> taken() const
    {
        QMutexLocker lock(&mutex);
        return std::exchange(requests, {});
    }

    bool send;
    mutable QMutex mutex;
    mutable QList<std::pair<std::int32_t, int>> requests;
};

std::optional<char> stateOf(std::int32_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return std::nullopt;
    return line.at(close + 2);
}

std::vector<std::int32_t> childrenOf(std::int32_t pid)
{
    std::vector<std::int32_t> result;
    for (const auto &entry : ProcessScanner::userProcesses()) {
        if (entry.ppid == pid)
            result.push_back(entry.pid);
    }
    return result;
}

AgentProcess recordOf(std::int32_t pid)
{
    for (const auto &entry : ProcessScanner::userProcesses()) {
        if (entry.pid == pid) {
            AgentProcess agent;
            agent.pid = pid;
            agent.executable = entry.path;
            agent.startedAt = entry.startedAt;
            return agent;
        }
    }
    ADD_FAILURE() << "no process " << pid;
    return {};
}

class ProcessTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A copy of the shell named like an agent, with two children.
        agentPath = dir.path() + QStringLiteral("/claude");
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), agentPath));
        QFile::setPermissions(agentPath, QFile::permissions(agentPath) | QFile::ExeOwner);
        shell.start(agentPath, {QStringLiteral("-c"), QStringLiteral("sleep 100 & sleep 100 & wait")});
        ASSERT_TRUE(shell.waitForStarted(5000));
        pid = std::int32_t(shell.processId());
        ASSERT_TRUE(spinUntil([&] { return childrenOf(pid).size() == 2; }));
        children = childrenOf(pid);
        monitor = std::make_unique<ProcessMonitor>(source, clock);
    }

    void TearDown() override
    {
        for (const std::int32_t child : children)
            ::kill(child, SIGKILL);
        ::kill(pid, SIGCONT);
        shell.kill();
        shell.waitForFinished(5000);
    }

    std::optional<AgentProcess> listed() const
    {
        for (const AgentProcess &agent : monitor->agents()) {
            if (agent.pid == pid)
                return agent;
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
    QString agentPath;
    QProcess shell;
    std::int32_t pid = 0;
    std::vector<std::int32_t> children;
    std::shared_ptr<RecordingSource> source = std::make_shared<RecordingSource>();
    ManualClock clock;
    std::unique_ptr<ProcessMonitor> monitor;
};

TEST_F(ProcessTreeTest, pauseResumeKillWalkTheTreeInOrder)
{
    ASSERT_TRUE(finish(monitor->refresh()));
    ASSERT_TRUE(listed());
    const AgentProcess agent = *listed();
    EXPECT_EQ(agent.kind, AgentKind::claudeCode);
    EXPECT_FALSE(agent.isStopped);

    const QList<std::pair<std::int32_t, int>> forward = {{pid, 0}, {children[0], 0}, {children[1], 0}};
    const auto withSignal = [](QList<std::pair<std::int32_t, int>> order, int signo) {
        for (auto &step : order)
            step.second = signo;
        return order;
    };

    testing::internal::CaptureStderr();
    ASSERT_TRUE(finish(monitor->perform(PanicAction::pause, agent)));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("PANIC pause pid " + std::to_string(pid) + " (+2 descendants)"), std::string::npos) << log;
    EXPECT_EQ(source->taken(), withSignal(forward, SIGSTOP));
    for (const std::int32_t p : {pid, children[0], children[1]})
        EXPECT_EQ(stateOf(p), 'T') << p;
    ASSERT_TRUE(listed());
    EXPECT_TRUE(listed()->isStopped);

    ASSERT_TRUE(finish(monitor->perform(PanicAction::resume, *listed())));
    auto backward = withSignal(forward, SIGCONT);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(source->taken(), backward);
    for (const std::int32_t p : {pid, children[0], children[1]})
        EXPECT_NE(stateOf(p), 'T') << p;
    ASSERT_TRUE(listed());
    EXPECT_FALSE(listed()->isStopped);

    ASSERT_TRUE(finish(monitor->perform(PanicAction::kill, *listed())));
    EXPECT_EQ(source->taken(), withSignal(forward, SIGKILL));
    ASSERT_TRUE(spinUntil([&] { return shell.state() == QProcess::NotRunning; }));
    for (const std::int32_t child : children) {
        EXPECT_TRUE(spinUntil([&] {
            const auto state = stateOf(child);
            return !state || *state == 'Z';
        })) << child;
    }
    EXPECT_FALSE(listed());
}

TEST_F(ProcessTreeTest, sendsNothingToAProcessThatIsNoLongerTheAgent)
{
    const AgentProcess real = recordOf(pid);
    AgentProcess otherStart = real;
    otherStart.startedAt = real.startedAt->addSecs(-60);
    AgentProcess otherProgram = real;
    otherProgram.executable = QStringLiteral("/usr/bin/other");
    AgentProcess gone = real;
    gone.pid = 0x7ffffff0;

    for (const AgentProcess &stale : {otherStart, otherProgram, gone}) {
        ASSERT_TRUE(finish(monitor->perform(PanicAction::kill, stale)));
        EXPECT_TRUE(source->taken().isEmpty());
    }
    EXPECT_EQ(stateOf(pid), 'S');
}

TEST_F(ProcessTreeTest, frozenMonitorKeepsItsListAndSendsNothing)
{
    QList<AgentProcess> demo{recordOf(pid)};
    demo[0].pid = pid; // the demo's made-up agents can name real pids
    monitor->frozen = true;
    monitor->setAgents(demo);
    int changes = 0;
    monitor->onChange = [&](const QList<AgentProcess> &) { ++changes; };

    ASSERT_TRUE(finish(monitor->refresh()));
    ASSERT_TRUE(finish(monitor->perform(PanicAction::kill, demo[0])));
    monitor->start();
    clock.advance(10);
    QCoreApplication::processEvents();

    EXPECT_TRUE(source->taken().isEmpty());
    EXPECT_EQ(stateOf(pid), 'S');
    EXPECT_EQ(monitor->agents(), demo);
    EXPECT_EQ(monitor->lastScan(), std::nullopt);
    EXPECT_EQ(changes, 0);
}

TEST(ProcessMonitorTest, frozenWhileAScanRunsDiscardsItsResult)
{
    FakeProcRoot proc;
    proc.add({.pid = 10, .exe = QStringLiteral("/usr/bin/claude"), .args = {"claude"}});
    ManualClock clock;
    ProcessMonitor monitor(std::make_shared<RecordingSource>(proc.root(), false), clock);
    const QFuture<void> scan = monitor.refresh();
    monitor.frozen = true;
    ASSERT_TRUE(finish(scan));
    EXPECT_TRUE(monitor.agents().isEmpty());
    EXPECT_EQ(monitor.lastScan(), std::nullopt);
}

TEST(ProcessMonitorTest, publishesOnlyChangedListsAndPollsOnce)
{
    FakeProcRoot proc;
    proc.add({.pid = 10, .exe = QStringLiteral("/usr/bin/claude"), .args = {"claude"}});
    ManualClock clock;
    ProcessMonitor monitor(std::make_shared<RecordingSource>(proc.root(), false), clock);
    int agentsChanged = 0;
    int lastScanChanged = 0;
    QObject::connect(&monitor, &ProcessMonitor::agentsChanged, [&] { ++agentsChanged; });
    QObject::connect(&monitor, &ProcessMonitor::lastScanChanged, [&] { ++lastScanChanged; });
    QList<QList<AgentProcess>> calls;
    monitor.onChange = [&](const QList<AgentProcess> &agents) { calls.append(agents); };

    monitor.start();
    monitor.start();
    ASSERT_TRUE(spinUntil([&] { return clock.pendingTimers() == 1; }));
    EXPECT_EQ(lastScanChanged, 1);
    EXPECT_EQ(agentsChanged, 1);
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].size(), 1);
    EXPECT_EQ(calls[0][0].pid, 10);
    EXPECT_EQ(monitor.agents(), calls[0]);
    EXPECT_EQ(monitor.lastScan(), clock.now());

    // Next cycle, same processes: only the scan time moves.
    clock.advance(ProcessMonitor::pollInterval);
    ASSERT_TRUE(spinUntil([&] { return lastScanChanged == 2; }));
    ASSERT_TRUE(spinUntil([&] { return clock.pendingTimers() == 1; }));
    EXPECT_EQ(agentsChanged, 1);
    EXPECT_EQ(calls.size(), 1);

    // A paused agent is a changed list.
    proc.add({.pid = 10, .state = 'T', .exe = QStringLiteral("/usr/bin/claude"), .args = {"claude"}});
    clock.advance(ProcessMonitor::pollInterval);
    ASSERT_TRUE(spinUntil([&] { return lastScanChanged == 3; }));
    EXPECT_EQ(agentsChanged, 2);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[1][0].isStopped);

    // Cancelled for good: a later start polls no more.
    monitor.cancelLoop();
    monitor.start();
    EXPECT_FALSE(monitor.isPolling());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(lastScanChanged, 3);
}

TEST(ProcessMonitorTest, monitorMayGoWhileAScanOrPanicIsInFlight)
{
    FakeProcRoot proc;
    proc.add({.pid = 10, .exe = QStringLiteral("/usr/bin/claude"), .args = {"claude"}});
    ManualClock clock;
    auto monitor = std::make_unique<ProcessMonitor>(std::make_shared<RecordingSource>(proc.root(), false), clock);
    monitor->start();
    const QFuture<void> scan = monitor->refresh();
    AgentProcess agent;
    agent.pid = 10;
    const QFuture<void> panic = monitor->perform(PanicAction::pause, agent);
    monitor.reset();
    EXPECT_TRUE(finish(scan));
    EXPECT_TRUE(finish(panic));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Run only by the test below, in a process of its own: the test ends, and with it the process,
// while the monitor's first scan still waits for a thread behind busy ones.
TEST(ProcessMonitorTest, DISABLED_exitWhileAScanWaitsForAThread)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([] { QThread::msleep(300); });
    FakeProcRoot proc;
    proc.add({.pid = 10, .exe = QStringLiteral("/usr/bin/claude"), .args = {"claude"}});
    ManualClock clock;
    ProcessMonitor monitor(std::make_shared<RecordingSource>(proc.root(), false), clock);
    monitor.start();
    monitor.perform(PanicAction::pause, AgentProcess{});
}

TEST(ProcessMonitorTest, aScanFinishingAfterTheApplicationEndsQuietly)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=ProcessMonitorTest.DISABLED_exitWhileAScanWaitsForAThread")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(ProcessMonitorTest, treeWalkEndsOnACycleInATornTable)
{
    // Read while processes came and went, a table can show two processes as each other's parent.
    FakeProcRoot proc(1700000000);
    proc.add({.pid = 10, .ppid = 13, .exe = QStringLiteral("/usr/bin/claude"), .args = {"claude"}});
    proc.add({.pid = 11, .ppid = 10, .exe = QStringLiteral("/usr/bin/sh")});
    proc.add({.pid = 12, .ppid = 11, .exe = QStringLiteral("/usr/bin/cc")});
    proc.add({.pid = 13, .ppid = 12, .exe = QStringLiteral("/usr/bin/ld")});
    auto source = std::make_shared<RecordingSource>(proc.root(), false);
    ManualClock clock;
    ProcessMonitor monitor(source, clock);
    AgentProcess agent;
    agent.pid = 10;
    agent.executable = QStringLiteral("/usr/bin/claude");
    agent.startedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(finish(monitor.perform(PanicAction::resume, agent)));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("PANIC resume pid 10 (+3 descendants)"), std::string::npos) << log;
    const QList<std::pair<std::int32_t, int>> expected = {{13, SIGCONT}, {12, SIGCONT}, {11, SIGCONT}, {10, SIGCONT}};
    EXPECT_EQ(source->taken(), expected);
}

} // namespace
