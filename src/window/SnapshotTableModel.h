#pragma once

#include "core/SnapshotRecord.h"
#include "window/KeyedRowsModel.h"

#include <QDateTime>
#include <QUuid>

#include <optional>

namespace tt::win {

// Every snapshot record, newest first, by record id.
class SnapshotTableModel : public KeyedRowsModel<SnapshotRecord, QUuid>
{
public:
    enum Column { FileColumn, FolderColumn, AgentColumn, TakenColumn, ButtonColumn, columnCount_ };
    using KeyedRowsModel::KeyedRowsModel;

    void setRecords(const QList<SnapshotRecord> &records) { setRows(records); }
    // The time the relative dates are measured against.
    void setNow(const QDateTime &now);
    // The record whose button reads "Restored", if any.
    void setRestored(const std::optional<QUuid> &id);
    std::optional<QUuid> restored() const { return m_restored; }

    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columnCount_; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    QUuid keyOf(const SnapshotRecord &record) const override { return record.id; }

private:
    QDateTime m_now;
    std::optional<QUuid> m_restored;
};

} // namespace tt::win
