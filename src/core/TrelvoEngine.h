#pragma once

#include "core/AcquireOutcome.h"
#include "core/ActivityEvent.h"
#include "core/Clock.h"
#include "core/FileLock.h"
#include "core/LoopDetector.h"
#include "core/QueuedRequest.h"
#include "core/ReleaseOutcome.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tt {

// The in-memory lock table: one lock and one first-come queue per path (a canonical path,
// compared as an exact string), expiry, re-entrant grants, tickets, and the trip state that
// refuses every acquire once the loop detector has a verdict. Lives on the main thread.
//
// Change signals are emitted once an operation is complete and only for what it changed;
// completions of acquires run after those signals, each exactly once.
class TrelvoEngine : public QObject
{
    Q_OBJECT

public:
    using FileLock = tt::FileLock;
    using QueuedRequest = tt::QueuedRequest;
    using Completion = std::function<void(const AcquireOutcome &)>;
    using TripCallback = std::function<void(const QString &path, const QString &message)>;
    using EventCallback = std::function<void(ActivityEvent::Kind kind, const QString &agent, const QString &file,
                                             const std::optional<QString> &detail)>;

    explicit TrelvoEngine(double lockTTL = 60, Clock &clock = Clock::system(), QObject *parent = nullptr);
    // Waiters still queued are resumed with `cancelled`; their completions must not call back
    // into the engine.
    ~TrelvoEngine() override;

    // Asks for the lock on `path`. `timeout` (seconds, the caller clamps it to 0-600) bounds a
    // wait behind a foreign lock; `ticket` is the caller's id for cancel(). `completion` is called
    // exactly once: before acquire returns when the outcome is known at once, else later.
    void acquire(const QString &agent, const std::optional<QString> &session, const QString &path, double timeout,
                 const QUuid &ticket, Completion completion);
    // Anyone may release when `agent` is absent or empty; otherwise the holder's agent or an equal
    // session. The first waiter, if any, gets the lock at once.
    ReleaseOutcome release(const QString &path, const std::optional<QString> &agent,
                           const std::optional<QString> &session);
    // Withdraws a waiting request, or remembers the ticket for 600 seconds so that an acquire
    // still on its way is refused.
    void cancel(const QUuid &ticket);
    // Expires locks due at `now` (handing each to its first waiter), prunes the loop detector and
    // forgets remembered tickets 600 seconds old.
    void sweepExpired(const QDateTime &now);
    // The content hash of a file just granted; trips on a verdict, which is returned either way.
    std::optional<LoopDetector::Verdict> noteContent(const QString &path, const QString &hash, const QString &agent);
    // Re-arms: clears the trip fields and the detector's histories; locks, queues and counters stay.
    void reset();

    double lockTTL() const { return m_lockTTL; }
    Clock &clock() const { return m_clock; }

    const QHash<QString, FileLock> &locks() const { return m_locks; }
    std::optional<FileLock> lock(const QString &path) const;
    // Every lock, oldest grant first.
    QList<FileLock> sortedLocks() const { return sortedLocks(m_locks, m_grantOrder); }
    // The same order for copies of locks() and grantOrders(), on any thread: a copy costs nothing
    // here, and the sort can then run elsewhere.
    static QList<FileLock> sortedLocks(const QHash<QString, FileLock> &locks,
                                       const QHash<QString, quint64> &grantOrders);
    // The grant sequence number of every held path (later grants, higher numbers).
    const QHash<QString, quint64> &grantOrders() const { return m_grantOrder; }
    // Every waiting request of every path, oldest first (arrival order among equal times).
    QList<QueuedRequest> queue() const;
    // The waiting requests of one path, first served first.
    QList<QueuedRequest> queue(const QString &path) const;
    bool isQueuing() const { return !m_waiters.isEmpty(); }

    int conflictsBlocked() const { return m_conflictsBlocked; }
    int locksGranted() const { return m_locksGranted; }
    int locksExpired() const { return m_locksExpired; }

    bool isTripped() const { return m_isTripped; }
    std::optional<QString> tripReason() const { return m_tripReason; }
    std::optional<QString> trippedFile() const { return m_trippedFile; }
    std::optional<QDateTime> trippedAt() const { return m_trippedAt; }
    std::optional<LoopDetector::Verdict::Kind> tripKind() const { return m_tripKind; }
    std::optional<LoopDetector::Verdict> tripVerdict() const { return m_tripVerdict; }

    const LoopDetector &detector() const { return m_detector; }

    void setOnTrip(TripCallback callback) { m_onTrip = std::move(callback); }
    void setOnEvent(EventCallback callback) { m_onEvent = std::move(callback); }

signals:
    void locksChanged();
    void queueChanged();
    void countersChanged();
    void tripChanged();

private:
    struct Waiter {
        QueuedRequest request;
        Completion completion;
        quint64 arrival = 0;
        Clock::TimerId timer = 0;
    };
    class Operation;
    friend class Operation;

    void grant(const QString &path, const QString &agent, const std::optional<QString> &session);
    void handOff(const QString &path);
    void timeOutWaiter(const QUuid &ticket, const QString &path);
    void trip(const QString &path, const LoopDetector::Verdict &verdict);
    void resume(Waiter &&waiter, const AcquireOutcome &outcome);
    void event(ActivityEvent::Kind kind, const QString &agent, const QString &file,
               const std::optional<QString> &detail = std::nullopt);
    void finishOperation();

    double m_lockTTL;
    Clock &m_clock;
    QHash<QString, FileLock> m_locks;
    QHash<QString, std::deque<Waiter>> m_waiters;
    int m_conflictsBlocked = 0;
    int m_locksGranted = 0;
    int m_locksExpired = 0;
    bool m_isTripped = false;
    std::optional<QString> m_tripReason;
    std::optional<QString> m_trippedFile;
    std::optional<QDateTime> m_trippedAt;
    LoopDetector m_detector;
    std::optional<LoopDetector::Verdict::Kind> m_tripKind;
    std::optional<LoopDetector::Verdict> m_tripVerdict;
    QHash<QUuid, QDateTime> m_abandonedTickets;
    TripCallback m_onTrip;
    EventCallback m_onEvent;

    // Locks by expiry time, so a sweep looks only at the locks that are due.
    std::set<std::pair<qint64, QString>> m_expiryIndex;
    // Grant order breaks ties of acquiredAt in sortedLocks().
    QHash<QString, quint64> m_grantOrder;
    quint64 m_nextGrant = 0;
    quint64 m_nextArrival = 0;

    // Nesting depth of public operations; signals and completions wait for the outermost.
    int m_depth = 0;
    bool m_locksDirty = false;
    bool m_queueDirty = false;
    bool m_countersDirty = false;
    bool m_tripDirty = false;
    std::vector<std::pair<Completion, AcquireOutcome>> m_pendingCompletions;
};

} // namespace tt
