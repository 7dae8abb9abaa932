#include "core/TrelvoEngine.h"

#include "common/ManualClock.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <unistd.h>

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace tt;
using Kind = ActivityEvent::Kind;

namespace {

// Silences the engine's log lines on standard error while the random walk runs.
class QuietStderr
{
public:
    QuietStderr()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        std::FILE *null = std::fopen("/dev/null", "w");
        ::dup2(::fileno(null), STDERR_FILENO);
        std::fclose(null);
    }
    ~QuietStderr()
    {
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int m_saved = -1;
};

struct Ticket {
    QString agent;
    QString path;
    int completions = 0;
    std::optional<AcquireOutcome> outcome;
};

// Drives the engine with random operations and checks, after every step, that it agrees with
// a simple model: who waits where in which order, who got what, and what the counters say.
class RandomWalk
{
public:
    explicit RandomWalk(unsigned seed) : m_random(seed)
    {
        m_engine.setOnEvent(
            [this](Kind kind, const QString &agent, const QString &file, const std::optional<QString> &) {
                ++m_events[kind];
                if (kind == Kind::grant) {
                    m_unmatchedGrants[file].push_back(agent);
                    m_lastGrant[file] = agent;
                }
            });
    }

    void step()
    {
        const int choice = pick(100);
        if (choice < 40)
            acquire();
        else if (choice < 60)
            release();
        else if (choice < 68)
            cancel();
        else if (choice < 76)
            m_engine.sweepExpired(m_clock.now());
        else if (choice < 92)
            m_clock.advance(pickOf<double>({0, 0.5, 1, 3, 10, 45}));
        else if (choice < 99)
            m_engine.noteContent(pickOf(paths()), pickOf<QString>({"h1", "h2", "h3"}), pickOf(agents()));
        else
            m_engine.reset();
        check();
    }

    // Releases and times out everything, then checks that every ticket completed exactly once.
    void drain()
    {
        m_clock.advance(700);
        for (const QString &path : paths()) {
            while (m_engine.lock(path))
                m_engine.release(path, std::nullopt, std::nullopt);
        }
        m_clock.advance(700);
        check();
        EXPECT_FALSE(m_engine.isQueuing());
        for (const auto &[id, ticket] : m_tickets)
            ASSERT_EQ(ticket.completions, 1) << ticket.agent.toStdString() << " on " << ticket.path.toStdString();
    }

    int outcomes(AcquireOutcome::Kind kind) const { return m_outcomes.value(kind); }
    int handOffs() const { return m_handOffs; }
    int trips() const { return m_events.value(Kind::trip); }

private:
    static QStringList paths() { return {"/p/a", "/p/b", "/p/c"}; }
    static QStringList agents() { return {"claude", "codex", "gemini", "qwen"}; }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    template <typename T> T pickOf(const QList<T> &items) { return items[pick(int(items.size()))]; }

    void acquire()
    {
        const QString agent = pickOf(agents());
        const QString path = pickOf(paths());
        const std::optional<QString> session =
            pick(3) == 0 ? std::optional<QString>(QString("s%1").arg(pick(2))) : std::nullopt;
        QUuid id = QUuid::createUuid();
        if (!m_cancelledUnused.empty() && pick(4) == 0) {
            id = m_cancelledUnused.back(); // an acquire arriving after its cancel
            m_cancelledUnused.pop_back();
        }
        m_tickets[id] = Ticket{agent, path, 0, std::nullopt};
        const int queuedBefore = m_engine.conflictsBlocked();
        m_engine.acquire(agent, session, path, pickOf<double>({0, 1, 5, 30, 90}), id,
                         [this, id](const AcquireOutcome &outcome) { completed(id, outcome); });
        if (m_engine.conflictsBlocked() != queuedBefore) {
            ASSERT_EQ(m_tickets[id].completions, 0);
            m_modelQueues[path].push_back(id);
            ++m_queued;
        }
    }

    void release()
    {
        const std::optional<QString> agent =
            pick(4) == 0 ? std::nullopt : std::optional<QString>(pick(8) == 0 ? QString() : pickOf(agents()));
        const std::optional<QString> session = pick(3) == 0 ? std::optional<QString>("s0") : std::nullopt;
        m_engine.release(pickOf(paths()), agent, session);
    }

    void cancel()
    {
        if (pick(3) == 0 || m_tickets.empty()) {
            const QUuid fresh = QUuid::createUuid();
            m_engine.cancel(fresh);
            m_cancelledUnused.push_back(fresh);
            return;
        }
        auto it = m_tickets.begin();
        std::advance(it, pick(int(m_tickets.size())));
        m_engine.cancel(it->first);
    }

    void completed(const QUuid &id, const AcquireOutcome &outcome)
    {
        Ticket &ticket = m_tickets[id];
        ++ticket.completions;
        ++m_outcomes[outcome.kind];
        ticket.outcome = outcome;
        ASSERT_EQ(ticket.completions, 1) << "completed twice";

        std::deque<QUuid> &queue = m_modelQueues[ticket.path];
        const auto position = std::find(queue.begin(), queue.end(), id);
        if (outcome.kind == AcquireOutcome::Kind::granted) {
            ++m_granted;
            if (position != queue.end()) {
                ++m_handOffs;
                // Served from the queue: must be the first of its path, and must now hold it.
                EXPECT_EQ(position, queue.begin()) << "served out of arrival order";
                EXPECT_FALSE(outcome.reentrant);
                EXPECT_GE(outcome.waited, 0);
            }
            // Every granted outcome answers one grant event of its path and agent.
            QStringList &grants = m_unmatchedGrants[ticket.path];
            EXPECT_TRUE(grants.removeOne(ticket.agent)) << "granted without a grant";
        } else if (outcome.kind == AcquireOutcome::Kind::timeout) {
            EXPECT_NE(position, queue.end()) << "timed out without waiting";
        }
        if (position != queue.end())
            queue.erase(position);
    }

