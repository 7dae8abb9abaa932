#pragma once

#include "agents/AgentProcess.h"
#include "core/FileLock.h"
#include "core/Json.h"
#include "core/LoopDetector.h"
#include "core/QueuedRequest.h"
#include "core/SnapshotRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tt {

class AppModel;

// What "/status" reports, copied from the controller's services at one moment. Taking it costs
// next to nothing however many locks are held (the lock table is shared until the engine next
// changes it); ordering the locks and writing the answer, which cost most, can then run on any
// thread while the main thread serves acquires.
struct StatusSnapshot {
    QDateTime now;
    bool tripped = false;
    bool queuing = false;
    int conflictsBlocked = 0;
    int locksGranted = 0;
    int locksExpired = 0;
    bool keepAwake = false;
    QHash<QString, FileLock> locks; // by path, as the engine holds them
    QHash<QString, quint64> grantOrders;
    QList<QueuedRequest> queue; // oldest first
    QList<SnapshotRecord> snapshots;
    QList<AgentProcess> agents;
    std::optional<QString> tripReason;
    std::optional<LoopDetector::Verdict::Kind> tripKind;

    // Main thread.
    static StatusSnapshot take(const AppModel &model);
    // The status object; any thread.
    Json statusJSON() const;
};

} // namespace tt
