#pragma once

#include "agents/AgentProcess.h"
#include "agents/ProcSource.h"
#include "core/Clock.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tt {

// Keeps the list of running agents current (a scan every 2 seconds) and carries out the panic
// actions on an agent's process tree. Lives on the main thread; scans and signals run on the
// thread pool and their results come back to the main thread.
class ProcessMonitor : public QObject
{
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const QList<AgentProcess> &)>;

    // Seconds between the end of one scan and the start of the next.
    static constexpr double pollInterval = 2.0;

    explicit ProcessMonitor(QObject *parent = nullptr);
    ProcessMonitor(std::shared_ptr<const ProcSource> source, Clock &clock, QObject *parent = nullptr);
    ~ProcessMonitor() override;

    // Current agents, sorted as the scanner returns them.
    const QList<AgentProcess> &agents() const { return m_agents; }
    // Replaces the list directly (the demo's fixed agents); emits agentsChanged when it differs.
    // onChange is left to the caller.
    void setAgents(const QList<AgentProcess> &agents);
    // End of the last completed scan.
    std::optional<QDateTime> lastScan() const { return m_lastScan; }

    // When true, scans are skipped and their results discarded, and panic actions send nothing.
    bool frozen = false;
    // Called on the main thread after a scan changed `agents`.
    ChangeCallback onChange;

    // Starts polling: a scan at once, then one 2 seconds after each scan ends. Later calls do
    // nothing, also once the loop has been cancelled.
    void start();
    bool isPolling() const { return m_polling; }
    // Stops polling for good (the demo freezes the display).
    void cancelLoop();

    // One scan, published on the main thread; the future finishes after publishing.
    QFuture<void> refresh();
    // Signals the agent's process tree, then refreshes.
    QFuture<void> perform(PanicAction action, const AgentProcess &agent);

signals:
    void agentsChanged();
    void lastScanChanged();

private:
    void publish(const QList<AgentProcess> &agents);
    void pollOnce();

    std::shared_ptr<const ProcSource> m_source;
    Clock &m_clock;
    QList<AgentProcess> m_agents;
    std::optional<QDateTime> m_lastScan;
    bool m_started = false;
    bool m_polling = false;
    std::optional<Clock::TimerId> m_timer;
};

} // namespace tt
