#include "server/AppModel.h"

#include "common/LoopbackHttp.h"
#include "common/ManualClock.h"
#include "common/StderrCapture.h"
#include "common/TestFiles.h"
#include "common/WaitUntil.h"
#include "core/Localization.h"
#include "core/WorkPools.h"
#include "server/LockServerAPI.h"
#include "server/PortFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

namespace tt {
namespace {

using test::ManualClock;

class FakePower final : public PowerInhibitor
{
public:
    Result inhibit(const QString &why) override
    {
        reasons << why;
        ++held;
        return {::open("/dev/null", O_RDONLY | O_CLOEXEC), {}};
    }
    void release(int fd) override
    {
        --held;
        if (fd >= 0)
            ::close(fd);
    }

    QStringList reasons;
    int held = 0;
};

class FakeNotifications final : public NotificationSink
{
public:
    bool hasService() override { return true; }
    void notify(const QString &title, const QString &body) override { posted.append({title, body}); }
    void launch(const QString &, const QStringList &) override {}

    QList<QPair<QString, QString>> posted;
};

using test::readFile;
using test::waitUntil;
using test::writeFile;

AgentProcess runningAgent(std::int32_t pid, AgentKind kind = AgentKind::claudeCode)
{
    AgentProcess agent;
    agent.pid = pid;
    agent.kind = kind;
    return agent;
}

QStringList keys(const Json &object)
{
    QStringList names;
    for (const auto &item : object.items())
        names << toQString(item.key());
    return names;
}

// One request handed to the controller as the server would hand it.
struct Call {
    std::shared_ptr<ConnectionContext> context = std::make_shared<ConnectionContext>();
    std::shared_ptr<std::optional<HTTPResponse>> response = std::make_shared<std::optional<HTTPResponse>>();
    std::shared_ptr<int> answers = std::make_shared<int>(0);

    bool done() const { return response->has_value(); }
    int status() const { return done() ? (*response)->status : 0; }
    Json json() const { return done() ? Json::parse((*response)->body.toStdString()) : Json(); }
};

class AppModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(path("home"));
        QDir().mkpath(path("proc"));
        qputenv("TAVITRELVO_HOME", path("home").toUtf8());
        AppSettings::setPathForTesting(path("settings.ini"));
        options.headless = true;
        options.dataDir = path("data");
        options.port = test::freeLoopbackPort();
        options.portIsExplicit = true;
    }

    void TearDown() override
    {
        // Work in flight lands before the controller goes, so nothing reaches the next test.
        WorkPools::waitForDone(QDeadlineTimer(QDeadlineTimer::Forever));
        QCoreApplication::sendPostedEvents();
        model.reset();
        AppSettings::setPathForTesting(QString());
    }

    QString path(const QString &name) const { return dir.path() + u'/' + name; }

    // A started controller, listening (unless `listen` is false, when the port may be taken).
    void startModel(bool listen = true)
    {
        AppModel::Platform platform;
        platform.clock = &clock;
        platform.processes = std::make_shared<const ProcSource>(path("proc"));
        platform.power = power;
        platform.notifications = notifications;
        model = std::make_unique<AppModel>(options, platform);
        model->start();
        if (listen) {
            ASSERT_TRUE(waitUntil([&] { return model->serverState().kind == ServerState::Kind::listening; }));
        }
    }

    Call send(const QString &route, const QMap<QString, QString> &query = {}, QMap<QString, QString> headers = {},
              const QString &method = QStringLiteral("GET"))
    {
        if (!headers.contains(QStringLiteral("host")))
            headers.insert(QStringLiteral("host"), QStringLiteral("127.0.0.1:49152"));
        Call call;
        HTTPRequest request{method, route, query, headers};
        model->handle(request, call.context, [response = call.response, answers = call.answers](HTTPResponse r) {
            ++*answers;
            *response = std::move(r);
        });
        return call;
    }

    Call call(const QString &route, const QMap<QString, QString> &query = {},
              const QMap<QString, QString> &headers = {}, const QString &method = QStringLiteral("GET"))
    {
        Call c = send(route, query, headers, method);
        EXPECT_TRUE(waitUntil([&] { return c.done(); })) << route.toStdString();
        return c;
    }

    Call acquire(const QString &file, const QString &agent, const QMap<QString, QString> &extra = {})
    {
        QMap<QString, QString> query = extra;
        query.insert(QStringLiteral("file"), file);
        if (!agent.isNull())
            query.insert(QStringLiteral("agent"), agent);
        return send(QStringLiteral("/acquire"), query);
    }

