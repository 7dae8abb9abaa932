#include "core/WhenFinished.h"

#include "common/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>

namespace tt::test {
namespace {

TEST(WhenFinishedTest, ResultComesBackOnTheReceiversThreadAfterTheWork)
{
    QThreadPool pool;
    QObject receiver;
    std::atomic<QThread *> workThread = nullptr;
    std::optional<int> result;
    QThread *doneThread = nullptr;
    runThen(
        &receiver, &pool,
        [&] {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int value) {
            result = value;
            doneThread = QThread::currentThread();
        });
    EXPECT_FALSE(result.has_value()) << "delivered before the event loop ran";
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 42);
    EXPECT_EQ(doneThread, QThread::currentThread());
    EXPECT_NE(workThread.load(), QThread::currentThread());
}

TEST(WhenFinishedTest, AFutureFinishedBeforehandIsStillHandedOver)
{
    QObject receiver;
    int calls = 0;
    whenFinished(&receiver, QtFuture::makeReadyFuture(7), [&](const QFuture<int> &future) {
        ++calls;
        EXPECT_EQ(future.result(), 7);
    });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

// A view closed while its work still runs: nothing is delivered to it, nothing crashes.
TEST(WhenFinishedTest, AReceiverGoneBeforeTheWorkEndsHearsNothing)
{
    QThreadPool pool;
    QSemaphore release;
    auto receiver = std::make_unique<QObject>();
    bool called = false;
    runThen(
        receiver.get(), &pool, [&] { release.acquire(); }, [&] { called = true; });
    receiver.reset();
    release.release();
    ASSERT_TRUE(pool.waitForDone(5000));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(called);
}

} // namespace
} // namespace tt::test
