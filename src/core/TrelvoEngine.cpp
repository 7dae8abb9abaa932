#include "core/TrelvoEngine.h"

#include "core/Localization.h"
#include "core/Log.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tt {

namespace {

// Remembered tickets of cancels that found no waiter are forgotten at this age.
constexpr double abandonedTicketLifetime = 600;

// A lifetime longer than any date arithmetic needs (a century); larger values, which the
// option parser accepts, would overflow the conversion to milliseconds and whole seconds.
constexpr double longestLockTTL = 100.0 * 365 * 24 * 3600;

double usableLockTTL(double seconds)
{
    return std::isnan(seconds) ? 60.0 : std::clamp(seconds, 0.0, longestLockTTL);
}

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

} // namespace

// Marks the extent of one public operation. Nested operations (a completion or slot calling
// back in) join the outermost, which emits the change signals and then runs the completions.
class TrelvoEngine::Operation
{
public:
    explicit Operation(TrelvoEngine &engine) : m_engine(engine) { ++m_engine.m_depth; }
    ~Operation()
    {
        if (--m_engine.m_depth == 0)
            m_engine.finishOperation();
    }
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

private:
    TrelvoEngine &m_engine;
};

TrelvoEngine::TrelvoEngine(double lockTTL, Clock &clock, QObject *parent)
    : QObject(parent), m_lockTTL(usableLockTTL(lockTTL)), m_clock(clock)
{
    m_detector.revisitLimit = 3;
    m_detector.stallLimit = 6;
    m_detector.rateLimit = 40;
    m_detector.window = 300;
}

TrelvoEngine::~TrelvoEngine()
{
    std::vector<Waiter> left;
    for (auto &list : m_waiters) {
        for (Waiter &waiter : list)
            left.push_back(std::move(waiter));
    }
    m_waiters.clear();
    std::sort(left.begin(), left.end(), [](const Waiter &a, const Waiter &b) { return a.arrival < b.arrival; });
    for (Waiter &waiter : left) {
        if (waiter.timer != 0)
            m_clock.cancel(waiter.timer);
        if (waiter.completion)
            waiter.completion(AcquireOutcome::cancelled());
    }
}

void TrelvoEngine::acquire(const QString &agent, const std::optional<QString> &session, const QString &path,
                           double timeout, const QUuid &ticket, Completion completion)
{
    Operation operation(*this);
    const auto finish = [&](const AcquireOutcome &outcome) {
        m_pendingCompletions.emplace_back(std::move(completion), outcome);
    };

    if (m_abandonedTickets.remove(ticket) > 0)
        return finish(AcquireOutcome::cancelled());
    if (m_isTripped)
        return finish(AcquireOutcome::tripped(m_tripReason.value_or(QStringLiteral("Trelvo deployed"))));

    const QDateTime now = m_clock.now();
    if (auto verdict = m_detector.noteRequest(path, now)) {
        trip(path, *verdict);
        return finish(AcquireOutcome::tripped(verdict->reason));
    }
    sweepExpired(now);

    const auto held = m_locks.constFind(path);
    if (held != m_locks.cend()) {
        const bool sameSession = held->session && session && *held->session == *session;
        if (held->agent != agent && !sameSession) {
            const QString holder = held->agent;
            ++m_conflictsBlocked;
            m_countersDirty = true;
            Log::info(QStringLiteral("CONFLICT ") + agent + QStringLiteral(" queued on ") + path +
                      QStringLiteral(" (held by ") + holder + u')');
            event(ActivityEvent::Kind::queue, agent, path, L("held by %@", holder));

            Waiter waiter{QueuedRequest{ticket, path, agent, session, now}, std::move(completion), ++m_nextArrival, 0};
            QPointer<TrelvoEngine> self(this);
            waiter.timer = m_clock.schedule(std::max(0.0, timeout), [self, ticket, path] {
                if (self)
                    self->timeOutWaiter(ticket, path);
            });
            m_waiters[path].push_back(std::move(waiter));
            m_queueDirty = true;
            return;
        }
    }

    const bool reentrant = held != m_locks.cend();
    grant(path, agent, session);
    finish(AcquireOutcome::granted(0, reentrant));
}

ReleaseOutcome TrelvoEngine::release(const QString &path, const std::optional<QString> &agent,
                                     const std::optional<QString> &session)
{
    Operation operation(*this);
    const auto it = m_locks.constFind(path);
    if (it == m_locks.cend())
        return ReleaseOutcome::notLocked();
    const FileLock lock = *it;
    if (agent && !agent->isEmpty()) {
        const bool sameSession = session && lock.session && *session == *lock.session;
        if (*agent != lock.agent && !sameSession)
            return ReleaseOutcome::notOwner(lock.agent);
    }

    m_expiryIndex.erase({lock.expiresAt.toMSecsSinceEpoch(), path});
    m_grantOrder.remove(path);
    m_locks.remove(path);
    m_locksDirty = true;
    Log::info(QStringLiteral("RELEASE ") + lock.agent + u' ' + path);
    event(ActivityEvent::Kind::release, lock.agent, path);
    handOff(path);
    return ReleaseOutcome::released();
}

