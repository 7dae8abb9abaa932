#include "server/KeepAwake.h"

#include "common/PrivateBus.h"
#include "common/StderrCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <tuple>
#include <unistd.h>
#include <utility>

using tt::KeepAwake;
using tt::LogindInhibitor;
using tt::PowerInhibitor;
using tt::test::PrivateBus;
using tt::test::StderrCapture;

namespace {

class FakeInhibitor final : public PowerInhibitor
{
public:
    Result inhibit(const QString &why) override
    {
        reasons << why;
        if (!failures.isEmpty())
            return {-1, failures.takeFirst()};
        return {nextFd++, {}};
    }
    void release(int fd) override { released << fd; }

    QStringList failures; // answered first, one per call
    QStringList reasons;
    QList<int> released;
    int nextFd = 40;
};

TEST(KeepAwakeTest, RepeatedCallsHoldOneInhibitionWithTheFirstReason)
{
    auto inhibitor = std::make_shared<FakeInhibitor>();
    KeepAwake keepAwake(inhibitor);
    QList<bool> changes;
    QObject::connect(&keepAwake, &KeepAwake::activeChanged, [&](bool active) { changes << active; });
    StderrCapture log;

    keepAwake.set(false, QStringLiteral("nothing held"));
    keepAwake.set(true, QStringLiteral("TaviTrelvo: 1 AI agent(s) running"));
    keepAwake.set(true, QStringLiteral("TaviTrelvo: 2 AI agent(s) running"));
    EXPECT_TRUE(keepAwake.isActive());
    keepAwake.set(false, QString());
    keepAwake.set(false, QString());

    EXPECT_FALSE(keepAwake.isActive());
    EXPECT_EQ(inhibitor->reasons, QStringList{QStringLiteral("TaviTrelvo: 1 AI agent(s) running")});
    EXPECT_EQ(inhibitor->released, QList<int>{40});
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("KEEP-AWAKE on (TaviTrelvo: 1 AI agent(s) running)"),
                                           QStringLiteral("KEEP-AWAKE off")}));
    EXPECT_EQ(changes, (QList<bool>{true, false}));
}

// An inhibitor whose answers come only when the test says so, as from a slow bus.
class SlowInhibitor final : public PowerInhibitor
{
public:
    Result inhibit(const QString &) override { return {-1, QStringLiteral("unused")}; }
    void inhibitAsync(const QString &why, Done done) override
    {
        reasons << why;
        pending = std::move(done);
    }
    void release(int fd) override { released << fd; }
    void answer(Result result) { std::exchange(pending, {})(result); }

    Done pending;
    QStringList reasons;
    QList<int> released;
};

TEST(KeepAwakeTest, TheAnswerIsAwaitedWithoutBlockingAndATurnOffMeanwhileReleasesIt)
{
    auto inhibitor = std::make_shared<SlowInhibitor>();
    KeepAwake keepAwake(inhibitor);
    StderrCapture log;

    keepAwake.set(true, QStringLiteral("one"));
    keepAwake.set(true, QStringLiteral("two")); // already asked: no second call
    EXPECT_EQ(inhibitor->reasons, QStringList{QStringLiteral("one")});
    EXPECT_FALSE(keepAwake.isActive());
    keepAwake.set(false, QString());
    inhibitor->answer({41, {}});
    EXPECT_FALSE(keepAwake.isActive());
    EXPECT_EQ(inhibitor->released, QList<int>{41});

    // Off and on again while the answer is on its way: the answer is kept.
    keepAwake.set(true, QStringLiteral("three"));
    keepAwake.set(false, QString());
    keepAwake.set(true, QStringLiteral("four"));
    inhibitor->answer({42, {}});
    EXPECT_TRUE(keepAwake.isActive());
    EXPECT_EQ(inhibitor->released, QList<int>{41});
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("KEEP-AWAKE on (three)")});

    // An answer after the object is gone is not leaked.
    auto gone = std::make_unique<KeepAwake>(inhibitor);
    gone->set(true, QStringLiteral("five"));
    gone.reset();
    inhibitor->answer({43, {}});
    EXPECT_EQ(inhibitor->released, (QList<int>{41, 43}));
}

TEST(KeepAwakeTest, AFailingBusIsLoggedOncePerRunOfFailures)
{
    auto inhibitor = std::make_shared<FakeInhibitor>();
    const QString noBus = QStringLiteral("org.freedesktop.DBus.Error.NoServer: no system bus");
    inhibitor->failures << noBus << noBus << noBus;
    KeepAwake keepAwake(inhibitor);
    StderrCapture log;
    for (int i = 0; i < 3; ++i)
        keepAwake.set(true, QStringLiteral("try"));
    EXPECT_EQ(inhibitor->reasons.size(), 3) << "every call tries again";
    keepAwake.set(true, QStringLiteral("works"));
    keepAwake.set(false, QString());
    inhibitor->failures << noBus;
    keepAwake.set(true, QStringLiteral("fails again"));
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("KEEP-AWAKE failed: ") + noBus, QStringLiteral("KEEP-AWAKE on (works)"),
                           QStringLiteral("KEEP-AWAKE off"), QStringLiteral("KEEP-AWAKE failed: ") + noBus}));
}