    void check()
    {
        // The engine's queues are exactly the model's, in arrival order.
        int waiting = 0;
        for (const QString &path : paths()) {
            QList<QUuid> ids;
            for (const QueuedRequest &request : m_engine.queue(path))
                ids << request.id;
            const std::deque<QUuid> &model = m_modelQueues[path];
            ASSERT_EQ(ids, QList<QUuid>(model.begin(), model.end())) << path.toStdString();
            waiting += int(ids.size());
            // Nobody waits on a free path.
            if (!ids.isEmpty()) {
                ASSERT_TRUE(m_engine.lock(path).has_value()) << path.toStdString();
            }
        }
        ASSERT_EQ(m_engine.queue().size(), waiting);
        ASSERT_EQ(m_engine.isQueuing(), waiting > 0);

        // Grants and granted outcomes match; each lock belongs to the latest grant of its path.
        for (const QString &path : paths()) {
            EXPECT_TRUE(m_unmatchedGrants[path].isEmpty()) << "a grant nobody was told of";
            if (const auto lock = m_engine.lock(path)) {
                EXPECT_EQ(lock->agent, m_lastGrant.value(path));
            }
        }

        // One lock per path, each under its own key, ordered by grant time.
        const QList<FileLock> sorted = m_engine.sortedLocks();
        ASSERT_EQ(sorted.size(), m_engine.locks().size());
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            EXPECT_EQ(m_engine.locks().value(sorted[i].path), sorted[i]);
            if (i > 0) {
                EXPECT_LE(sorted[i - 1].acquiredAt, sorted[i].acquiredAt);
            }
        }

        // Counters agree with the events and the outcomes.
        EXPECT_EQ(m_engine.locksGranted(), m_events.value(Kind::grant));
        EXPECT_EQ(m_engine.locksGranted(), m_granted);
        EXPECT_EQ(m_engine.conflictsBlocked(), m_events.value(Kind::queue));
        EXPECT_EQ(m_engine.conflictsBlocked(), m_queued);
        EXPECT_EQ(m_engine.locksExpired(), m_events.value(Kind::expire));

        // The trip fields are all set or all clear.
        const bool anySet = m_engine.tripReason() || m_engine.trippedFile() || m_engine.trippedAt() ||
                            m_engine.tripKind() || m_engine.tripVerdict();
        const bool allSet = m_engine.tripReason() && m_engine.trippedFile() && m_engine.trippedAt() &&
                            m_engine.tripKind() && m_engine.tripVerdict();
        EXPECT_EQ(m_engine.isTripped(), anySet);
        EXPECT_EQ(m_engine.isTripped(), allSet);
        if (m_engine.isTripped()) {
            EXPECT_EQ(m_engine.tripReason(), m_engine.tripVerdict()->reason);
            EXPECT_EQ(m_engine.tripKind(), m_engine.tripVerdict()->kind);
            EXPECT_EQ(waiting, 0) << "a tripped engine keeps nobody waiting";
        }
    }

    std::mt19937 m_random;
    test::ManualClock m_clock;
    std::map<QUuid, Ticket> m_tickets;
    QHash<QString, std::deque<QUuid>> m_modelQueues;
    std::vector<QUuid> m_cancelledUnused;
    QHash<Kind, int> m_events;
    QHash<QString, QStringList> m_unmatchedGrants;
    QHash<QString, QString> m_lastGrant;
    int m_granted = 0;
    int m_queued = 0;
    int m_handOffs = 0;
    QHash<AcquireOutcome::Kind, int> m_outcomes;
    // Declared last, so it goes first: a walk cut short by a failed assertion leaves requests
    // waiting, and the engine answers them as it goes, into the model that must still be there.
    TrelvoEngine m_engine{20, m_clock};
};

} // namespace

TEST(TrelvoEngineInvariants, RandomOperationsKeepTheEngineConsistent)
{
    QuietStderr quiet;
    QHash<AcquireOutcome::Kind, int> outcomes;
    int handOffs = 0;
    int trips = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        RandomWalk walk(seed);
        for (int i = 0; i < 2500; ++i) {
            walk.step();
            if (::testing::Test::HasFatalFailure())
                return;
        }
        walk.drain();
        for (auto kind : {AcquireOutcome::Kind::granted, AcquireOutcome::Kind::tripped, AcquireOutcome::Kind::timeout,
                          AcquireOutcome::Kind::cancelled})
            outcomes[kind] += walk.outcomes(kind);
        handOffs += walk.handOffs();
        trips += walk.trips();
    }
    // The walk reaches every way an acquire can end.
    EXPECT_GT(outcomes[AcquireOutcome::Kind::granted], 1000);
    EXPECT_GT(handOffs, 100);
    EXPECT_GT(outcomes[AcquireOutcome::Kind::timeout], 100);
    EXPECT_GT(outcomes[AcquireOutcome::Kind::cancelled], 50);
    EXPECT_GT(outcomes[AcquireOutcome::Kind::tripped], 50);
    EXPECT_GT(trips, 8);
    std::printf("outcomes: %d granted (%d from the queue), %d timed out, %d cancelled, %d tripped; %d trips\n",
                outcomes[AcquireOutcome::Kind::granted], handOffs, outcomes[AcquireOutcome::Kind::timeout],
                outcomes[AcquireOutcome::Kind::cancelled], outcomes[AcquireOutcome::Kind::tripped], trips);
}
