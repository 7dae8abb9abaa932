// Mutual exclusion under load, through the real headless server: 200 simulated agents, each doing
// acquire -> write its marker -> check the file -> release over files drawn at random, a tenth of
// them through the installed hook script. The agents only record what they saw, with time stamps;
// the checks at the end are made from those records and from /status snapshots taken meanwhile,
// not from the server's own bookkeeping.

#include "AgentTraffic.h"
#include "common/HeadlessServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace tt::test {
namespace {

constexpr int agentCount = 200;
constexpr int cyclesPerAgent = 10;
constexpr int fileCount = 100;     // 20 acquires per file in all: far below 40 in any minute
constexpr int hookEvery = 10;      // every tenth agent goes through the hook script
constexpr double runBudget = 60;   // seconds; agents start no new cycle after it
constexpr double acquireWait = 20; // the server's wait; the client gives 5 s more for the answer

// One acquire-to-release of one agent, as the agent saw it (seconds since the run began).
struct Hold {
    QString agent;
    int file = 0;
    double requested = 0;           // before the request left (for the hook: before the script started)
    std::optional<double> granted;  // the grant was in hand
    std::optional<double> released; // just before the release left
};

// One /status answer: when it was asked for and received, and the waiters it listed, in order.
struct QueueView {
    double sent = 0;
    double received = 0;
    std::vector<std::pair<int, QString>> waiters; // (file index, agent)
};

class Recorder
{
public:
    void hold(Hold hold)
    {
        std::lock_guard lock(m_mutex);
        m_holds.push_back(std::move(hold));
    }
    void fault(const QString &text)
    {
        std::lock_guard lock(m_mutex);
        m_faults << text;
    }
    void view(QueueView view)
    {
        std::lock_guard lock(m_mutex);
        m_views.push_back(std::move(view));
    }
    void health(double ms, bool ok)
    {
        std::lock_guard lock(m_mutex);
        m_healthMs.push_back(ms);
        if (!ok)
            ++m_healthFailures;
    }
    // The marker the last holder of a file left in it; set before its release is sent.
    QByteArray lastMarker(int file)
    {
        std::lock_guard lock(m_mutex);
        return m_markers[file];
    }
    void setLastMarker(int file, const QByteArray &marker)
    {
        std::lock_guard lock(m_mutex);
        m_markers[file] = marker;
    }