TEST(KeepAwakeTest, AFailureIsLoggedAndTheNextCallTriesAgain)
{
    auto inhibitor = std::make_shared<FakeInhibitor>();
    inhibitor->failures << QStringLiteral("org.freedesktop.DBus.Error.AccessDenied: not allowed");
    KeepAwake keepAwake(inhibitor);
    int changes = 0;
    QObject::connect(&keepAwake, &KeepAwake::activeChanged, [&] { ++changes; });
    StderrCapture log;

    keepAwake.set(true, QStringLiteral("first"));
    EXPECT_FALSE(keepAwake.isActive());
    EXPECT_EQ(changes, 0);
    keepAwake.set(false, QString()); // still inactive: nothing to release, nothing logged
    EXPECT_TRUE(inhibitor->released.isEmpty());

    keepAwake.set(true, QStringLiteral("second"));
    EXPECT_TRUE(keepAwake.isActive());
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("KEEP-AWAKE failed: org.freedesktop.DBus.Error.AccessDenied: not allowed"),
                           QStringLiteral("KEEP-AWAKE on (second)")}));
}

// logind's mock lists the inhibitors it holds and drops one when its descriptor is closed.
using Inhibitor = std::tuple<QString, QString, QString, QString>;

QList<Inhibitor> listInhibitors(QDBusConnection &bus)
{
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")));
    QList<Inhibitor> result;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    const auto argument = reply.arguments().first().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        argument.beginStructure();
        argument >> what >> who >> why >> mode >> uid >> pid;
        argument.endStructure();
        result << Inhibitor{what, who, why, mode};
    }
    argument.endArray();
    return result;
}

// Turns the event loop, which delivers the bus's answers, until `condition` holds.
bool waitFor(const std::function<bool()> &condition, int milliseconds = 5000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

TEST(KeepAwakeTest, LogindHoldsTheIdleInhibitorUntilItIsTurnedOff)
{
    PrivateBus bus;
    if (!bus.startMock(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1")))
        GTEST_SKIP() << "no private D-Bus with a logind mock here: " << bus.whyNot().toStdString();
    QDBusConnection client = bus.connect();
    KeepAwake keepAwake(std::make_shared<LogindInhibitor>(bus.connect()));
    StderrCapture log;

    keepAwake.set(true, QStringLiteral("TaviTrelvo: 2 AI agent(s) running"));
    ASSERT_TRUE(waitFor([&] { return keepAwake.isActive(); })) << log.text().toStdString();
    EXPECT_EQ(listInhibitors(client),
              (QList<Inhibitor>{{QStringLiteral("idle"), QStringLiteral("TaviTrelvo"),
                                 QStringLiteral("TaviTrelvo: 2 AI agent(s) running"), QStringLiteral("block")}}));

    keepAwake.set(false, QString());
    EXPECT_FALSE(keepAwake.isActive());
    EXPECT_TRUE(waitFor([&] { return listInhibitors(client).isEmpty(); })) << "the inhibitor was not released";
}

TEST(KeepAwakeTest, ABusWithoutLogindReportsTheDBusError)
{
    PrivateBus bus;
    if (!bus.started())
        GTEST_SKIP() << "no private D-Bus here: " << bus.whyNot().toStdString();
    KeepAwake keepAwake(std::make_shared<LogindInhibitor>(bus.connect()));
    StderrCapture log;

    keepAwake.set(true, QStringLiteral("agents running"));
    ASSERT_TRUE(waitFor([&] { return !log.messages().isEmpty(); }));
    EXPECT_FALSE(keepAwake.isActive());
    const QStringList messages = log.messages();
    ASSERT_EQ(messages.size(), 1) << log.text().toStdString();
    EXPECT_TRUE(
        messages[0].startsWith(QStringLiteral("KEEP-AWAKE failed: org.freedesktop.DBus.Error.ServiceUnknown: ")))
        << messages[0].toStdString();
}

// Passes every call on to `real` and counts the requests for an inhibition.
class CountingInhibitor final : public PowerInhibitor
{
public:
    explicit CountingInhibitor(std::shared_ptr<PowerInhibitor> real) : m_real(std::move(real)) {}
    Result inhibit(const QString &why) override
    {
        ++calls;
        return m_real->inhibit(why);
    }
    void inhibitAsync(const QString &why, Done done) override
    {
        ++calls;
        m_real->inhibitAsync(why, std::move(done));
    }
    void release(int fd) override { m_real->release(fd); }

    int calls = 0;

private:
    std::shared_ptr<PowerInhibitor> m_real;
};

TEST(KeepAwakeTest, WithNoBusAtAllEveryChangeTriesAgainAndTheFailureIsLoggedOnce)
{
    QTemporaryDir dir;
    QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus-here")), QStringLiteral("tt-no-bus"));
    ASSERT_FALSE(noBus.isConnected());
    auto inhibitor = std::make_shared<CountingInhibitor>(std::make_shared<LogindInhibitor>(noBus));
    KeepAwake keepAwake(inhibitor);
    StderrCapture log;

    // A change while a call is out asks nothing new, so a new call shows the one before it
    // was answered.
    for (int call = 1; call <= 3; ++call) {
        ASSERT_TRUE(waitFor([&] {
            keepAwake.set(true, QStringLiteral("TaviTrelvo: %1 AI agent(s) running").arg(call));
            return inhibitor->calls == call;
        })) << "call "
            << call - 1 << " was never answered";
    }
    ASSERT_TRUE(waitFor([&] {
        keepAwake.set(true, QStringLiteral("one more"));
        return inhibitor->calls == 4;
    }));
    EXPECT_FALSE(keepAwake.isActive());
    const QStringList messages = log.messages();
    ASSERT_EQ(messages.size(), 1) << log.text().toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("KEEP-AWAKE failed: org.freedesktop.DBus.Error.")))
        << messages[0].toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("tt-no-bus"));
}

} // namespace
