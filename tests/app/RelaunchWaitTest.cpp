// A relaunched instance waits for the one that started it: until that process has ended and the
// data folder's lock is free, at most ten seconds.

#include "app/RelaunchWait.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <sys/wait.h>
#include <unistd.h>

namespace tt {
namespace {

// A scripted previous instance on a clock that only moves when the waiter pauses.
class ScriptedInstance : public PreviousInstance
{
public:
    ScriptedInstance(qint64 endsAtMs, qint64 lockFreeAtMs) : m_endsAt(endsAtMs), m_lockFreeAt(lockFreeAtMs) {}

    bool isRunning(qint64) override { return m_nowMs < m_endsAt; }
    bool tryTakeLock() override
    {
        ++lockAttempts;
        if (m_nowMs < m_lockFreeAt)
            return false;
        lockTakenAtMs = m_nowMs;
        return true;
    }
    void pause(int milliseconds) override { m_nowMs += milliseconds; }
    qint64 elapsedMs() const override { return m_nowMs; }

    int lockAttempts = 0;
    qint64 lockTakenAtMs = -1;

private:
    qint64 m_nowMs = 0;
    qint64 m_endsAt;
    qint64 m_lockFreeAt;
};

TEST(RelaunchWaitTest, WaitsForTheEndAndTheFreeLockWithinTheLimit)
{
    struct Case {
        const char *name;
        qint64 endsAtMs;
        qint64 lockFreeAtMs;
        RelaunchWait expected;
        qint64 takenAtMs; // -1: never
    };
    const Case cases[] = {
        {"already gone", 0, 0, RelaunchWait::lockTaken, 0},
        {"ends while we wait", 700, 700, RelaunchWait::lockTaken, 700},
        {"gone, but another process still holds the folder", 300, 2000, RelaunchWait::lockTaken, 2000},
        {"lock free while it still runs (it let go on quit)", 1500, 0, RelaunchWait::lockTaken, 1500},
        {"never ends", 1'000'000, 0, RelaunchWait::timedOut, -1},
        {"ends but never lets go", 100, 1'000'000, RelaunchWait::timedOut, -1},
        {"ends just at the limit", 10'000, 10'000, RelaunchWait::lockTaken, 10'000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInstance previous(c.endsAtMs, c.lockFreeAtMs);
        EXPECT_EQ(waitForPreviousInstance(4242, previous, 10'000, 50), c.expected);
        EXPECT_EQ(previous.lockTakenAtMs, c.takenAtMs);
        EXPECT_LE(previous.elapsedMs(), 10'000) << "waited past the limit";
    }
}

TEST(RelaunchWaitTest, NeverTakesTheLockWhileThePreviousInstanceRuns)
{
    // Taking it early would leave two instances on one folder for a moment.
    ScriptedInstance previous(1000, 0);
    waitForPreviousInstance(4242, previous, 10'000, 50);
    EXPECT_EQ(previous.lockTakenAtMs, 1000);
    EXPECT_EQ(previous.lockAttempts, 1);
}

TEST(RelaunchWaitTest, AProcessHasEndedOnceItIsAZombieOrGone)
{
    EXPECT_TRUE(processIsRunning(::getpid()));
    EXPECT_FALSE(processIsRunning(0));
    EXPECT_FALSE(processIsRunning(-5));
    EXPECT_FALSE(processIsRunning(qint64(1) << 40));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    // Not reaped yet: a zombie, which is as good as gone for a relaunch.
    for (int i = 0; i < 200 && processIsRunning(child); ++i)
        ::usleep(10'000);
    EXPECT_FALSE(processIsRunning(child));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(processIsRunning(child));
}

} // namespace
} // namespace tt
