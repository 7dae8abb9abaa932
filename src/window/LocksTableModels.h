#pragma once

#include "core/FileLock.h"
#include "core/QueuedRequest.h"
#include "window/KeyedRowsModel.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

namespace tt::win {

// The held locks, oldest grant first, by path.
class HeldLocksModel : public KeyedRowsModel<FileLock, QString>
{
public:
    enum Column { FileColumn, FolderColumn, HeldByColumn, AutoReleaseColumn, columnCount_ };
    using KeyedRowsModel::KeyedRowsModel;

    void setLocks(const QList<FileLock> &locks) { setRows(locks); }
    // The time the countdown is measured against; only that column changes.
    void setNow(const QDateTime &now);
    // Seconds left, rounded up, never below 0.
    static qint64 secondsLeft(const FileLock &lock, const QDateTime &now);

    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columnCount_; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    QString keyOf(const FileLock &lock) const override { return lock.path; }

private:
    QDateTime m_now;
};

// The waiting requests, oldest first, by ticket.
class WaitingRequestsModel : public KeyedRowsModel<QueuedRequest, QUuid>
{
public:
    enum Column { AgentColumn, WaitingForColumn, HolderColumn, WaitedColumn, columnCount_ };
    using KeyedRowsModel::KeyedRowsModel;

    // `holders` maps a path to the agent that holds its lock.
    void setRequests(const QList<QueuedRequest> &requests, const QHash<QString, QString> &holders);
    void setNow(const QDateTime &now);
    // Whole seconds since the request queued, truncated, never below 0.
    static qint64 secondsWaited(const QueuedRequest &request, const QDateTime &now);

    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columnCount_; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    QUuid keyOf(const QueuedRequest &request) const override { return request.id; }

private:
    QDateTime m_now;
    QHash<QString, QString> m_holders;
};

} // namespace tt::win
