#pragma once

#include "agents/AgentProcess.h"
#include "window/KeyedRowsModel.h"

#include <QDateTime>

namespace tt::win {

// The running agents in the monitor's order, by process id.
class AgentTableModel : public KeyedRowsModel<AgentProcess, std::int32_t>
{
public:
    enum Column {
        AgentColumn,
        ProjectColumn,
        BranchColumn,
        PidColumn,
        UptimeColumn,
        StateColumn,
        ActionsColumn,
        columnCount_
    };
    using KeyedRowsModel::KeyedRowsModel;

    void setAgents(const QList<AgentProcess> &agents) { setRows(agents); }
    void setNow(const QDateTime &now);

    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columnCount_; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    std::int32_t keyOf(const AgentProcess &agent) const override { return agent.pid; }

private:
    QDateTime m_now;
};

} // namespace tt::win