    Call release(const QString &file, const std::optional<QString> &agent, const QMap<QString, QString> &extra = {})
    {
        QMap<QString, QString> query = extra;
        query.insert(QStringLiteral("file"), file);
        if (agent)
            query.insert(QStringLiteral("agent"), *agent);
        return call(QStringLiteral("/release"), query);
    }

    Call granted(const QString &file, const QString &agent, const QMap<QString, QString> &extra = {})
    {
        Call c = acquire(file, agent, extra);
        EXPECT_TRUE(waitUntil([&] { return c.done(); }));
        EXPECT_EQ(c.status(), 200) << (c.done() ? (*c.response)->body.toStdString() : "");
        return c;
    }

    Json status() { return call(QStringLiteral("/status")).json(); }

    QTemporaryDir dir;
    ManualClock clock;
    std::shared_ptr<FakePower> power = std::make_shared<FakePower>();
    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
    LaunchOptions options;
    std::unique_ptr<AppModel> model;
};

TEST(LockServerAPITest, TimeoutIsTheWholeDecimalTextClampedToTenMinutes)
{
    const std::vector<std::pair<std::optional<QString>, double>> cases = {
        {std::nullopt, 90}, {"", 90},     {"abc", 90},  {" 5", 90}, {"5 ", 90},
        {"nan", 90},        {"inf", 90},  {"0x10", 90}, {"-3", 0},  {"9999", 600},
        {"1e400", 90},      {"2.5", 2.5}, {"1e2", 100}, {"0", 0},   {"600.5", 600},
    };
    for (const auto &[text, seconds] : cases)
        EXPECT_DOUBLE_EQ(LockServerAPI::acquireTimeout(text), seconds) << text.value_or("(none)").toStdString();
}

TEST(LockServerAPITest, OnlyLoopbackNamesPassAsHost)
{
    for (const char *host : {"127.0.0.1", "127.0.0.1:49152", "localhost", "LocalHost:80", "[::1]", "[::1]:49152"})
        EXPECT_TRUE(LockServerAPI::isLoopbackHost(QString::fromLatin1(host))) << host;
    for (const char *host : {"", "evil.example", "evil.example:49152", "127.0.0.1.nip.io", "localhost.evil.example",
                             "127.0.0.2", "[::2]", "127.0.0.1:abc", "[::1", "127.0.0.1:80:90", "0.0.0.0"})
        EXPECT_FALSE(LockServerAPI::isLoopbackHost(QString::fromLatin1(host))) << host;
}

TEST_F(AppModelTest, RoutesEveryRequestToItsAnswer)
{
    startModel();
    const Json forbidden = {{"status", "FORBIDDEN"}, {"message", "Browser requests are not accepted"}};
    const Json notFound = {{"status", "NOT_FOUND"},
                           {"endpoints", Json::array({"/acquire", "/release", "/reset", "/status", "/health"})}};
    struct Case {
        QString method;
        QString route;
        QMap<QString, QString> headers;
        int status;
        Json body; // null: only the status is checked
    };
    const std::vector<Case> cases = {
        {"GET", "/health", {{"origin", ""}}, 403, forbidden},
        {"POST", "/acquire", {{"origin", "http://evil.example"}}, 403, forbidden},
        {"GET", "/status", {{"host", "evil.example:49152"}}, 403, forbidden},
        {"GET", "/health", {{"host", "evil.example"}}, 403, forbidden},
        {"PUT", "/health", {}, 405, {{"status", "METHOD_NOT_ALLOWED"}}},
        {"DELETE", "/nowhere", {}, 405, {{"status", "METHOD_NOT_ALLOWED"}}},
        {"GET", "/status/", {}, 404, notFound},
        {"GET", "/STATUS", {}, 404, notFound},
        {"POST", "/", {}, 404, notFound},
        {"POST", "/reset", {}, 200, {{"status", "ARMED"}}},
        {"GET", "/health", {{"host", "localhost:49152"}}, 200, nullptr},
    };
    for (const Case &c : cases) {
        const Call answer = call(c.route, {}, c.headers, c.method);
        EXPECT_EQ(answer.status(), c.status) << c.method.toStdString() << ' ' << c.route.toStdString();
        if (!c.body.is_null()) {
            EXPECT_EQ(answer.json(), c.body) << c.method.toStdString() << ' ' << c.route.toStdString();
        }
        EXPECT_EQ(*answer.answers, 1);
        EXPECT_EQ((*answer.response)->body.back(), '\n');
    }

    // Without any Host header (HTTP/1.0 tools) the request is served.
    Call bare;
    model->handle(HTTPRequest{"GET", "/health", {}, {}}, bare.context,
                  [response = bare.response](HTTPResponse r) { *response = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return bare.done(); }));
    EXPECT_EQ(bare.json(), Json({{"status", "OK"}, {"app", "TaviTrelvo"}, {"version", "1.1.1"}, {"pid", ::getpid()}}));
}

