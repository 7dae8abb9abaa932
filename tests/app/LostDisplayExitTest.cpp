// The exit a lost X connection makes from inside the event loop: it runs the controller's
// shutdown and gives background work a bounded time, as SIGTERM does; off the main thread it
// removes the port file only while the file names this process's port.

#include "app/LostDisplayExit.h"

#include "common/TestFiles.h"
#include "core/WorkPools.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tt {
namespace {

TEST(LostDisplayExitTest, OffTheMainThreadRemovesThePortFileOnlyWhileItNamesOurPort)
{
    struct Case {
        const char *name;
        QByteArray content; // empty: no file
        std::uint16_t ourPort;
        bool removed;
    };
    const Case cases[] = {
        {"our port", "49152\n", 49152, true},
        {"another instance's port", "49153\n", 49152, false},
        {"a longer port that starts with ours", "491520\n", 49152, false},
        {"not listening", "49152\n", 0, false},
        {"no file", "", 49152, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dataDir;
        const QString portFile = dataDir.filePath(QStringLiteral("port"));
        if (!c.content.isEmpty())
            test::writeFile(portFile, c.content);
        LostDisplayExit::arm(dataDir.path(), [] {});
        LostDisplayExit::setPort(c.ourPort);
        EXPECT_EQ(LostDisplayExit::removePortFile(), c.removed);
        EXPECT_EQ(QFile::exists(portFile), !c.content.isEmpty() && !c.removed);
        LostDisplayExit::disarm();
    }
}

TEST(LostDisplayExitTest, AnExitFromInsideTheLoopShutsDownAndWaitsABoundedTime)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    // A job that outlasts the limit, such as a read of a hung network file: without the bound
    // the pool's destructor waits for it and the exit goes on with its own status, 3.
    EXPECT_EXIT(
        {
            LostDisplayExit::arm(dir.path(), [] { std::fputs("controller shut down\n", stderr); });
            WorkPools::snapshots().start([] { QThread::sleep(6); });
            std::exit(3);
        },
        ::testing::ExitedWithCode(1), "controller shut down");

    // After the ordinary shutdown an exit is the planned one: nothing runs again.
    EXPECT_EXIT(
        {
            LostDisplayExit::arm(dir.path(), [] { std::_Exit(9); });
            LostDisplayExit::disarm();
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
} // namespace tt
