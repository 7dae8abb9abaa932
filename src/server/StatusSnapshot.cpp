#include "server/StatusSnapshot.h"

#include "agents/AgentKind.h"
#include "core/TrelvoEngine.h"
#include "server/AppModel.h"

#include <algorithm>
#include <cstdint>

namespace tt {

namespace {

QString isoText(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

// Seconds until `date`, rounded up, never below 0.
std::int64_t secondsLeft(const QDateTime &now, const QDateTime &date)
{
    if (!date.isValid())
        return 0;
    const qint64 ms = now.msecsTo(date);
    if (ms <= 0)
        return 0;
    return ms / 1000 + (ms % 1000 != 0 ? 1 : 0);
}

} // namespace

StatusSnapshot StatusSnapshot::take(const AppModel &model)
{
    const TrelvoEngine &engine = model.engine();
    StatusSnapshot snapshot;
    snapshot.now = engine.clock().now();
    snapshot.tripped = engine.isTripped();
    snapshot.queuing = engine.isQueuing();
    snapshot.conflictsBlocked = engine.conflictsBlocked();
    snapshot.locksGranted = engine.locksGranted();
    snapshot.locksExpired = engine.locksExpired();
    snapshot.keepAwake = model.keepAwake().isActive();
    snapshot.locks = engine.locks();
    snapshot.grantOrders = engine.grantOrders();
    snapshot.queue = engine.queue();
    snapshot.snapshots = model.snapshots().recent();
    snapshot.agents = model.monitor().agents();
    snapshot.tripReason = engine.tripReason();
    snapshot.tripKind = engine.tripKind();
    return snapshot;
}

Json StatusSnapshot::statusJSON() const
{
    Json lockList = Json::array();
    for (const FileLock &lock : TrelvoEngine::sortedLocks(locks, grantOrders)) {
        lockList.push_back({{"file", toStd(lock.path)},
                            {"agent", toStd(lock.agent)},
                            {"acquired_at", toStd(isoText(lock.acquiredAt))},
                            {"expires_in", secondsLeft(now, lock.expiresAt)}});
    }
    Json queueList = Json::array();
    for (const QueuedRequest &request : queue) {
        queueList.push_back({{"file", toStd(request.path)},
                             {"agent", toStd(request.agent)},
                             {"waiting_ms", std::max<qint64>(0, request.since.msecsTo(now))}});
    }
    Json snapshotList = Json::array();
    for (const SnapshotRecord &record : snapshots) {
        snapshotList.push_back({{"file", toStd(record.originalPath)},
                                {"agent", toStd(record.agent)},
                                {"snapshot", toStd(record.snapshotPath)},
                                {"clone", record.isClone},
                                {"at", toStd(isoText(record.date))}});
    }
    Json agentList = Json::array();
    for (const AgentProcess &agent : agents) {
        agentList.push_back({{"pid", agent.pid},
                             {"kind", toStd(displayName(agent.kind))},
                             {"paused", agent.isStopped},
                             {"cwd", toStd(agent.cwd.value_or(QString()))}});
    }

    const char *status = tripped ? "TRIPPED" : queuing ? "QUEUING" : "ARMED";
    Json body = {{"status", status},
                 {"tripped", tripped},
                 {"conflicts_blocked", conflictsBlocked},
                 {"locks_granted", locksGranted},
                 {"locks_expired", locksExpired},
                 {"keep_awake", keepAwake}};
    // Moved in, not listed above: an initialiser list would copy every lock once more.
    body["locks"] = std::move(lockList);
    body["queue"] = std::move(queueList);
    body["snapshots"] = std::move(snapshotList);
    body["agents"] = std::move(agentList);
    if (tripReason)
        body["trip_reason"] = toStd(*tripReason);
    if (tripKind)
        body["trip_kind"] = toStd(LoopDetector::Verdict::kindName(*tripKind));
    return body;
}

} // namespace tt
