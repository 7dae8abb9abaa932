#include "window/LocksTableModels.h"

#include "core/Localization.h"
#include "core/Paths.h"
#include "widgets/PathText.h"
#include "widgets/Theme.h"
#include "window/CellText.h"
#include "window/PaneIcons.h"

#include <cmath>

namespace tt::win {

void HeldLocksModel::setNow(const QDateTime &now)
{
    m_now = now;
    columnChanged(AutoReleaseColumn);
}

qint64 HeldLocksModel::secondsLeft(const FileLock &lock, const QDateTime &now)
{
    const qint64 ms = now.msecsTo(lock.expiresAt);
    if (ms <= 0)
        return 0;
    return (ms + 999) / 1000;
}

QVariant HeldLocksModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FileLock &lock = m_rows[index.row()];
    const Theme &theme = Theme::current();
    switch (index.column()) {
    case FileColumn:
        if (role == Qt::DisplayRole)
            return oneLine(lastPathComponent(lock.path));
        if (role == Qt::DecorationRole)
            return symbolIcon(QStringLiteral("lock.fill"), ColorRole::secondaryLabel, 14);
        if (role == Qt::ToolTipRole)
            return fullTextToolTip(lock.path);
        break;
    case FolderColumn:
        if (role == Qt::DisplayRole)
            return oneLine(displayPath(parentPath(lock.path)));
        if (role == Qt::ToolTipRole)
            return fullTextToolTip(displayPath(parentPath(lock.path)));
        if (role == Qt::ForegroundRole)
            return theme.color(ColorRole::secondaryLabel);
        break;
    case HeldByColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return oneLine(lock.agent);
        break;
    case AutoReleaseColumn:
        if (role == Qt::DisplayRole)
            return L("%lld s", qlonglong(secondsLeft(lock, m_now)));
        if (role == Qt::ForegroundRole)
            return theme.color(ColorRole::secondaryLabel);
        break;
    default: break;
    }
    return {};
}

QVariant HeldLocksModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FileColumn: return L("File");
    case FolderColumn: return L("Folder");
    case HeldByColumn: return L("Held by");
    case AutoReleaseColumn: return L("Auto-release");
    default: return {};
    }
}

void WaitingRequestsModel::setRequests(const QList<QueuedRequest> &requests, const QHash<QString, QString> &holders)
{
    const bool holdersChanged = holders != m_holders;
    m_holders = holders;
    setRows(requests);
    if (holdersChanged)
        columnChanged(HolderColumn);
}

void WaitingRequestsModel::setNow(const QDateTime &now)
{
    m_now = now;
    columnChanged(WaitedColumn);
}

qint64 WaitingRequestsModel::secondsWaited(const QueuedRequest &request, const QDateTime &now)
{
    return std::max<qint64>(0, request.since.msecsTo(now) / 1000);
}

QVariant WaitingRequestsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QueuedRequest &request = m_rows[index.row()];
    const Theme &theme = Theme::current();
    switch (index.column()) {
    case AgentColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return oneLine(request.agent);
        break;
    case WaitingForColumn:
        if (role == Qt::DisplayRole)
            return oneLine(lastPathComponent(request.path));
        if (role == Qt::ToolTipRole)
            return fullTextToolTip(request.path);
        break;
    case HolderColumn:
        if (role == Qt::DisplayRole) {
            const auto it = m_holders.constFind(request.path);
            return it == m_holders.constEnd() ? QStringLiteral("—") : oneLine(*it);
        }
        if (role == Qt::ForegroundRole)
            return theme.color(ColorRole::secondaryLabel);
        break;
    case WaitedColumn:
        if (role == Qt::DisplayRole)
            return L("%lld s", qlonglong(secondsWaited(request, m_now)));
        if (role == Qt::ForegroundRole)
            return theme.color(ColorRole::orange);
        break;
    default: break;
    }
    return {};
}

QVariant WaitingRequestsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case AgentColumn: return L("Agent");
    case WaitingForColumn: return L("Waiting for");
    case HolderColumn: return L("Holder");
    case WaitedColumn: return L("Waited");
    default: return {};
    }
}

} // namespace tt::win