TEST_F(AppModelTest, RequestTheControllerCannotFinishIsStillAnswered)
{
    startModel();
    const QString file = path("large.bin");
    writeFile(file, QByteArray(8 << 20, 'x')); // hashing takes a moment
    Call pending = acquire(file, "alice");
    model.reset(); // gone while the file is hashed
    ASSERT_TRUE(waitUntil([&] { return pending.done(); }));
    EXPECT_EQ(pending.status(), 503);
    EXPECT_EQ(pending.json(),
              Json({{"status", "SHUTTING_DOWN"}, {"message", "TaviTrelvo is stopping; the file was not locked"}}));
    EXPECT_EQ(*pending.answers, 1);
}

TEST_F(AppModelTest, RefusesAFileThatIsMissingBlankOrRelative)
{
    startModel();
    const Json bad = {{"status", "BAD_REQUEST"}, {"message", "file must be an absolute path"}};
    for (const QString &route : {QStringLiteral("/acquire"), QStringLiteral("/release")}) {
        EXPECT_EQ(call(route, {{"agent", "a"}}).json(), bad);
        for (const char *file : {"", "   ", "relative/main.c", "./x"}) {
            const Call answer = call(route, {{"file", file}, {"agent", "a"}});
            EXPECT_EQ(answer.status(), 400) << route.toStdString() << " '" << file << "'";
            EXPECT_EQ(answer.json(), bad);
        }
    }
    EXPECT_EQ(model->engine().locksGranted(), 0);
    EXPECT_TRUE(model->activity().events().isEmpty());
}

TEST_F(AppModelTest, GrantOfAnExistingFileCarriesItsSnapshot)
{
    options.lockTTL = 2.9;
    startModel();
    const QString file = path("notes.txt");
    writeFile(file, "before");

    const Json body = granted(file, "claude-code").json();
    EXPECT_EQ(keys(body), QStringList({"agent", "expires_in", "file", "reentrant", "snapshot", "snapshot_clone",
                                       "status", "waited_ms"}));
    EXPECT_EQ(body["status"], "GRANTED");
    EXPECT_EQ(body["file"], toStd(file));
    EXPECT_EQ(body["agent"], "claude-code");
    EXPECT_EQ(body["waited_ms"], 0);
    EXPECT_EQ(body["reentrant"], false);
    EXPECT_EQ(body["expires_in"], 2); // the configured lifetime, whole seconds
    const QString snapshot = toQString(body["snapshot"].get<std::string>());
    EXPECT_EQ(readFile(snapshot), "before");

    ASSERT_FALSE(model->activity().events().isEmpty());
    const ActivityEvent &newest = model->activity().events().front();
    EXPECT_EQ(newest.kind, ActivityEvent::Kind::snapshot);
    EXPECT_EQ(newest.agent, "claude-code");
    EXPECT_EQ(newest.file, file);
    EXPECT_EQ(newest.detail, body["snapshot_clone"].get<bool>() ? L("reflink clone") : L("copy"));

    // The same agent again: re-entrant.
    EXPECT_EQ(granted(file, "claude-code").json()["reentrant"], true);
}

TEST_F(AppModelTest, GrantOfAMissingFileHasNoSnapshotAndDefaultsTheAgent)
{
    startModel();
    const Json body = granted(path("new/file.txt"), QString()).json();
    EXPECT_EQ(keys(body), QStringList({"agent", "expires_in", "file", "reentrant", "status", "waited_ms"}));
    EXPECT_EQ(body["agent"], "unknown-agent");
    EXPECT_EQ(body["expires_in"], 60);
    for (const ActivityEvent &event : model->activity().events())
        EXPECT_NE(event.kind, ActivityEvent::Kind::snapshot);
    EXPECT_TRUE(model->snapshots().records().isEmpty());
}

