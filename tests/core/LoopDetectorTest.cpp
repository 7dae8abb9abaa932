#include "core/LoopDetector.h"

#include <gtest/gtest.h>

#include <QHash>

#include <algorithm>
#include <random>

using namespace tt;
using Kind = LoopDetector::Verdict::Kind;

namespace {

const QDateTime t0(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
const QString path = "/work/project/src/main.cpp";

QDateTime at(double seconds)
{
    return t0.addMSecs(qint64(seconds * 1000));
}

// Notes one hash per step, one second apart, and returns the verdict of each step.
std::vector<std::optional<LoopDetector::Verdict>>
notes(LoopDetector &detector, const std::vector<std::pair<QString, QString>> &agentHashes, double start = 0)
{
    std::vector<std::optional<LoopDetector::Verdict>> verdicts;
    for (const auto &[agent, hash] : agentHashes)
        verdicts.push_back(detector.noteState(path, hash, agent, at(start + double(verdicts.size()))));
    return verdicts;
}

} // namespace

TEST(LoopDetector, RateRuleAllowsFortyAcquiresAMinute)
{
    LoopDetector detector;
    for (int i = 0; i < 40; ++i) {
        ASSERT_FALSE(detector.noteRequest(path, at(i)).has_value()) << i;
        EXPECT_FALSE(detector.noteRequest("/work/project/other.cpp", at(i)).has_value());
    }
    const auto verdict = detector.noteRequest(path, at(40));
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(*verdict, (LoopDetector::Verdict{
                            Kind::rate, "Runaway edits on main.cpp: 41 edit requests in 60s", "main.cpp", 41, {}}));
    EXPECT_EQ(detector.requestCount(path), 41);
}

TEST(LoopDetector, RateRuleCountsOnlyTheLastMinute)
{
    LoopDetector detector;
    detector.noteRequest(path, at(0));
    for (int i = 0; i < 39; ++i)
        detector.noteRequest(path, at(30));
    // At 60 s the first request is exactly a minute old and no longer counts.
    EXPECT_FALSE(detector.noteRequest(path, at(60)).has_value());
    EXPECT_EQ(detector.requestCount(path), 40);
    const auto verdict = detector.noteRequest(path, at(60));
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->count, 41);
}

TEST(LoopDetector, StallOnTheSixthIdenticalNote)
{
    LoopDetector detector;
    auto verdicts = notes(detector, {{"a", "H"}, {"a", "H"}, {"a", "H"}, {"a", "H"}, {"a", "H"}, {"b", "H"}});
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(verdicts[std::size_t(i)].has_value()) << i;
    ASSERT_TRUE(verdicts[5].has_value());
    EXPECT_EQ(
        *verdicts[5],
        (LoopDetector::Verdict{
            Kind::stall, "No progress on main.cpp: 6 edit attempts in a row left it unchanged", "main.cpp", 6, {}}));
    EXPECT_EQ(detector.revisitCount(path), 0);

    // The run keeps counting past the limit.
    EXPECT_EQ(detector.noteState(path, "H", "a", at(10))->count, 7);
}

TEST(LoopDetector, DifferentHashRestartsTheStallRun)
{
    LoopDetector detector;
    notes(detector, {{"a", "H"}, {"a", "H"}, {"a", "H"}, {"a", "H"}, {"a", "H"}});
    EXPECT_EQ(detector.stallRun(path), 5);
    EXPECT_FALSE(detector.noteState(path, "G", "a", at(5)).has_value());
    EXPECT_EQ(detector.stallRun(path), 1);
    // Back to H is a revisit, not a continued run: five more H notes make six in a row.
    auto verdicts = notes(detector, {{"a", "H"}, {"a", "H"}, {"a", "H"}, {"a", "H"}, {"a", "H"}}, 6);
    EXPECT_EQ(detector.stallRun(path), 5);
    for (const auto &verdict : verdicts)
        EXPECT_FALSE(verdict.has_value());
    EXPECT_EQ(detector.noteState(path, "H", "a", at(20))->kind, Kind::stall);
}

TEST(LoopDetector, OneAgentGoingBackIsOscillation)
{
    LoopDetector detector;
    auto verdicts = notes(detector, {{"a", "A"}, {"a", "B"}, {"a", "A"}, {"a", "B"}});
    for (const auto &verdict : verdicts)
        EXPECT_FALSE(verdict.has_value());
    EXPECT_EQ(detector.revisitCount(path), 2);

    const auto verdict = detector.noteState(path, "A", "a", at(4));
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(*verdict, (LoopDetector::Verdict{Kind::oscillation,
                                               "Edit loop on main.cpp: it went back to an earlier version 3 times",
                                               "main.cpp",
                                               3,
                                               {}}));
}

