#include "window/AgentsPane.h"

#include "core/Localization.h"
#include "core/WhenFinished.h"
#include "core/WorkPools.h"
#include "server/AppModel.h"
#include "widgets/FileManager.h"
#include "widgets/TickTimer.h"
#include "window/AgentTableModel.h"
#include "window/CellDelegates.h"
#include "window/ConfirmDialog.h"
#include "window/PaneEmpty.h"
#include "window/QueuedRefresh.h"
#include "window/TableStyle.h"

#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStackedLayout>
#include <QTableView>

namespace tt::win {

AgentsPane::AgentsPane(AppModel &model, QWidget *parent) : Pane(parent), m_model(model)
{
    m_act = [this](PanicAction action, const AgentProcess &agent) { m_model.monitor().perform(action, agent); };
    m_agents = new AgentTableModel(this);
    m_table = new QTableView(this);
    m_table->setModel(m_agents);
    applyQuietTable(m_table, true);
    // The PID column fits seven digits: Linux pids reach 4194304.
    applyColumnWidths(m_table, {ColumnWidth::range(140, 170), ColumnWidth::range(140, 240), ColumnWidth::range(80, 130),
                                ColumnWidth::fixedAt(72), ColumnWidth::fixedAt(70), ColumnWidth::fixedAt(70),
                                ColumnWidth::fixedAt(56)});
    m_table->setIconSize(QSize(18, 18));
    m_table->setItemDelegateForColumn(AgentTableModel::ProjectColumn, new ElideDelegate(Qt::ElideLeft, m_table));
    m_table->setItemDelegateForColumn(AgentTableModel::BranchColumn, new ElideDelegate(Qt::ElideRight, m_table));
    m_table->setItemDelegateForColumn(
        AgentTableModel::ActionsColumn,
        new RowButtonsDelegate(
            [this](int row) {
                const AgentProcess &agent = m_agents->rowAt(row);
                RowButtonsDelegate::Button pause;
                pause.symbol = agent.isStopped ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
                pause.toolTip = agent.isStopped ? L("Resume (SIGCONT)") : L("Pause with all child processes (SIGSTOP)");
                RowButtonsDelegate::Button kill;
                kill.symbol = QStringLiteral("xmark.octagon.fill");
                kill.symbolColor = ColorRole::red;
                kill.toolTip = L("Kill with all child processes (SIGKILL)");
                return QList<RowButtonsDelegate::Button>{pause, kill};
            },
            [this](int row, int button) {
                const AgentProcess agent = m_agents->rowAt(row);
                if (button == 0)
                    togglePause(agent);
                else
                    confirmKill(agent);
            },
            m_table));
    showRowContextMenus(m_table, [this](int row) { return contextMenuForRow(row); });

    m_empty = new PaneEmpty(QStringLiteral("cpu"),
                            L("No AI agents running. Start Claude Code, Qwen Code, Codex, Gemini CLI…"), this);
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_table);
    m_stack->addWidget(m_empty);

    m_changes = new QueuedRefresh([this] { refresh(); }, this);
    connect(&m_model.monitor(), &ProcessMonitor::agentsChanged, m_changes, &QueuedRefresh::request);
    // The uptime column moves on every 30 seconds while the pane is shown.
    m_tick = new TickTimer(m_model.clock(), 30.0, this);
    connect(m_tick, &TickTimer::ticked, this, &AgentsPane::tick);
    m_agents->setNow(m_model.clock().now());
    refresh();
}

bool AgentsPane::showsPlaceholder() const
{
    return m_stack->currentWidget() == m_empty;
}

void AgentsPane::refresh()
{
    m_agents->setAgents(m_model.monitor().agents());
    m_stack->setCurrentWidget(m_agents->rowCount() == 0 ? static_cast<QWidget *>(m_empty) : m_table);
}

void AgentsPane::tick()
{
    m_agents->setNow(m_model.clock().now());
}

void AgentsPane::togglePause(const AgentProcess &agent)
{
    m_act(agent.isStopped ? PanicAction::resume : PanicAction::pause, agent);
}

QMessageBox *AgentsPane::confirmKill(const AgentProcess &agent)
{
    return openConfirmation(this, L("Kill %@?", displayName(agent.kind)),
                            L("PID %@ and all its child processes get SIGKILL. Unsaved work in that session is lost.",
                              QString::number(agent.pid)),
                            L("Kill"), [this, agent] { m_act(PanicAction::kill, agent); });
}

QMenu *AgentsPane::contextMenuForRow(int row)
{
    if (row < 0 || row >= m_agents->rowCount())
        return nullptr;
    const AgentProcess agent = m_agents->rowAt(row);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(agent.isStopped ? L("Resume") : L("Pause"), this, [this, agent] { togglePause(agent); });
    if (agent.cwd) {
        const QString folder = *agent.cwd;
        QAction *show = menu->addAction(L("Show Project in file manager"), this,
                                        [folder] { FileManager::current().openFolder(folder); });
        // A project folder that has gone since the scan has nothing to show. It is looked at off
        // the main thread: a hung network mount must not freeze the window and the lock server.
        show->setEnabled(false);
        runThen(
            menu, &WorkPools::folderChecks(), [folder] { return QFileInfo(folder).isDir(); },
            [show](bool isFolder) { show->setEnabled(isFolder); });
    }
    menu->addSeparator();
    menu->addAction(L("Kill…"), this, [this, agent] { confirmKill(agent); });
    return menu;
}

void AgentsPane::showEvent(QShowEvent *event)
{
    Pane::showEvent(event);
    m_tick->start();
    tick();
}

void AgentsPane::hideEvent(QHideEvent *event)
{
    Pane::hideEvent(event);
    m_tick->stop();
}

} // namespace tt::win