TEST_F(AppModelTest, HugeLockLifetimeIsReportedWithoutOverflow)
{
    options.lockTTL = 1e30;
    startModel();
    const Json body = granted(path("a.txt"), "a").json();
    EXPECT_EQ(body["expires_in"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
    // Held by value: a range over a part of the temporary answer would outlive it.
    const Json locks = status()["locks"];
    ASSERT_EQ(locks.size(), 1u);
    for (const Json &lock : locks)
        EXPECT_GE(lock["expires_in"].get<std::int64_t>(), 0);
}

TEST_F(AppModelTest, SecondAgentQueuesAndIsGrantedOnRelease)
{
    startModel();
    const QString file = path("shared.c");
    writeFile(file, "int x;\n");
    granted(file, "alice");

    Call bob = acquire(file, "bob", {{"timeout", "30"}});
    clock.advance(1.5);
    QCoreApplication::processEvents();
    ASSERT_FALSE(bob.done());

    const Json waiting = status();
    EXPECT_EQ(waiting["status"], "QUEUING");
    ASSERT_EQ(waiting["queue"].size(), 1u);
    EXPECT_EQ(waiting["queue"][0], Json({{"file", toStd(file)}, {"agent", "bob"}, {"waiting_ms", 1500}}));

    EXPECT_EQ(release(file, QStringLiteral("alice")).json(), Json({{"status", "RELEASED"}, {"file", toStd(file)}}));
    ASSERT_TRUE(waitUntil([&] { return bob.done(); }));
    EXPECT_EQ(bob.status(), 200);
    EXPECT_EQ(bob.json()["waited_ms"], 1500);
    EXPECT_EQ(bob.json()["reentrant"], false);
    EXPECT_EQ(model->engine().lock(file)->agent, "bob");
}

TEST_F(AppModelTest, AWaitThatRunsOutAnswersWithTheHolder)
{
    options.lockTTL = 100000; // alice holds on through every wait
    startModel();
    const QString file = path("busy.txt");
    granted(file, "alice");

    struct Case {
        std::optional<QString> timeout;
        double wait;
        QString words;
    };
    for (const Case &c : std::vector<Case>{{"2.5", 2.5, "after 2s"},
                                           {std::nullopt, 90, "after 90s"},
                                           {"-3", 0, "after 0s"},
                                           {"9999", 600, "after 600s"},
                                           {"abc", 90, "after 90s"},
                                           {"nan", 90, "after 90s"}}) {
        QMap<QString, QString> extra;
        if (c.timeout)
            extra.insert(QStringLiteral("timeout"), *c.timeout);
        Call bob = acquire(file, "bob", extra);
        if (c.wait > 0) {
            clock.advance(c.wait - 0.1);
            QCoreApplication::processEvents();
            EXPECT_FALSE(bob.done()) << c.words.toStdString();
        }
        clock.advance(0.1);
        ASSERT_TRUE(waitUntil([&] { return bob.done(); }));
        EXPECT_EQ(bob.status(), 408);
        EXPECT_EQ(bob.json(), Json({{"status", "TIMEOUT"},
                                    {"file", toStd(file)},
                                    {"holder", "alice"},
                                    {"message", toStd("alice still holds the lock " + c.words)}}));
    }
}

TEST_F(AppModelTest, ClientThatLeavesWhileWaitingIsCancelledAndLeaksNoLock)
{
    startModel();
    const QString file = path("contested.txt");
    granted(file, "alice");

    Call bob = acquire(file, "bob");
    QCoreApplication::processEvents();
    ASSERT_FALSE(bob.done());
    bob.context->markGone();
    ASSERT_TRUE(waitUntil([&] { return bob.done(); }));
    EXPECT_EQ(bob.status(), 499);
    EXPECT_EQ(bob.json(), Json({{"status", "CANCELLED"}, {"file", toStd(file)}}));
    EXPECT_FALSE(model->engine().isQueuing());
    EXPECT_EQ(model->engine().lock(file)->agent, "alice");

    release(file, QStringLiteral("alice"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->engine().locks().isEmpty());

    // Leaving after the answer changes nothing: the lock stays until released.
    Call carol = acquire(file, "carol");
    ASSERT_TRUE(waitUntil([&] { return carol.done(); }));
    carol.context->markGone();
    QCoreApplication::processEvents();
    EXPECT_EQ(model->engine().lock(file)->agent, "carol");
    EXPECT_EQ(*carol.answers, 1);
}

TEST_F(AppModelTest, ReleaseFollowsTheOwnershipRule)
{
    startModel();
    const QString file = path("owned.txt");
    const Json released = {{"status", "RELEASED"}, {"file", toStd(file)}};

    granted(file, "alice", {{"session", "s1"}});
    EXPECT_EQ(release(file, QStringLiteral("bob")).status(), 409);
    EXPECT_EQ(release(file, QStringLiteral("bob")).json(),
              Json({{"status", "NOT_OWNER"}, {"file", toStd(file)}, {"holder", "alice"}}));
    EXPECT_EQ(release(file, QStringLiteral("bob"), {{"session", ""}}).status(), 409);
    EXPECT_EQ(release(file, QStringLiteral("bob"), {{"session", "s1"}}).json(), released);

    EXPECT_EQ(release(file, QStringLiteral("alice")).json(), Json({{"status", "NOT_LOCKED"}, {"file", toStd(file)}}));

    granted(file, "alice");
    EXPECT_EQ(release(file, std::nullopt).json(), released); // no agent: whoever holds it
    granted(file, "alice");
    EXPECT_EQ(release(file, QString("")).json(), released);
}

TEST_F(AppModelTest, PathsThroughASymlinkedFolderShareOneLock)
{
    startModel();
    QDir().mkpath(path("real/src"));
    ASSERT_TRUE(QFile::link(path("real"), path("link")));
    const QString viaLink = path("link/src/main.c");
    const QString resolved = QDir(path("real")).canonicalPath() + QStringLiteral("/src/main.c");

    EXPECT_EQ(granted(viaLink, "alice").json()["file"], toStd(resolved));
    ASSERT_TRUE(model->engine().lock(resolved));
    EXPECT_EQ(release(resolved, QStringLiteral("bob")).status(), 409);
    EXPECT_EQ(release(viaLink, QStringLiteral("alice")).json(),
              Json({{"status", "RELEASED"}, {"file", toStd(resolved)}}));
    EXPECT_TRUE(model->engine().locks().isEmpty());
}

TEST_F(AppModelTest, TugOfWarTripsOnTheGrantThatClosesTheLoop)
{
    startModel();
    const QString file = path("config.json");
    writeFile(file, "A");
    const QStringList agents = {"alice", "bob", "alice", "bob"};
    for (int i = 0; i < agents.size(); ++i) {
        granted(file, agents[i]);
        writeFile(file, i % 2 == 0 ? "B" : "A"); // each one reverts the other
        release(file, agents[i]);
    }
    const qsizetype snapshotsBefore = model->snapshots().records().size();
    const auto copies = [&] {
        return QDir(model->snapshots().directory()).entryList({QStringLiteral("*-config.json")}, QDir::Files).size();
    };
    const qsizetype copiesBefore = copies();

    Call loop = acquire(file, "alice");
    ASSERT_TRUE(waitUntil([&] { return loop.done(); }));
    EXPECT_EQ(loop.status(), 423);
    const Json body = loop.json();
    EXPECT_EQ(keys(body), QStringList({"file", "kind", "message", "status"}));
    EXPECT_EQ(body["status"], "TRIPPED");
    EXPECT_EQ(body["kind"], "tugOfWar");
    EXPECT_EQ(body["message"], "Trelvo Deployed: Tug-of-war on config.json: alice and bob keep reverting each other "
                               "(3 reverts). Stop editing and ask the user to review; they must press Reset Trelvo.");
    EXPECT_TRUE(model->engine().locks().isEmpty());
    EXPECT_EQ(model->snapshots().records().size(), snapshotsBefore);
    EXPECT_EQ(copies(), copiesBefore) << "the copy made with the hash stayed";
    ASSERT_EQ(notifications->posted.size(), 1);
    EXPECT_EQ(notifications->posted[0].first, L("Trelvo Deployed"));

    // Deployed: any file is refused, without "kind".
    Call other = acquire(path("other.txt"), "carol");
    ASSERT_TRUE(waitUntil([&] { return other.done(); }));
    EXPECT_EQ(other.status(), 423);
    EXPECT_EQ(keys(other.json()), QStringList({"file", "message", "status"}));

    const Json tripped = status();
    EXPECT_EQ(tripped["status"], "TRIPPED");
    EXPECT_EQ(tripped["tripped"], true);
    EXPECT_EQ(tripped["trip_kind"], "tugOfWar");
    EXPECT_TRUE(tripped.contains("trip_reason"));

    EXPECT_EQ(call(QStringLiteral("/reset")).json(), Json({{"status", "ARMED"}}));
    const Json armed = status();
    EXPECT_EQ(armed["status"], "ARMED");
    EXPECT_FALSE(armed.contains("trip_reason"));
    EXPECT_FALSE(armed.contains("trip_kind"));
    EXPECT_EQ(granted(path("other.txt"), "carol").status(), 200);
}

TEST_F(AppModelTest, AShellCommandsOutputIsJudgedByTheRateRuleAlone)
{
    // A log written over and over with the same text, or flipping between two outputs, by a
    // shell command: locked and snapshotted, never taken for agents editing in circles.
    startModel();
    const QString log = path("build.log");
    writeFile(log, "ok");
    for (int i = 0; i < 12; ++i) {
        const Call grant = granted(log, i % 2 ? "alice" : "bob", {{"writer", "shell"}});
        EXPECT_TRUE(grant.json().contains("snapshot")) << i;
        writeFile(log, i % 4 < 2 ? "ok" : "failed");
        release(log, i % 2 ? "alice" : "bob");
    }
    EXPECT_FALSE(model->engine().isTripped());

    // The same grants of an edited file trip on the sixth unchanged one.
    const QString edited = path("main.c");
    writeFile(edited, "int main;");
    std::optional<int> trippedAt;
    for (int i = 0; i < 12 && !trippedAt; ++i) {
        Call grant = acquire(edited, "alice");
        ASSERT_TRUE(waitUntil([&] { return grant.done(); }));
        if (grant.status() == 423)
            trippedAt = i;
        else
            release(edited, "alice");
    }
    EXPECT_EQ(trippedAt, 5);
}

TEST_F(AppModelTest, StatusReportsEveryKeyAndRoundsLifetimesUp)
{
    startModel();
    const QString early = path("early.txt");
    const QString late = path("late.txt");
    writeFile(late, "x");
    clock.advance(0.5);
    granted(early, "alice"); // expires at 60.5
    clock.advance(0.1);
    granted(late, "bob", {{"session", "s"}}); // expires at 60.6

    clock.advance(59.7); // 60.3: 0.2 s left for early
    Json body = status();
    EXPECT_EQ(keys(body), QStringList({"agents", "conflicts_blocked", "keep_awake", "locks", "locks_expired",
                                       "locks_granted", "queue", "snapshots", "status", "tripped"}));
    EXPECT_EQ(body["status"], "ARMED");
    EXPECT_EQ(body["tripped"], false);
    EXPECT_EQ(body["locks_granted"], 2);
    EXPECT_EQ(body["conflicts_blocked"], 0);
    EXPECT_EQ(body["keep_awake"], false);
    EXPECT_EQ(body["agents"], Json::array());
    ASSERT_EQ(body["locks"].size(), 2u);
    EXPECT_EQ(
        body["locks"][0],
        Json({{"file", toStd(early)}, {"agent", "alice"}, {"acquired_at", "2026-01-02T03:04:05Z"}, {"expires_in", 1}}));
    EXPECT_EQ(body["locks"][1]["agent"], "bob");
    ASSERT_EQ(body["snapshots"].size(), 1u);
    const Json snapshot = body["snapshots"][0];
    EXPECT_EQ(keys(snapshot), QStringList({"agent", "at", "clone", "file", "snapshot"}));
    EXPECT_EQ(snapshot["file"], toStd(late));
    EXPECT_EQ(snapshot["agent"], "bob");
    EXPECT_TRUE(QString::fromStdString(snapshot["at"].get<std::string>()).endsWith(u'Z'));

    clock.advance(0.35); // 60.65: both past their expiry, the next sweep is at 61
    body = status();
    ASSERT_EQ(body["locks"].size(), 2u);
    EXPECT_EQ(body["locks"][0]["expires_in"], 0);
    EXPECT_EQ(body["locks"][1]["expires_in"], 0);
}

TEST_F(AppModelTest, TickerExpiresLocksWithoutAnyRequest)
{
    options.lockTTL = 2;
    startModel();
    granted(path("a.txt"), "alice");
    clock.advance(1.5);
    EXPECT_EQ(model->engine().locks().size(), 1);
    clock.advance(1.0);
    EXPECT_TRUE(model->engine().locks().isEmpty());
    EXPECT_EQ(model->engine().locksExpired(), 1);
}

TEST_F(AppModelTest, PortFileIsWrittenOnListeningAndRemovedOnlyWhileItIsOurs)
{
    startModel();
    const QString portFile = PortFile::path(options.dataDir);
    EXPECT_EQ(readFile(portFile), QByteArray::number(options.port) + '\n');
    model->shutdown();
    EXPECT_FALSE(QFile::exists(portFile));

    // Another instance took the file over: it stays.
    writeFile(portFile, "1\n");
    model->shutdown();
    EXPECT_EQ(readFile(portFile), "1\n");
}

TEST_F(AppModelTest, LogsAScriptFailureAndWhereItListens)
{
    QDir().mkpath(options.dataDir);
    writeFile(options.dataDir + QStringLiteral("/bin"), "a file where the scripts' folder belongs");
    test::StderrCapture log;
    startModel();
    ASSERT_TRUE(model->scripts().error);
    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("SCRIPTS ") + *model->scripts().error)) << log.text().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("LISTENING http://127.0.0.1:") + QString::number(options.port)))
        << log.text().toStdString();
}