TEST(LoopDetector, TwoAgentsRevertingEachOtherIsTugOfWar)
{
    LoopDetector detector;
    auto verdicts = notes(detector, {{"zed", "A"}, {"amy", "B"}, {"zed", "A"}, {"amy", "B"}, {"zed", "A"}});
    ASSERT_TRUE(verdicts[4].has_value());
    const LoopDetector::Verdict &verdict = *verdicts[4];
    EXPECT_EQ(verdict.kind, Kind::tugOfWar);
    EXPECT_EQ(verdict.count, 3);
    EXPECT_EQ(verdict.agents, QStringList({"amy", "zed"}));
    EXPECT_EQ(verdict.reason, "Tug-of-war on main.cpp: amy and zed keep reverting each other (3 reverts)");
    EXPECT_EQ(verdict.localized(), "Tug-of-war on main.cpp: amy & zed keep reverting each other (3 reverts)");
}

TEST(LoopDetector, RevisitCountsTheAgentsSinceTheEarlierVersionAndTheCaller)
{
    struct Case {
        const char *name;
        std::vector<std::pair<QString, QString>> notes; // the third revisit comes last
        Kind kind;
        QStringList agents;
    };
    const std::vector<Case> cases = {
        // "old" wrote a version before the one "a" keeps returning to: not part of the loop.
        {"agents before the earlier version",
         {{"old", "X"}, {"a", "A"}, {"a", "B"}, {"a", "A"}, {"a", "B"}, {"a", "A"}},
         Kind::oscillation,
         {}},
        // "b" first appears with the third revisit: only the calling agent brings it in.
        {"caller", {{"a", "A"}, {"a", "B"}, {"a", "A"}, {"a", "B"}, {"b", "A"}}, Kind::tugOfWar, {"a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopDetector detector;
        const auto verdicts = notes(detector, c.notes);
        ASSERT_TRUE(verdicts.back().has_value());
        EXPECT_EQ(verdicts.back()->kind, c.kind);
        EXPECT_EQ(verdicts.back()->count, 3);
        EXPECT_EQ(verdicts.back()->agents, c.agents);
    }
}

TEST(LoopDetector, ImmediatePreviousStateIsNoRevisit)
{
    // A, B, B, A: the return to A is one revisit; B after B is a stall step, not a revisit.
    LoopDetector detector;
    notes(detector, {{"a", "A"}, {"a", "B"}, {"a", "B"}});
    EXPECT_EQ(detector.revisitCount(path), 0);
    detector.noteState(path, "A", "a", at(3));
    EXPECT_EQ(detector.revisitCount(path), 1);
}

TEST(LoopDetector, LocalizedMessagesOfEveryKind)
{
    const std::vector<std::pair<LoopDetector::Verdict, QString>> table = {
        {{Kind::oscillation, "", "f.txt", 3, {}}, "Edit loop on f.txt: it went back to an earlier version 3 times"},
        {{Kind::tugOfWar, "", "f.txt", 4, {"a", "b", "c"}},
         "Tug-of-war on f.txt: a & b & c keep reverting each other (4 reverts)"},
        {{Kind::stall, "", "f.txt", 6, {}}, "No progress on f.txt: 6 edit attempts in a row left it unchanged"},
        {{Kind::rate, "", "f.txt", 41, {}}, "Runaway edits on f.txt: 41 edit requests in 60s"},
        {{Kind::tugOfWar, "", "f.txt", 1, {"a", "b"}},
         "Tug-of-war on f.txt: a & b keep reverting each other (1 revert)"},
    };
    for (const auto &[verdict, text] : table)
        EXPECT_EQ(verdict.localized(), text);
    EXPECT_EQ(LoopDetector::Verdict::kindName(Kind::oscillation), "oscillation");
    EXPECT_EQ(LoopDetector::Verdict::kindName(Kind::tugOfWar), "tugOfWar");
    EXPECT_EQ(LoopDetector::Verdict::kindName(Kind::stall), "stall");
    EXPECT_EQ(LoopDetector::Verdict::kindName(Kind::rate), "rate");
}

TEST(LoopDetector, SamplesOutsideTheWindowAreForgotten)
{
    LoopDetector detector;
    notes(detector, {{"a", "A"}, {"a", "B"}});
    // Six minutes later: A is neither the last state nor an earlier version.
    EXPECT_FALSE(detector.noteState(path, "B", "a", at(360)).has_value());
    EXPECT_EQ(detector.stallRun(path), 1);
    EXPECT_FALSE(detector.noteState(path, "A", "a", at(361)).has_value());
    EXPECT_EQ(detector.revisitCount(path), 0);
}

TEST(LoopDetector, PruneDropsAgedHistory)
{
    LoopDetector detector;
    notes(detector, {{"a", "A"}, {"a", "B"}, {"a", "A"}, {"a", "A"}}); // samples at 0..3 s
    detector.noteRequest(path, at(3));
    detector.noteRequest("/work/project/req-only", at(3));
    EXPECT_EQ(detector.stallRun(path), 2);

    detector.prune(at(62.9));
    EXPECT_EQ(detector.requestCount(path), 1);
    detector.prune(at(63)); // exactly a minute old
    EXPECT_EQ(detector.requestCount(path), 0);
    EXPECT_EQ(detector.requestCount("/work/project/req-only"), 0);
    EXPECT_EQ(detector.sampleCount(path), 4);

    detector.prune(at(301.5)); // samples at 0 and 1 s are 300 s old or more
    EXPECT_EQ(detector.sampleCount(path), 2);
    EXPECT_EQ(detector.revisitCount(path), 1);
    EXPECT_EQ(detector.stallRun(path), 2);

    detector.prune(at(303));
    EXPECT_TRUE(detector.isEmpty());
    EXPECT_FALSE(detector.stallRun(path).has_value());
    // A fresh run starts at 1.
    detector.noteState(path, "A", "a", at(304));
    EXPECT_EQ(detector.stallRun(path), 1);
}

TEST(LoopDetector, ClearHistoriesKeepsLimits)
{
    LoopDetector detector;
    detector.stallLimit = 2;
    notes(detector, {{"a", "A"}});
    detector.noteRequest(path, at(0));
    detector.clearHistories();
    EXPECT_TRUE(detector.isEmpty());
    EXPECT_FALSE(detector.noteState(path, "A", "a", at(1)).has_value());
    EXPECT_EQ(detector.noteState(path, "A", "a", at(2))->count, 2);
    detector.prune(at(1000)); // nothing left scheduled from before the clear
    EXPECT_TRUE(detector.isEmpty());
}

TEST(LoopDetector, PruneLeavesExactlyTheRecentHistory)
{
    // Random notes and requests on a few paths; after every prune the histories hold exactly
    // what is still inside its window, however the paths' entries interleave in time.
    std::mt19937 random(7);
    LoopDetector detector;
    const QStringList paths = {"/p/a", "/p/b", "/p/c", "/p/d"};
    QHash<QString, std::vector<qint64>> requestTimes;
    QHash<QString, std::vector<qint64>> noteTimes;
    qint64 nowMs = 0;
    int mostSamples = 0;
    for (int step = 0; step < 4000; ++step) {
        nowMs += std::uniform_int_distribution<qint64>(0, 1200)(random);
        const QString path = paths[std::uniform_int_distribution<qsizetype>(0, paths.size() - 1)(random)];
        const int action = std::uniform_int_distribution<int>(0, 9)(random);
        if (action < 3) {
            detector.noteRequest(path, t0.addMSecs(nowMs));
            requestTimes[path].push_back(nowMs);
        } else if (action < 6) {
            detector.noteState(path, QString("h%1").arg(action), "agent", t0.addMSecs(nowMs));
            noteTimes[path].push_back(nowMs);
        } else if (action == 9 && step % 50 == 0) {
            // A quiet spell long enough for some paths to age out completely.
            nowMs += 200'000;
        } else {
            detector.prune(t0.addMSecs(nowMs));
            bool anyHistory = false;
            for (const QString &p : paths) {
                const auto recent = [&](const std::vector<qint64> &times, qint64 windowMs) {
                    return int(
                        std::count_if(times.begin(), times.end(), [&](qint64 at) { return nowMs - at < windowMs; }));
                };
                const int requests = recent(requestTimes[p], 60'000);
                const int samples = std::min(40, recent(noteTimes[p], 300'000));
                ASSERT_EQ(detector.requestCount(p), requests) << step;
                ASSERT_EQ(detector.sampleCount(p), samples) << step;
                mostSamples = std::max(mostSamples, samples);
                ASSERT_EQ(detector.stallRun(p).has_value(), samples > 0) << step;
                anyHistory = anyHistory || requests > 0 || samples > 0 || detector.revisitCount(p) > 0;
            }
            ASSERT_EQ(detector.isEmpty(), !anyHistory) << step;
        }
    }
    EXPECT_EQ(mostSamples, 40); // the walk reached the cap on kept samples
}
