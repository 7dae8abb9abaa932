#include "window/SnapshotTableModel.h"

#include "core/Localization.h"
#include "core/Paths.h"
#include "widgets/PathText.h"
#include "widgets/RelativeDate.h"
#include "widgets/Theme.h"
#include "window/CellText.h"
#include "window/PaneIcons.h"

namespace tt::win {

void SnapshotTableModel::setNow(const QDateTime &now)
{
    m_now = now;
    columnChanged(TakenColumn);
}

void SnapshotTableModel::setRestored(const std::optional<QUuid> &id)
{
    if (id == m_restored)
        return;
    m_restored = id;
    columnChanged(ButtonColumn);
}

QVariant SnapshotTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SnapshotRecord &record = m_rows[index.row()];
    const Theme &theme = Theme::current();
    switch (index.column()) {
    case FileColumn:
        if (role == Qt::DisplayRole)
            return oneLine(lastPathComponent(record.originalPath));
        if (role == Qt::DecorationRole)
            return symbolIcon(record.isClone ? QStringLiteral("square.on.square.dashed") : QStringLiteral("doc.on.doc"),
                              ColorRole::secondaryLabel, 14);
        if (role == Qt::ToolTipRole)
            return fullTextToolTip(record.originalPath);
        break;
    case FolderColumn:
        if (role == Qt::DisplayRole)
            return oneLine(displayPath(parentPath(record.originalPath)));
        if (role == Qt::ToolTipRole)
            return fullTextToolTip(displayPath(parentPath(record.originalPath)));
        if (role == Qt::ForegroundRole)
            return theme.color(ColorRole::secondaryLabel);
        break;
    case AgentColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return oneLine(record.agent);
        break;
    case TakenColumn:
        if (role == Qt::DisplayRole)
            return relativeDateText(record.date, m_now.isValid() ? m_now : record.date);
        if (role == Qt::ForegroundRole)
            return theme.color(ColorRole::secondaryLabel);
        break;
    case ButtonColumn:
        if (role == Qt::DisplayRole)
            return m_restored == record.id ? L("Restored") : L("Rewind");
        break;
    default: break;
    }
    return {};
}

QVariant SnapshotTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FileColumn: return L("File");
    case FolderColumn: return L("Folder");
    case AgentColumn: return L("Before edit by");
    case TakenColumn: return L("Taken");
    default: return QString();
    }
}

} // namespace tt::win