TEST_F(AppModelTest, ShutdownWithoutAListeningServerTouchesNoFile)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, options.port));
    QDir().mkpath(options.dataDir);
    writeFile(PortFile::path(options.dataDir), QByteArray::number(options.port) + '\n');
    test::StderrCapture log;
    startModel(false);
    ASSERT_TRUE(waitUntil([&] { return model->serverState().kind == ServerState::Kind::failed; }));
    const QString inUse = QStringLiteral("Ports %1\u2013%1 are all in use").arg(options.port);
    EXPECT_EQ(model->serverState(), ServerState::failed(inUse));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("SERVER-ERROR ") + inUse)) << log.text().toStdString();

    model->monitor().setAgents({runningAgent(10)});
    model->monitor().onChange(model->monitor().agents());
    ASSERT_TRUE(model->keepAwake().isActive());
    model->shutdown();
    EXPECT_EQ(readFile(PortFile::path(options.dataDir)), QByteArray::number(options.port) + '\n');
    EXPECT_FALSE(model->keepAwake().isActive());
    EXPECT_EQ(power->held, 0);
}

TEST_F(AppModelTest, ShutdownAnswersEveryWaiterAndHasWrittenTheAnswersWhenItReturns)
{
    startModel();
    const std::string held = granted(path("held.txt"), "alice").json()["file"];
    std::vector<std::unique_ptr<test::PendingRequest>> overTheNetwork;
    for (int i = 0; i < 20; ++i) {
        const QByteArray target =
            "/acquire?file=" + test::queryValue(QString::fromStdString(held)) + "&agent=agent-" + QByteArray::number(i);
        overTheNetwork.push_back(
            std::make_unique<test::PendingRequest>(options.port, test::requestHead("GET", target, options.port)));
    }
    Call inThisProcess = acquire(QString::fromStdString(held), "bob");
    ASSERT_TRUE(waitUntil([&] { return model->engine().queue().size() == 21; }));

    model->shutdown();
    // No event is processed from here on, as when the process ends right after the shutdown.
    const Json expected = {{"status", "SHUTTING_DOWN"},
                           {"message", "TaviTrelvo is stopping; the file was not locked"},
                           {"file", held},
                           {"holder", "alice"}};
    for (std::size_t i = 0; i < overTheNetwork.size(); ++i) {
        const test::HttpReply reply = overTheNetwork[i]->finish(5);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 503 Status") << i;
        EXPECT_EQ(reply.json, expected) << i;
    }
    ASSERT_TRUE(inThisProcess.done());
    EXPECT_EQ(inThisProcess.json(), expected);
    EXPECT_EQ(*inThisProcess.answers, 1);
    EXPECT_TRUE(model->engine().queue().isEmpty()) << "waiters told the file was not locked stayed in its queue";
}

