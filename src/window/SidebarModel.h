#pragma once

#include "window/SidebarItem.h"

#include <QAbstractListModel>

#include <optional>

namespace tt {
class AppModel;
}

namespace tt::win {

class QueuedRefresh;

// The sidebar's rows: the first five panes, the "Setup" section title, then Integrations.
// Badges follow the model live; only the rows whose count changed are reported.
class SidebarModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int badgeRole = Qt::UserRole + 1;   // int, 0 shows nothing
    static constexpr int symbolRole = Qt::UserRole + 2;  // QString
    static constexpr int sectionRole = Qt::UserRole + 3; // bool: the section title row
    static constexpr int itemRole = Qt::UserRole + 4;    // int(SidebarItem), none on the section row

    explicit SidebarModel(AppModel &model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int rowOf(SidebarItem item) const;
    std::optional<SidebarItem> itemAt(int row) const;
    int badge(SidebarItem item) const;
    // Reads the counts again at once (changes normally arrive merged, from the event loop).
    void refresh();

    // The count a row shows: running agents; held locks plus waiting requests; snapshots; else 0.
    static int badgeFor(const AppModel &model, SidebarItem item);

private:
    AppModel &m_model;
    QList<int> m_badges; // by SidebarItem
    QueuedRefresh *m_changes;
};

} // namespace tt::win
