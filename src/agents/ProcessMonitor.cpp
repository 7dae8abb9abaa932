#include "agents/ProcessMonitor.h"

#include "agents/ProcessScanner.h"
#include "core/Log.h"
#include "core/WhenFinished.h"

#include <QPointer>
#include <QPromise>

#include <csignal>
#include <unordered_map>
#include <unordered_set>

namespace tt {

namespace {

int signalFor(PanicAction action)
{
    switch (action) {
    case PanicAction::pause: return SIGSTOP;
    case PanicAction::resume: return SIGCONT;
    case PanicAction::kill: return SIGKILL;
    }
    return 0;
}

std::optional<qint64> seconds(const std::optional<QDateTime> &time)
{
    return time ? std::optional<qint64>(time->toSecsSinceEpoch()) : std::nullopt;
}

// Signals the agent and every process it started, walking a fresh process table. Runs on the
// thread pool and touches no monitor state.
void signalTree(const ProcSource &source, PanicAction action, const AgentProcess &agent)
{
    const std::vector<ProcessScanner::Entry> table = ProcessScanner::userProcesses(source);
    const ProcessScanner::Entry *root = nullptr;
    std::unordered_map<std::int32_t, std::vector<const ProcessScanner::Entry *>> children;
    for (const auto &entry : table) {
        if (entry.pid == agent.pid)
            root = &entry;
        children[entry.ppid].push_back(&entry);
    }
    // The pid may have been recycled since the scan that listed the agent: then it is
    // somebody else's process and nothing is sent.
    if (!root || root->startedAt != agent.startedAt || root->path != agent.executable) {
        Log::info(QStringLiteral("PANIC %1 pid %2 skipped: no longer the listed process")
                      .arg(caseName(action))
                      .arg(agent.pid));
        return;
    }

    // Breadth first; the visited set guards against a cycle in a table read while it changed.
    std::vector<const ProcessScanner::Entry *> order{root};
    std::unordered_set<std::int32_t> visited{root->pid};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto found = children.find(order[i]->pid);
        if (found == children.end())
            continue;
        for (const ProcessScanner::Entry *child : found->second) {
            if (visited.insert(child->pid).second)
                order.push_back(child);
        }
    }
    // Resume wakes the deepest processes first so no parent runs on with stopped children.
    if (action == PanicAction::resume)
        std::reverse(order.begin(), order.end());

    const int signo = signalFor(action);
    for (const ProcessScanner::Entry *entry : order) {
        // A process that has gone meanwhile is skipped silently.
        source.signalIfSame(entry->pid, signo, seconds(entry->startedAt), entry->path);
    }
    Log::info(
        QStringLiteral("PANIC %1 pid %2 (+%3 descendants)").arg(caseName(action)).arg(agent.pid).arg(order.size() - 1));
}

} // namespace

ProcessMonitor::ProcessMonitor(QObject *parent)
    : ProcessMonitor(std::shared_ptr<const ProcSource>(std::shared_ptr<const ProcSource>(), &ProcSource::system()),
                     Clock::system(), parent)
{
}

ProcessMonitor::ProcessMonitor(std::shared_ptr<const ProcSource> source, Clock &clock, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_clock(clock)
{
}

ProcessMonitor::~ProcessMonitor()
{
    cancelLoop();
}

void ProcessMonitor::setAgents(const QList<AgentProcess> &agents)
{
    if (agents == m_agents)
        return;
    m_agents = agents;
    emit agentsChanged();
}

void ProcessMonitor::start()
{
    // A restart after a cancel could run beside the old loop's scan still in flight.
    if (m_started)
        return;
    m_started = true;
    m_polling = true;
    pollOnce();
}

void ProcessMonitor::cancelLoop()
{
    m_polling = false;
    if (m_timer) {
        m_clock.cancel(*m_timer);
        m_timer.reset();
    }
}

void ProcessMonitor::pollOnce()
{
    m_timer.reset();
    whenFinished(this, refresh(), [this](const QFuture<void> &) {
        if (!m_polling)
            return;
        m_timer = m_clock.schedule(pollInterval, [self = QPointer(this)] {
            if (self && self->m_polling)
                self->pollOnce();
        });
    });
}

QFuture<void> ProcessMonitor::refresh()
{
    if (frozen)
        return QtFuture::makeReadyFuture();
    // Shared with the watcher's slot only: if this monitor goes first, the promise goes with the
    // watcher and its future finishes cancelled, so nobody waits forever.
    auto published = std::make_shared<QPromise<void>>();
    published->start();
    runThen(
        this, QThreadPool::globalInstance(), [source = m_source] { return ProcessScanner::scanAgents(*source).agents; },
        [this, published](const QList<AgentProcess> &agents) {
            // Frozen meanwhile: the demo's list stays.
            if (!frozen)
                publish(agents);
            published->finish();
        });
    return published->future();
}

QFuture<void> ProcessMonitor::perform(PanicAction action, const AgentProcess &agent)
{
    // The demo's agents are made-up pids that belong to real processes.
    if (frozen)
        return QtFuture::makeReadyFuture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    runThen(
        this, QThreadPool::globalInstance(), [source = m_source, action, agent] { signalTree(*source, action, agent); },
        [this, done] { whenFinished(this, refresh(), [done](const QFuture<void> &) { done->finish(); }); });
    return done->future();
}

void ProcessMonitor::publish(const QList<AgentProcess> &agents)
{
    m_lastScan = m_clock.now();
    if (agents != m_agents) {
        m_agents = agents;
        emit agentsChanged();
        if (onChange)
            onChange(m_agents);
    }
    emit lastScanChanged();
}

} // namespace tt
