#pragma once

#include "core/FileLock.h"
#include "core/QueuedRequest.h"
#include "popover/KeyedRows.h"

#include <QUuid>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tt {

class ActivityFeed;
class AgentRow;
class AppModel;
class EmptyRow;
class LockRow;
class Pill;
class QueueRow;
class SectionHeader;
class StatTile;
class Switch;
class TickTimer;
class TrelvoActions;
class TrelvoBanner;
class ViewRefresh;

// The popover's first tab: the trelvo banner, three counters, keep-awake, the running agents,
// held locks and waiting requests, and the live activity feed. Rows are kept by identity (agent
// pid, lock path, request id). The lock rows advance every second and the agent rows every 30
// seconds, and only while the tab is visible; model changes reach a hidden tab when it is shown.
class MonitorTab : public QWidget
{
    Q_OBJECT
public:
    MonitorTab(AppModel &model, TrelvoActions &actions, int activityLimit, QWidget *parent = nullptr);
    ~MonitorTab() override;

    TrelvoBanner *banner() const { return m_banner; }
    StatTile *conflictsTile() const { return m_conflicts; }
    StatTile *locksTile() const { return m_locksHeld; }
    StatTile *snapshotsTile() const { return m_snapshotCount; }
    Pill *keepAwakePill() const { return m_keepAwake; }
    Switch *autoKeepAwakeSwitch() const { return m_autoKeepAwake; }
    SectionHeader *agentsHeader() const { return m_agentsHeader; }
    SectionHeader *locksHeader() const { return m_locksHeader; }
    EmptyRow *noAgentsRow() const { return m_noAgents; }
    EmptyRow *noLocksRow() const { return m_noLocks; }
    QList<AgentRow *> agentRows() const { return m_agents.rows(); }
    QList<LockRow *> lockRows() const { return m_locks.rows(); }
    QList<QueueRow *> queueRows() const { return m_queue.rows(); }
    ActivityFeed *feed() const { return m_feed; }
    bool isAgentTimerRunning() const;
    bool isLockTimerRunning() const;

signals:
    // Rows came or went, or a text changed its height.
    void contentChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The parts of the tab a model change touches.
    enum Part : unsigned { bannerPart = 1, statsPart = 2, agentsPart = 4, locksPart = 8, heightPart = 16 };
    void noteChange(unsigned parts);
    void refreshChanged();
    void refreshStats();
    void refreshKeepAwake();
    void refreshAgents();
    void refreshLocks();
    void advanceAgents();
    void advanceLocks();
    void updateTimers();

    AppModel &m_model;
    TrelvoBanner *m_banner;
    StatTile *m_conflicts;
    StatTile *m_locksHeld;
    StatTile *m_snapshotCount;
    Pill *m_keepAwake;
    Switch *m_autoKeepAwake;
    SectionHeader *m_agentsHeader;
    EmptyRow *m_noAgents;
    RowColumn *m_agentBox;
    SectionHeader *m_locksHeader;
    EmptyRow *m_noLocks;
    QWidget *m_lockBox; // the two lists below, one after the other
    RowColumn *m_heldBox;
    RowColumn *m_waitingBox;
    ActivityFeed *m_feed;
    KeyedRows<std::int32_t, AgentRow> m_agents;
    KeyedRows<QString, LockRow> m_locks;
    KeyedRows<QUuid, QueueRow> m_queue;
    TickTimer *m_agentTick;
    TickTimer *m_lockTick;
    ViewRefresh *m_changes = nullptr;
    unsigned m_changed = 0;
    bool m_visible = false;
};

} // namespace tt
