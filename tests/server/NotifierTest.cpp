#include "server/Notifier.h"

#include "common/PrivateBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <utility>

using tt::FreedesktopNotifications;
using tt::NotificationSink;
using tt::Notifier;
using tt::test::PrivateBus;

namespace {

class FakeSink final : public NotificationSink
{
public:
    explicit FakeSink(bool withService) : service(withService) {}
    bool hasService() override
    {
        ++serviceChecks;
        return service;
    }
    void notify(const QString &title, const QString &body) override { notified << (title + u'|' + body); }
    void launch(const QString &program, const QStringList &arguments) override
    {
        launched << (QStringList{program} + arguments);
    }

    bool service;
    int serviceChecks = 0;
    QStringList notified;
    QList<QStringList> launched;
};

TEST(NotifierTest, ChoosesTheServiceOrNotifySendAndPostsNothingWhenDisabled)
{
    for (const bool service : {true, false}) {
        auto sink = std::make_shared<FakeSink>(service);
        Notifier disabled(false, sink);
        disabled.post(QStringLiteral("Trelvo Deployed"), QStringLiteral("body"));
        EXPECT_EQ(sink->serviceChecks, 0) << "a disabled notifier asked the desktop";
        EXPECT_TRUE(sink->notified.isEmpty());
        EXPECT_TRUE(sink->launched.isEmpty());

        Notifier notifier(true, sink);
        EXPECT_EQ(notifier.bundled(), service);
        notifier.post(QStringLiteral("Trelvo Deployed"), QStringLiteral("body"));
        if (service) {
            EXPECT_EQ(sink->notified, QStringList{QStringLiteral("Trelvo Deployed|body")});
            EXPECT_TRUE(sink->launched.isEmpty());
        } else {
            EXPECT_TRUE(sink->notified.isEmpty());
            ASSERT_EQ(sink->launched.size(), 1);
            EXPECT_EQ(sink->launched[0].first(), QStringLiteral("notify-send"));
            EXPECT_EQ(sink->launched[0].mid(1),
                      Notifier::notifySendArguments(QStringLiteral("Trelvo Deployed"), QStringLiteral("body")));
        }
    }
}

// Runs the real launch with a notify-send of our own on PATH that records its arguments.
QStringList argumentsReceivedByNotifySend(const QString &title, const QString &body)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("arguments"));
    const QString script = dir.filePath(QStringLiteral("notify-send"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" '" +
               QFile::encodeName(record) + "'\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ':' + savedPath);
    FreedesktopNotifications platform;
    platform.launch(QStringLiteral("notify-send"), Notifier::notifySendArguments(title, body));
    qputenv("PATH", savedPath);

    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(10);
    QFile result(record);
    if (!result.open(QIODevice::ReadOnly))
        return {QStringLiteral("<notify-send never ran>")};
    QStringList arguments = QString::fromUtf8(result.readAll()).split(QChar(0));
    arguments.removeLast(); // after the final separator
    return arguments;
}

TEST(NotifierTest, NotifySendReceivesAwkwardTextsAsPlainArguments)
{
    const QString title = QStringLiteral("-t \"quoted\" back\\slash");
    const QString body = QStringLiteral("--help $(touch /tmp/x) `id` 'single' \\n ✓");
    const QStringList received = argumentsReceivedByNotifySend(title, body);
    ASSERT_GE(received.size(), 3) << received.join(u' ').toStdString();
    EXPECT_EQ(received.mid(received.size() - 3), (QStringList{QStringLiteral("--"), title, body}));
    EXPECT_TRUE(received.contains(QStringLiteral("--urgency=critical")));
    EXPECT_TRUE(received.contains(QStringLiteral("--app-name=TaviTrelvo")));
}

// Turns the event loop (which delivers the bus's answers) until `done` holds.
bool spinUntil(const std::function<bool()> &done, int milliseconds = 5000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

bool waitForLog(PrivateBus &bus, const QString &text)
{
    return spinUntil([&] { return bus.readLog().contains(text); });
}

// A sink whose probe is answered only when the test says so, as a slow bus would.
class SlowSink final : public NotificationSink
{
public:
    bool hasService() override { return false; }
    void probeService(std::function<void(bool)> done) override { pending = std::move(done); }
    void notify(const QString &title, const QString &) override { delivered << QStringLiteral("notify ") + title; }
    void launch(const QString &, const QStringList &arguments) override
    {
        delivered << QStringLiteral("launch ") + arguments.value(arguments.size() - 2);
    }

    std::function<void(bool)> pending;
    QStringList delivered;
};

TEST(NotifierTest, PostsBeforeTheProbesAnswerWaitAndGoOutInOrder)
{
    for (const bool service : {true, false}) {
        SCOPED_TRACE(service ? "service" : "notify-send");
        auto sink = std::make_shared<SlowSink>();
        Notifier notifier(true, sink);
        ASSERT_TRUE(sink->pending) << "the construction waited for the bus";
        EXPECT_FALSE(notifier.probed());
        notifier.post(QStringLiteral("first"), QStringLiteral("b"));
        notifier.post(QStringLiteral("second"), QStringLiteral("b"));
        EXPECT_TRUE(sink->delivered.isEmpty());

        std::exchange(sink->pending, {})(service);
        const QString way = service ? QStringLiteral("notify ") : QStringLiteral("launch ");
        EXPECT_TRUE(notifier.probed());
        EXPECT_EQ(notifier.bundled(), service);
        EXPECT_EQ(sink->delivered, (QStringList{way + "first", way + "second"}));
        notifier.post(QStringLiteral("third"), QStringLiteral("b"));
        EXPECT_EQ(sink->delivered.last(), way + "third");
    }
    // An answer that comes after the notifier is gone is dropped.
    auto sink = std::make_shared<SlowSink>();
    std::make_unique<Notifier>(true, sink)->post(QStringLiteral("lost"), QStringLiteral("b"));
    std::exchange(sink->pending, {})(true);
    EXPECT_TRUE(sink->delivered.isEmpty());
}

TEST(NotifierTest, TheNotificationServiceReceivesACriticalNotificationWithSound)
{
    PrivateBus bus;
    if (!bus.startMock(QStringLiteral("notification_daemon"), QStringLiteral("org.freedesktop.Notifications"), true))
        GTEST_SKIP() << "no private D-Bus with a notification daemon mock here: " << bus.whyNot().toStdString();

    Notifier notifier(true, std::make_shared<FreedesktopNotifications>(bus.connect()));
    // Posted before the probe is answered: it goes out once the service has answered.
    notifier.post(QStringLiteral("Trelvo Deployed"), QStringLiteral("Stop \"now\""));

    ASSERT_TRUE(waitForLog(bus, QStringLiteral(" Notify "))) << bus.readLog().toStdString();
    EXPECT_TRUE(notifier.bundled());
    const QString log = bus.readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Notify \"TaviTrelvo\" 0 \"\" \"Trelvo Deployed\" \"Stop \"now\"\" []")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"urgency\": 2"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"sound-name\": \"dialog-warning\""))) << log.toStdString();
}

TEST(NotifierTest, ABusWithoutANotificationServiceFallsBackToNotifySend)
{
    PrivateBus bus;
    if (!bus.started())
        GTEST_SKIP() << "no private D-Bus here: " << bus.whyNot().toStdString();
    Notifier notifier(true, std::make_shared<FreedesktopNotifications>(bus.connect()));
    ASSERT_TRUE(spinUntil([&] { return notifier.probed(); }));
    EXPECT_FALSE(notifier.bundled());
}

} // namespace