TEST_F(AppModelTest, AStatusOverManyLocksDoesNotHoldUpAnAcquireAskedAfterIt)
{
    startModel();
    constexpr int lockCount = 20000;
    {
        test::StderrCapture quiet; // one log line per grant
        const QString deep = path(QStringLiteral("src/") + QString(200, u'd') + u'/');
        for (int i = 0; i < lockCount; ++i) {
            model->engine().acquire(QStringLiteral("holder"), std::nullopt, deep + QString::number(i) + ".c", 0,
                                    QUuid::createUuid(), [](const AcquireOutcome &) {});
        }
    }
    QStringList answered;
    std::optional<Json> statusBody;
    const auto ask = [&](const QString &name, const QString &route, const QMap<QString, QString> &query) {
        model->handle(HTTPRequest{"GET", route, query, {{"host", "127.0.0.1"}}}, std::make_shared<ConnectionContext>(),
                      [&answered, &statusBody, name](HTTPResponse response) {
                          answered << name;
                          if (name == u"status")
                              statusBody = Json::parse(response.body.toStdString());
                      });
    };
    ask("status", "/status", {});
    ask("acquire", "/acquire", {{"file", path("free.txt")}, {"agent", "bob"}});
    ASSERT_TRUE(waitUntil([&] { return answered.size() == 2; }, 60000));
    EXPECT_EQ(answered, QStringList({"acquire", "status"})) << "the acquire waited for the status answer";
    // The answer shows the locks as they were when it was asked for.
    ASSERT_TRUE(statusBody);
    EXPECT_EQ((*statusBody)["locks"].size(), std::size_t(lockCount));
    EXPECT_EQ((*statusBody)["locks_granted"], lockCount);
}

