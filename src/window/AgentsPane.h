#pragma once

#include "agents/AgentProcess.h"
#include "window/Pane.h"

#include <functional>

class QMenu;
class QMessageBox;
class QStackedLayout;
class QTableView;

namespace tt {
class AppModel;
class TickTimer;
} // namespace tt

namespace tt::win {

class AgentTableModel;
class PaneEmpty;
class QueuedRefresh;

// The running agents with their project, branch, pid, uptime and state; pauses, resumes and,
// after a confirmation, kills an agent with its child processes.
class AgentsPane : public Pane
{
    Q_OBJECT
public:
    using Act = std::function<void(PanicAction, const AgentProcess &)>;

    explicit AgentsPane(AppModel &model, QWidget *parent = nullptr);

    AgentTableModel *agentsModel() const { return m_agents; }
    QTableView *table() const { return m_table; }
    bool showsPlaceholder() const;

    // Pause for a running agent, resume for a paused one.
    void togglePause(const AgentProcess &agent);
    // Opens the kill confirmation; "Kill" acts on this copy of the agent, whatever the table
    // shows by then.
    QMessageBox *confirmKill(const AgentProcess &agent);
    // The context menu of a table row; none when no agent is at that row.
    QMenu *contextMenuForRow(int row);
    // Replaces the monitor's panic action, for tests.
    void setAct(Act act) { m_act = std::move(act); }
    void refresh();
    void tick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    AppModel &m_model;
    AgentTableModel *m_agents;
    QTableView *m_table;
    PaneEmpty *m_empty;
    QStackedLayout *m_stack;
    QueuedRefresh *m_changes;
    TickTimer *m_tick;
    Act m_act;
};

} // namespace tt::win
