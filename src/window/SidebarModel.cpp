#include "window/SidebarModel.h"

#include "core/Localization.h"
#include "server/AppModel.h"
#include "window/QueuedRefresh.h"

namespace tt::win {

namespace {
constexpr int kSectionRow = 5;
}

SidebarModel::SidebarModel(AppModel &model, QObject *parent) : QAbstractListModel(parent), m_model(model)
{
    for (SidebarItem item : allSidebarItems())
        m_badges << badgeFor(m_model, item);
    m_changes = new QueuedRefresh([this] { refresh(); }, this);
    connect(&m_model.engine(), &TrelvoEngine::locksChanged, m_changes, &QueuedRefresh::request);
    connect(&m_model.engine(), &TrelvoEngine::queueChanged, m_changes, &QueuedRefresh::request);
    connect(&m_model.monitor(), &ProcessMonitor::agentsChanged, m_changes, &QueuedRefresh::request);
    connect(&m_model.snapshots(), &SnapshotStore::recordsChanged, m_changes, &QueuedRefresh::request);
}

int SidebarModel::badgeFor(const AppModel &model, SidebarItem item)
{
    switch (item) {
    case SidebarItem::agents: return int(model.monitor().agents().size());
    case SidebarItem::locks: {
        const TrelvoEngine &engine = model.engine();
        return int(engine.locks().size() + engine.queue().size());
    }
    case SidebarItem::rewind: return int(model.snapshots().records().size());
    case SidebarItem::overview:
    case SidebarItem::activity:
    case SidebarItem::integrations: return 0;
    }
    return 0;
}

void SidebarModel::refresh()
{
    for (SidebarItem item : allSidebarItems()) {
        const int value = badgeFor(m_model, item);
        int &stored = m_badges[int(item)];
        if (stored == value)
            continue;
        stored = value;
        const QModelIndex changed = index(rowOf(item));
        emit dataChanged(changed, changed, {badgeRole});
    }
}

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 7;
}

int SidebarModel::rowOf(SidebarItem item) const
{
    const int position = int(item);
    return position < kSectionRow ? position : position + 1;
}

std::optional<SidebarItem> SidebarModel::itemAt(int row) const
{
    if (row < 0 || row >= 7 || row == kSectionRow)
        return std::nullopt;
    return allSidebarItems().at(row < kSectionRow ? row : row - 1);
}

int SidebarModel::badge(SidebarItem item) const
{
    return m_badges.at(int(item));
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.row() == kSectionRow) {
        if (role == Qt::DisplayRole)
            return L("Setup");
        if (role == sectionRole)
            return true;
        return {};
    }
    const auto item = itemAt(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole: return sidebarTitle(*item);
    case badgeRole: return badge(*item);
    case symbolRole: return sidebarSymbol(*item);
    case sectionRole: return false;
    case itemRole: return int(*item);
    default: return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() == kSectionRow)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace tt::win