TEST_F(AppModelTest, AShutdownBeforeTheScriptsAreInPlaceKeepsTheServerFromListening)
{
    // The scripts install on a worker thread and the server listens after them; a stop that
    // comes first (SIGTERM at start-up) must not see it listen and publish its port afterwards.
    startModel(false);
    model->shutdown();
    EXPECT_FALSE(waitUntil([&] { return model->serverState().kind != ServerState::Kind::starting; }, 1000));
    EXPECT_FALSE(QFile::exists(PortFile::path(options.dataDir)));
}

TEST_F(AppModelTest, KeepAwakeFollowsTheAgentsAndThePreference)
{
    {
        QSettings settings(path("settings.ini"), QSettings::IniFormat);
        settings.setValue(AppModel::autoKeepAwakeKey, false);
    }
    startModel();
    EXPECT_FALSE(model->autoKeepAwake());

    model->monitor().setAgents({runningAgent(10), runningAgent(11, AgentKind::codex)});
    model->monitor().onChange(model->monitor().agents());
    EXPECT_TRUE(power->reasons.isEmpty());

    int changes = 0;
    QObject::connect(model.get(), &AppModel::autoKeepAwakeChanged, [&] { ++changes; });
    model->setAutoKeepAwake(true);
    EXPECT_EQ(power->reasons, QStringList{"TaviTrelvo: 2 AI agent(s) running"});
    EXPECT_TRUE(model->keepAwake().isActive());
    EXPECT_EQ(status()["keep_awake"], true);
    model->setAutoKeepAwake(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(AppSettings::open()->value(AppModel::autoKeepAwakeKey).toString(), "true");

    model->monitor().setAgents({});
    model->monitor().onChange({});
    EXPECT_FALSE(model->keepAwake().isActive());
}

TEST_F(AppModelTest, PreferenceDefaultsToOnWhenAbsentOrNotABoolean)
{
    for (const std::optional<QString> &stored : {std::optional<QString>(), std::optional<QString>("maybe")}) {
        QFile::remove(path("settings.ini"));
        if (stored) {
            QSettings settings(path("settings.ini"), QSettings::IniFormat);
            settings.setValue(AppModel::autoKeepAwakeKey, *stored);
        }
        model.reset();
        startModel();
        EXPECT_TRUE(model->autoKeepAwake()) << stored.value_or("(absent)").toStdString();
    }
}

TEST_F(AppModelTest, RewindRestoresAndLogsOrReportsTheFailure)
{
    startModel();
    const QString file = path("doc.md");
    writeFile(file, "original");
    granted(file, "codex");
    writeFile(file, "agent edit");
    ASSERT_EQ(model->snapshots().records().size(), 1);
    const SnapshotRecord record = model->snapshots().records().front();

    QFuture<bool> restored = model->rewind(record);
    ASSERT_TRUE(waitUntil([&] { return restored.isFinished(); }));
    EXPECT_TRUE(restored.result());
    EXPECT_EQ(readFile(file), "original");
    const ActivityEvent &event = model->activity().events().front();
    EXPECT_EQ(event.kind, ActivityEvent::Kind::rewind);
    EXPECT_EQ(event.agent, L("you"));
    EXPECT_EQ(event.file, file);
    EXPECT_EQ(event.detail, L("to the version before %@", QStringLiteral("codex")));

    ASSERT_TRUE(QFile::remove(record.snapshotPath));
    const qsizetype events = model->activity().events().size();
    QFuture<bool> failed = model->rewind(record);
    ASSERT_TRUE(waitUntil([&] { return failed.isFinished(); }));
    EXPECT_FALSE(failed.result());
    EXPECT_EQ(model->activity().events().size(), events);
    ASSERT_FALSE(notifications->posted.isEmpty());
    EXPECT_EQ(notifications->posted.back().first, L("Rewind failed"));
}

} // namespace
} // namespace tt