    std::vector<Hold> m_holds;
    QStringList m_faults;
    std::vector<QueueView> m_views;
    std::vector<double> m_healthMs;
    int m_healthFailures = 0;

private:
    std::mutex m_mutex;
    std::map<int, QByteArray> m_markers;
};

class StressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(waitForPortFile(server)); // the hook agents find the server through it
        const QString folder = server.sandbox() + QStringLiteral("/project");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < fileCount; ++i) {
            const QString path = folder + QStringLiteral("/file-%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            const QByteArray initial = "initial " + QByteArray::number(i) + '\n';
            ASSERT_TRUE(writeWhole(path, initial));
            files << QFileInfo(path).canonicalFilePath(); // the lock key the server answers with
            recorder.setLastMarker(i, initial);
        }
        hook = server.dataDir() + QStringLiteral("/bin/tavi-trelvo-hook.sh");
        ASSERT_TRUE(QFileInfo(hook).isExecutable());
    }

    int fileIndex(const QString &path) const { return int(files.indexOf(path)); }

    // Acquire, check the file holds the last holder's marker, write ours, wait a moment, check
    // nobody else wrote, release.
    void cycle(int agentNumber, int cycleNumber, int file, bool viaHook, std::mt19937 &random)
    {
        const QString agent =
            QStringLiteral("%1-%2").arg(viaHook ? "hook-agent" : "agent").arg(agentNumber, 3, 10, QLatin1Char('0'));
        const QString &path = files[file];
        const QString where = agent + QStringLiteral(" cycle ") + QString::number(cycleNumber) + u' ' + path;
        Hold hold{agent, file, secondsSince(origin), {}, {}};

        if (viaHook) {
            const ChildRun pre = runHookScript(hook, "pre", agent, path, server.sandbox(), acquireWait + 5);
            if (pre.exitCode != 0 || !pre.err.isEmpty()) {
                recorder.fault(where + QStringLiteral(": hook pre exited ") + QString::number(pre.exitCode) +
                               QStringLiteral(": ") + QString::fromUtf8(pre.err));
                recorder.hold(hold);
                return;
            }
        } else {
            const HttpReply reply = httpGet(
                server.port(), lockTarget("/acquire", path, agent, "&timeout=" + QByteArray::number(acquireWait)),
                acquireWait + 5);
            if (reply.status != 200 || reply.json.value("status", "") != "GRANTED" ||
                reply.json.value("file", "") != toStd(path)) {
                recorder.fault(where + QStringLiteral(": acquire answered ") + QString::number(reply.status) + u' ' +
                               QString::fromUtf8(reply.body.trimmed()));
                recorder.hold(hold);
                return;
            }
        }
        hold.granted = secondsSince(origin);

        const QByteArray found = readWhole(path);
        if (found != recorder.lastMarker(file))
            recorder.fault(where + QStringLiteral(": found \"") + QString::fromUtf8(found.trimmed()) +
                           QStringLiteral("\" instead of the last holder's marker"));
        const QByteArray marker = agent.toUtf8() + " cycle " + QByteArray::number(cycleNumber) + '\n';
        if (!writeWhole(path, marker))
            recorder.fault(where + QStringLiteral(": cannot write the file"));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        const QByteArray after = readWhole(path);
        if (after != marker)
            recorder.fault(where + QStringLiteral(": another marker appeared while locked: \"") +
                           QString::fromUtf8(after.trimmed()) + u'"');
        recorder.setLastMarker(file, marker);

        hold.released = secondsSince(origin);
        if (viaHook) {
            const ChildRun post = runHookScript(hook, "post", agent, path, server.sandbox(), 20);
            if (post.exitCode != 0 || !post.err.isEmpty())
                recorder.fault(where + QStringLiteral(": hook post exited ") + QString::number(post.exitCode) +
                               QStringLiteral(": ") + QString::fromUtf8(post.err));
        } else {
            const HttpReply reply = httpGet(server.port(), lockTarget("/release", path, agent), 15);
            if (reply.status != 200 || reply.json.value("status", "") != "RELEASED")
                recorder.fault(where + QStringLiteral(": release answered ") + QString::number(reply.status) + u' ' +
                               QString::fromUtf8(reply.body.trimmed()));
        }
        recorder.hold(hold);
    }

    void pollStatus()
    {
        while (!agentsDone) {
            QueueView view;
            view.sent = secondsSince(origin);
            const HttpReply reply = server.get("/status", 10);
            view.received = secondsSince(origin);
            if (reply.status != 200) {
                recorder.fault(QStringLiteral("/status answered ") + QString::number(reply.status));
            } else {
                if (reply.json.value("tripped", false))
                    recorder.fault(QStringLiteral("the trelvo deployed: ") +
                                   toQString(reply.json.value("trip_reason", std::string())));
                for (const Json &waiter : reply.json["queue"])
                    view.waiters.emplace_back(fileIndex(toQString(waiter["file"].get<std::string>())),
                                              toQString(waiter["agent"].get<std::string>()));
                recorder.view(std::move(view));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void pollHealth()
    {
        while (!agentsDone) {
            const auto start = Steady::now();
            const HttpReply reply = server.get("/health", 5);
            recorder.health(secondsSince(start) * 1000, reply.status == 200);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    HeadlessServer server;
    QStringList files;
    QString hook;
    Recorder recorder;
    Steady::time_point origin = Steady::now();
    std::atomic<bool> agentsDone = false;
};

// The request of `agent` on `file` that was waiting at some moment between `from` and `to`; none
// when no request, or more than one, fits.
const Hold *waitingRequest(const std::vector<const Hold *> &ofAgent, int file, double from, double to)
{
    const Hold *found = nullptr;
    for (const Hold *hold : ofAgent) {
        if (hold->file != file || hold->requested > to || !hold->granted || *hold->granted < from)
            continue;
        if (found)
            return nullptr;
        found = hold;
    }
    return found;
}

TEST_F(StressTest, TwoHundredAgentsNeverShareAFileAndWaitersAreServedInArrivalOrder)
{
    // Every file is drawn exactly 20 times, in a shuffled order, so no file nears the rate limit.
    // A fixed seed keeps the draw the same from run to run; the interleaving is the server's.
    const unsigned seed = 20261231;
    std::vector<int> deck;
    for (int i = 0; i < agentCount * cyclesPerAgent; ++i)
        deck.push_back(i % fileCount);
    std::shuffle(deck.begin(), deck.end(), std::mt19937(seed));

    origin = Steady::now();
    std::thread status([this] { pollStatus(); });
    std::thread health([this] { pollHealth(); });
    std::vector<std::thread> agents;
    std::atomic<int> unfinished = 0;
    for (int a = 0; a < agentCount; ++a) {
        agents.emplace_back([&, a] {
            std::mt19937 random(seed + unsigned(a));
            for (int c = 0; c < cyclesPerAgent; ++c) {
                if (secondsSince(origin) > runBudget) {
                    unfinished += cyclesPerAgent - c;
                    return;
                }
                cycle(a, c, deck[size_t(a * cyclesPerAgent + c)], a % hookEvery == 0, random);
            }
        });
    }
    for (std::thread &agent : agents)
        agent.join();
    const double elapsed = secondsSince(origin);
    agentsDone = true;
    status.join();
    health.join();

    ASSERT_EQ(unfinished, 0) << "cycles not started within " << runBudget << " s";
    EXPECT_TRUE(recorder.m_faults.isEmpty())
        << recorder.m_faults.size() << " faults, first: " << recorder.m_faults.mid(0, 10).join(u'\n').toStdString();
    std::vector<Hold> &holds = recorder.m_holds;
    ASSERT_EQ(holds.size(), size_t(agentCount * cyclesPerAgent));

    // Never two holders of one file at once: the spans from "grant in hand" to "release sent"
    // lie inside the real lock spans, so any overlap between them is a real double grant.
    std::map<int, std::vector<const Hold *>> byFile;
    std::map<QString, std::vector<const Hold *>> byAgent;
    for (const Hold &hold : holds) {
        byFile[hold.file].push_back(&hold);
        byAgent[hold.agent].push_back(&hold);
    }
    int overlaps = 0;
    for (auto &[file, list] : byFile) {
        std::sort(list.begin(), list.end(), [](const Hold *a, const Hold *b) { return a->granted < b->granted; });
        for (size_t i = 1; i < list.size(); ++i) {
            const Hold *previous = list[i - 1];
            const Hold *next = list[i];
            if (previous->released && next->granted && *next->granted < *previous->released) {
                ++overlaps;
                ADD_FAILURE() << next->agent.toStdString() << " was granted " << files[file].toStdString() << " at "
                              << *next->granted << " s while " << previous->agent.toStdString() << " held it until "
                              << *previous->released << " s";
            }
        }
    }
    EXPECT_EQ(overlaps, 0);

    // First come, first served. A request listed as waiting in a /status answer had arrived
    // before that answer came back: it must be granted before every request on the same file
    // that was sent later, and before the waiters listed behind it.
    int orderedPairs = 0;
    int orderViolations = 0;
    auto mustPrecede = [&](const Hold *first, const Hold *second, const char *why) {
        ++orderedPairs;
        if (*first->granted < *second->granted)
            return;
        if (++orderViolations <= 10)
            ADD_FAILURE() << files[first->file].toStdString() << ": " << second->agent.toStdString()
                          << " was granted before " << first->agent.toStdString() << " (" << why << ")";
    };
    int strangeWaiters = 0;
    for (const QueueView &view : recorder.m_views) {
        std::map<int, std::vector<const Hold *>> waitingByFile;
        for (const auto &[file, agent] : view.waiters) {
            if (file < 0) {
                ++strangeWaiters; // a file nobody asked for
                continue;
            }
            if (const Hold *hold = waitingRequest(byAgent[agent], file, view.sent, view.received))
                waitingByFile[file].push_back(hold);
        }
        for (const auto &[file, waiting] : waitingByFile) {
            for (size_t i = 1; i < waiting.size(); ++i)
                mustPrecede(waiting[i - 1], waiting[i], "listed behind it");
            for (const Hold *later : byFile[file]) {
                if (later->requested > view.received && later->granted)
                    mustPrecede(waiting.back(), later, "sent after it was seen waiting");
            }
        }
    }
    EXPECT_EQ(orderViolations, 0);
    EXPECT_EQ(strangeWaiters, 0) << "/status listed waiters on files nobody asked for";
    EXPECT_GT(orderedPairs, 0) << "no queue was ever observed: the run did not test the hand-off order";

    // /health answered throughout (how quickly is for the benchmarks; the figures are printed).
    ASSERT_FALSE(recorder.m_healthMs.empty());
    std::vector<double> healthMs = recorder.m_healthMs;
    std::sort(healthMs.begin(), healthMs.end());
    const double slowest = healthMs.back();
    const double medianHealth = healthMs[healthMs.size() / 2];
    EXPECT_EQ(recorder.m_healthFailures, 0);

    // Nothing left behind, nothing tripped, and every grant counted exactly once.
    const HttpReply end = server.get("/status");
    ASSERT_EQ(end.status, 200);
    EXPECT_EQ(end.json["locks"], Json::array());
    EXPECT_EQ(end.json["queue"], Json::array());
    EXPECT_EQ(end.json["tripped"], false);
    EXPECT_EQ(end.json["locks_granted"], agentCount * cyclesPerAgent);
    EXPECT_GT(end.json["conflicts_blocked"].get<int>(), 0);
    EXPECT_FALSE(server.log().contains(QStringLiteral("TRIPPED")));

    std::printf("stress: %d cycles in %.1f s, %d conflicts queued, %zu queue views, %d ordered pairs checked, "
                "/health median %.1f ms, slowest %.1f ms of %zu\n",
                agentCount * cyclesPerAgent, elapsed, end.json["conflicts_blocked"].get<int>(), recorder.m_views.size(),
                orderedPairs, medianHealth, slowest, recorder.m_healthMs.size());
}

} // namespace
} // namespace tt::test
