#pragma once

#include "core/ActivityEvent.h"
#include "window/KeyedRowsModel.h"

#include <QSortFilterProxyModel>
#include <QUuid>

namespace tt::win {

// The whole activity log, newest first, by event id.
class ActivityTableModel : public KeyedRowsModel<ActivityEvent, QUuid>
{
public:
    enum Column { TimeColumn, EventColumn, AgentColumn, FileColumn, DetailColumn, columnCount_ };
    // What the filter searches: kind label, agent, whole path and detail, one space apart.
    static constexpr int searchTextRole = Qt::UserRole + 1;
    using KeyedRowsModel::KeyedRowsModel;

    void setEvents(const QList<ActivityEvent> &events) { setRows(events); }
    static QString searchText(const ActivityEvent &event);

    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columnCount_; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    QUuid keyOf(const ActivityEvent &event) const override { return event.id; }
};

// Keeps the events whose search text contains the query, ignoring case; an empty query keeps
// every event. The query is not trimmed: a single space keeps every row.
class ActivityFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setQuery(const QString &query);
    QString query() const { return m_query; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_query;
};

} // namespace tt::win