void TrelvoEngine::cancel(const QUuid &ticket)
{
    Operation operation(*this);
    for (auto list = m_waiters.begin(); list != m_waiters.end(); ++list) {
        auto found =
            std::find_if(list->begin(), list->end(), [&](const Waiter &waiter) { return waiter.request.id == ticket; });
        if (found == list->end())
            continue;
        Waiter waiter = std::move(*found);
        list->erase(found);
        if (list->empty())
            m_waiters.erase(list);
        m_queueDirty = true;
        const QString agent = waiter.request.agent;
        const QString path = waiter.request.path;
        resume(std::move(waiter), AcquireOutcome::cancelled());
        Log::info(QStringLiteral("CANCEL ") + agent + QStringLiteral(" left the queue for ") + path);
        return;
    }
    m_abandonedTickets.insert(ticket, m_clock.now());
}

void TrelvoEngine::sweepExpired(const QDateTime &now)
{
    Operation operation(*this);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // The locks due as they stood when the sweep began; a lock handed off here is not among them.
    std::vector<QString> due;
    for (auto it = m_expiryIndex.begin(); it != m_expiryIndex.end() && it->first <= nowMs; ++it)
        due.push_back(it->second);

    const QString ttlText = QString::number(qint64(m_lockTTL));
    for (const QString &path : due) {
        const auto it = m_locks.constFind(path);
        if (it == m_locks.cend() || it->expiresAt > now)
            continue;
        const FileLock lock = *it;
        m_expiryIndex.erase({lock.expiresAt.toMSecsSinceEpoch(), path});
        m_grantOrder.remove(path);
        m_locks.remove(path);
        m_locksDirty = true;
        ++m_locksExpired;
        m_countersDirty = true;
        Log::info(QStringLiteral("EXPIRE ") + lock.agent + u' ' + path + QStringLiteral(" after ") + ttlText + u's');
        event(ActivityEvent::Kind::expire, lock.agent, path, L("not released in %@ s", ttlText));
        handOff(path);
    }

    m_detector.prune(now);

    for (auto it = m_abandonedTickets.begin(); it != m_abandonedTickets.end();) {
        if (secondsBetween(it.value(), now) < abandonedTicketLifetime)
            ++it;
        else
            it = m_abandonedTickets.erase(it);
    }
}

std::optional<LoopDetector::Verdict> TrelvoEngine::noteContent(const QString &path, const QString &hash,
                                                               const QString &agent)
{
    Operation operation(*this);
    auto verdict = m_detector.noteState(path, hash, agent, m_clock.now());
    if (verdict)
        trip(path, *verdict);
    return verdict;
}

void TrelvoEngine::reset()
{
    Operation operation(*this);
    if (m_isTripped)
        m_tripDirty = true;
    m_isTripped = false;
    m_tripReason.reset();
    m_trippedFile.reset();
    m_trippedAt.reset();
    m_tripKind.reset();
    m_tripVerdict.reset();
    m_detector.clearHistories();
    Log::info(QStringLiteral("RESET trelvo re-armed"));
    event(ActivityEvent::Kind::reset, L("you"), L("trelvo re-armed"));
}

std::optional<FileLock> TrelvoEngine::lock(const QString &path) const
{
    const auto it = m_locks.constFind(path);
    if (it == m_locks.cend())
        return std::nullopt;
    return *it;
}

QList<FileLock> TrelvoEngine::sortedLocks(const QHash<QString, FileLock> &locks,
                                          const QHash<QString, quint64> &grantOrders)
{
    std::vector<std::pair<std::pair<qint64, quint64>, const FileLock *>> order;
    order.reserve(std::size_t(locks.size()));
    for (const FileLock &lock : locks)
        order.push_back({{lock.acquiredAt.toMSecsSinceEpoch(), grantOrders.value(lock.path)}, &lock});
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<FileLock> result;
    result.reserve(qsizetype(order.size()));
    for (const auto &entry : order)
        result << *entry.second;
    return result;
}

QList<QueuedRequest> TrelvoEngine::queue() const
{
    std::vector<const Waiter *> all;
    for (const auto &list : m_waiters) {
        for (const Waiter &waiter : list)
            all.push_back(&waiter);
    }
    std::sort(all.begin(), all.end(), [](const Waiter *a, const Waiter *b) {
        const qint64 sinceA = a->request.since.toMSecsSinceEpoch();
        const qint64 sinceB = b->request.since.toMSecsSinceEpoch();
        return sinceA != sinceB ? sinceA < sinceB : a->arrival < b->arrival;
    });
    QList<QueuedRequest> result;
    result.reserve(qsizetype(all.size()));
    for (const Waiter *waiter : all)
        result << waiter->request;
    return result;
}

QList<QueuedRequest> TrelvoEngine::queue(const QString &path) const
{
    QList<QueuedRequest> result;
    const auto it = m_waiters.constFind(path);
    if (it != m_waiters.cend()) {
        for (const Waiter &waiter : *it)
            result << waiter.request;
    }
    return result;
}

