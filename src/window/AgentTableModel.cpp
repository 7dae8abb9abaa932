#include "window/AgentTableModel.h"

#include "agents/AgentLogo.h"
#include "core/Localization.h"
#include "core/Paths.h"
#include "widgets/Theme.h"
#include "widgets/Uptime.h"
#include "window/CellText.h"
#include "window/PaneIcons.h"

namespace tt::win {

void AgentTableModel::setNow(const QDateTime &now)
{
    m_now = now;
    columnChanged(UptimeColumn);
}

QVariant AgentTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AgentProcess &a = m_rows[index.row()];
    const Theme &theme = Theme::current();
    switch (index.column()) {
    case AgentColumn:
        if (role == Qt::DisplayRole)
            return displayName(a.kind);
        if (role == Qt::DecorationRole)
            return QIcon(logoPixmap(logoKey(a.kind), symbol(a.kind), 18));
        break;
    case ProjectColumn:
        if (role == Qt::DisplayRole)
            return a.cwd ? oneLine(displayPath(*a.cwd)) : QStringLiteral("—");
        if (role == Qt::ToolTipRole)
            return a.cwd ? fullTextToolTip(*a.cwd) : QString();
        break;
    case BranchColumn:
        if (role == Qt::DisplayRole)
            return a.gitBranch ? oneLine(*a.gitBranch) : QStringLiteral("—");
        if (role == Qt::ToolTipRole)
            return a.gitBranch ? fullTextToolTip(*a.gitBranch) : QString();
        if (role == Qt::FontRole)
            return theme.font(TextStyle::body, FontDesign::monospaced);
        break;
    case PidColumn:
        if (role == Qt::DisplayRole)
            return QString::number(a.pid);
        if (role == Qt::FontRole)
            return theme.font(TextStyle::body, FontDesign::monospaced);
        if (role == Qt::ForegroundRole)
            return theme.color(ColorRole::secondaryLabel);
        break;
    case UptimeColumn:
        if (role == Qt::DisplayRole)
            return a.startedAt ? uptime(*a.startedAt, m_now) : QStringLiteral("—");
        if (role == Qt::ForegroundRole)
            return theme.color(ColorRole::secondaryLabel);
        break;
    case StateColumn:
        if (role == Qt::DisplayRole)
            return a.isStopped ? L("Paused") : L("Running");
        if (role == Qt::ForegroundRole)
            return theme.color(a.isStopped ? ColorRole::orange : ColorRole::green);
        break;
    default: break;
    }
    return {};
}

QVariant AgentTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case AgentColumn: return L("Agent");
    case ProjectColumn: return L("Project");
    case BranchColumn: return L("Branch");
    case PidColumn: return L("PID");
    case UptimeColumn: return L("Uptime");
    case StateColumn: return L("State");
    default: return QString();
    }
}

} // namespace tt::win
