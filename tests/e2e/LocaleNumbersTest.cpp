#include "common/GermanLocale.h"
#include "common/HeadlessServer.h"
#include "common/LoopbackHttp.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>
#include <span>
#include <vector>

namespace tt::test {
namespace {

// The server under a locale that writes "2,5" still reads the API's and the options' numbers
// with a decimal point: each waiter gives up after its own timeout, and the lock lasts its
// lifetime.
TEST(LocaleNumbersTest, TimeoutsAndTheLockLifetimeReadTheSameUnderAGermanLocale)
{
    const GermanLocale german;
    TT_REQUIRE_GERMAN_LOCALE(german);
    ASSERT_EQ(german.childDecimalPoint(), QStringLiteral(",")) << "children do not see the German locale";

    HeadlessServer::Setup setup;
    setup.extraArguments = {QStringLiteral("--lock-ttl"), QStringLiteral("3.5")};
    setup.extraEnvironment = german.environment();
    HeadlessServer server(setup);
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    const QString file = server.sandbox() + QStringLiteral("/shared.txt");
    writeFile(file, "text\n");
    const auto acquire = [&](const char *agent, const char *timeout) {
        return "/acquire?file=" + queryValue(file) + "&agent=" + agent + "&timeout=" + timeout;
    };
    ASSERT_EQ(server.get(acquire("holder", "0")).status, 200);

    struct Waiter {
        const char *timeout;
        double seconds;
        std::unique_ptr<PendingRequest> request;
        qint64 answeredMs = -1;
        HttpReply reply;
    };
    std::vector<Waiter> waiters;
    for (const auto &[timeout, seconds] : {std::pair{"0.9", 0.9}, {"2", 2.0}, {"2.5", 2.5}, {"10", 10.0}})
        waiters.push_back({timeout, seconds, nullptr, -1, {}});
    QElapsedTimer clock;
    clock.start();
    for (Waiter &waiter : waiters) {
        const QByteArray agent = QByteArray("waiter-") + waiter.timeout;
        waiter.request = std::make_unique<PendingRequest>(
            server.port(), requestHead("GET", acquire(agent.constData(), waiter.timeout), server.port()));
    }
    // The time each answer comes, measured from before any was sent: a server timer is never
    // started before its request arrives, so no answer may come before its own timeout.
    for (int open = int(waiters.size()); open > 0 && clock.elapsed() < 20000;) {
        for (Waiter &waiter : waiters) {
            if (waiter.answeredMs < 0 && waiter.request->readyWithin(0.002)) {
                waiter.answeredMs = clock.elapsed();
                waiter.reply = waiter.request->finish();
                --open;
            }
        }
    }
    for (const Waiter &waiter : waiters)
        ASSERT_GE(waiter.answeredMs, 0) << waiter.timeout << ": no answer\n" << server.log().toStdString();
    for (const Waiter &waiter : std::span(waiters).first(3)) {
        SCOPED_TRACE(waiter.timeout);
        EXPECT_EQ(waiter.reply.status, 408) << waiter.reply.body.toStdString();
        EXPECT_GE(waiter.answeredMs, qint64(waiter.seconds * 1000) - 50) << "gave up before its timeout";
    }
    EXPECT_LT(waiters[0].answeredMs, waiters[1].answeredMs);
    EXPECT_LT(waiters[1].answeredMs, waiters[2].answeredMs);
    // The last one gets the file when the holder's 3.5 s are over (the default is 60).
    ASSERT_EQ(waiters[3].reply.status, 200) << waiters[3].reply.body.toStdString();
    EXPECT_GE(waiters[3].answeredMs, 3400);
    EXPECT_EQ(server.terminate(), 0);
}

} // namespace
} // namespace tt::test