void TrelvoEngine::grant(const QString &path, const QString &agent, const std::optional<QString> &session)
{
    const QDateTime now = m_clock.now();
    if (const auto old = m_locks.constFind(path); old != m_locks.cend())
        m_expiryIndex.erase({old->expiresAt.toMSecsSinceEpoch(), path});
    const FileLock lock{path, agent, session, now, now.addMSecs(qint64(std::llround(m_lockTTL * 1000.0)))};
    m_locks.insert(path, lock);
    m_expiryIndex.emplace(lock.expiresAt.toMSecsSinceEpoch(), path);
    m_grantOrder.insert(path, ++m_nextGrant);
    m_locksDirty = true;
    ++m_locksGranted;
    m_countersDirty = true;
    Log::info(QStringLiteral("GRANT ") + agent + u' ' + path);
    event(ActivityEvent::Kind::grant, agent, path);
}

void TrelvoEngine::handOff(const QString &path)
{
    const auto list = m_waiters.find(path);
    if (list == m_waiters.end())
        return;
    if (list->empty()) {
        m_waiters.erase(list);
        return;
    }
    Waiter waiter = std::move(list->front());
    list->pop_front();
    if (list->empty())
        m_waiters.erase(list);
    m_queueDirty = true;
    grant(path, waiter.request.agent, waiter.request.session);
    const double waited = secondsBetween(waiter.request.since, m_clock.now());
    resume(std::move(waiter), AcquireOutcome::granted(waited, false));
}

void TrelvoEngine::timeOutWaiter(const QUuid &ticket, const QString &path)
{
    Operation operation(*this);
    const auto list = m_waiters.find(path);
    if (list == m_waiters.end())
        return;
    auto found =
        std::find_if(list->begin(), list->end(), [&](const Waiter &waiter) { return waiter.request.id == ticket; });
    if (found == list->end())
        return;
    Waiter waiter = std::move(*found);
    waiter.timer = 0; // this is the timer firing
    list->erase(found);
    if (list->empty())
        m_waiters.erase(list);
    m_queueDirty = true;

    Log::info(QStringLiteral("TIMEOUT ") + waiter.request.agent + QStringLiteral(" gave up waiting for ") + path);
    event(ActivityEvent::Kind::timeout, waiter.request.agent, path);
    const auto held = m_locks.constFind(path);
    const QString holder = held == m_locks.cend() ? QStringLiteral("unknown") : held->agent;
    resume(std::move(waiter), AcquireOutcome::timeout(holder));
}

void TrelvoEngine::trip(const QString &path, const LoopDetector::Verdict &verdict)
{
    if (m_isTripped)
        return;
    m_isTripped = true;
    m_trippedFile = path;
    m_trippedAt = m_clock.now();
    m_tripKind = verdict.kind;
    m_tripVerdict = verdict;
    m_tripReason = verdict.reason;
    m_tripDirty = true;

    const QString message = verdict.localized();
    Log::info(QStringLiteral("TRIPPED ") + verdict.reason);
    event(ActivityEvent::Kind::trip, QStringLiteral("trelvo"), path, message);

    // The queue is emptied before any failed waiter runs again.
    std::vector<Waiter> failed;
    for (auto &list : m_waiters) {
        for (Waiter &waiter : list)
            failed.push_back(std::move(waiter));
    }
    if (!failed.empty())
        m_queueDirty = true;
    m_waiters.clear();
    std::sort(failed.begin(), failed.end(), [](const Waiter &a, const Waiter &b) { return a.arrival < b.arrival; });
    for (Waiter &waiter : failed)
        resume(std::move(waiter), AcquireOutcome::tripped(verdict.reason));

    if (m_onTrip)
        m_onTrip(path, message);
}

void TrelvoEngine::resume(Waiter &&waiter, const AcquireOutcome &outcome)
{
    if (waiter.timer != 0)
        m_clock.cancel(waiter.timer);
    m_pendingCompletions.emplace_back(std::move(waiter.completion), outcome);
}

void TrelvoEngine::event(ActivityEvent::Kind kind, const QString &agent, const QString &file,
                         const std::optional<QString> &detail)
{
    if (m_onEvent)
        m_onEvent(kind, agent, file, detail);
}

void TrelvoEngine::finishOperation()
{
    // Slots and completions may start operations of their own, which finish on their own.
    for (;;) {
        const bool locks = std::exchange(m_locksDirty, false);
        const bool queue = std::exchange(m_queueDirty, false);
        const bool counters = std::exchange(m_countersDirty, false);
        const bool tripState = std::exchange(m_tripDirty, false);
        auto completions = std::exchange(m_pendingCompletions, {});
        if (!locks && !queue && !counters && !tripState && completions.empty())
            return;
        if (locks)
            emit locksChanged();
        if (queue)
            emit queueChanged();
        if (counters)
            emit countersChanged();
        if (tripState)
            emit tripChanged();
        for (auto &[completion, outcome] : completions) {
            if (completion)
                completion(outcome);
        }
    }
}

} // namespace tt
