// The end of the process: background work gets a bounded time, then the process ends anyway.

#include "app/ProcessSetup.h"

#include "core/WorkPools.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <unistd.h>

namespace tt {
namespace {

TEST(ProcessSetupTest, AJobThatOutlastsTheLimitDoesNotHoldTheEndUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without the bound the wait ends with the job and the statement goes on to status 0.
    EXPECT_EXIT(
        {
            WorkPools::largeCopies().start([] { QThread::sleep(6); });
            finishBackgroundWork(7);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(7), "");

    // Work that finishes in time is waited for, and the caller goes on.
    EXPECT_EXIT(
        {
            WorkPools::snapshots().start([] { QThread::msleep(200); });
            finishBackgroundWork(7);
            ::_exit(WorkPools::waitForDone(QDeadlineTimer(0)) ? 0 : 8);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tt
