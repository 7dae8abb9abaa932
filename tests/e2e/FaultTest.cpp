// Faults around the real headless server: a kill -9 and restarts over the stale port file, a full
// file system under the snapshot folder, a damaged snapshot index at start, and thousands of
// idle connections while agents keep locking.

#include "AgentTraffic.h"
#include "common/HeadlessServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tt::test {
namespace {

HeadlessServer::Setup onDataDir(const QString &dataDir, std::uint16_t port = 0)
{
    HeadlessServer::Setup setup;
    setup.port = port;
    setup.dataDir = dataDir;
    return setup;
}

QByteArray portFileOf(const HeadlessServer &server)
{
    return readWhole(server.portFilePath());
}

// kill -9, then reap it so the port is really free.
void killHard(HeadlessServer &server)
{
    ASSERT_EQ(::kill(pid_t(server.pid()), SIGKILL), 0);
    EXPECT_EQ(server.terminate(10), -1); // did not exit by itself
}

// One MCP session on standard input: initialise, lock `file`, end of input (the script then
// releases what it holds). The text of the lock tool's answer.
QString mcpAcquireText(const QString &mcp, const QString &file)
{
    const Json initialize = {{"jsonrpc", "2.0"},
                             {"id", 1},
                             {"method", "initialize"},
                             {"params",
                              {{"protocolVersion", "2025-06-18"},
                               {"capabilities", Json::object()},
                               {"clientInfo", {{"name", "fault-test"}, {"version", "1"}}}}}};
    const Json initialized = {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}};
    const Json call = {
        {"jsonrpc", "2.0"},
        {"id", 2},
        {"method", "tools/call"},
        {"params", {{"name", "acquire_file_lock"}, {"arguments", {{"path", toStd(file)}, {"timeout", 5}}}}}};
    const QByteArray input =
        QByteArray::fromStdString(initialize.dump() + "\n" + initialized.dump() + "\n" + call.dump() + "\n");
    const ChildRun run = runChild({QStringLiteral("python3"), mcp}, input, 20);
    for (const QByteArray &line : run.out.split('\n')) {
        const Json message = Json::parse(line.toStdString(), nullptr, false);
        if (!message.is_discarded() && message.value("id", 0) == 2 && message.contains("result"))
            return toQString(message["result"]["content"][0].value("text", std::string()));
    }
    return QStringLiteral("no answer; stderr: ") + QString::fromUtf8(run.err);
}

TEST(FaultTest, AKilledServerIsReplacedOnItsPortAndTheScriptsFollowTheNewPortFile)
{
    QTemporaryDir shared;
    const QString dataDir = shared.path() + QStringLiteral("/data");
    const QString file = shared.path() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(writeWhole(file, "v1\n"));
    const QString key = QFileInfo(file).canonicalFilePath();

    // The first server dies holding a lock, with a waiter connected.
    HeadlessServer first(onDataDir(dataDir));
    ASSERT_TRUE(first.start()) << first.log().toStdString();
    ASSERT_TRUE(waitForPortFile(first));
    const std::uint16_t port = first.port();
    ASSERT_EQ(first.get(lockTarget("/acquire", file, "holder")).status, 200);
    PendingRequest waiter(port, requestHead("GET", lockTarget("/acquire", file, "waiter", "&timeout=60"), port));
    ASSERT_FALSE(waiter.readyWithin(0.3));
    killHard(first);
    EXPECT_FALSE(waiter.finish(5).answered()) << "a dead server answered";
    EXPECT_EQ(portFileOf(first), QByteArray::number(port) + '\n') << "kill -9 leaves the port file behind";

    // A restart on the same port binds at once, although connections of the old process were
    // open a moment ago, and starts with no locks.
    HeadlessServer second(onDataDir(dataDir, port));
    ASSERT_TRUE(second.start()) << second.log().toStdString();
    ASSERT_TRUE(waitForPortFile(second));
    EXPECT_EQ(second.get("/health").json.value("pid", 0), second.pid());
    const HttpReply regrant = second.get(lockTarget("/acquire", file, "waiter", "&timeout=0"));
    EXPECT_EQ(regrant.status, 200) << regrant.body.toStdString();
    EXPECT_EQ(regrant.json.value("waited_ms", -1), 0);
    killHard(second);

    // With a stale port file the scripts fall back to unlocked editing and say so.
    const QString hook = dataDir + QStringLiteral("/bin/tavi-trelvo-hook.sh");
    const QString mcp = dataDir + QStringLiteral("/bin/tavi-trelvo-mcp.py");
    const ChildRun stale = runHookScript(hook, "pre", QStringLiteral("hook-agent"), file, shared.path(), 20);
    EXPECT_EQ(stale.exitCode, 0);
    EXPECT_TRUE(stale.err.contains("not running")) << stale.err.toStdString();
    EXPECT_TRUE(mcpAcquireText(mcp, file).startsWith(QStringLiteral("UNAVAILABLE")));

    // A server on another port takes the file over, and both scripts find it there.
    HeadlessServer third(onDataDir(dataDir));
    ASSERT_TRUE(third.start()) << third.log().toStdString();
    ASSERT_NE(third.port(), port);
    EXPECT_TRUE(waitForPortFile(third)) << "still " << portFileOf(third).toStdString();

    const ChildRun pre = runHookScript(hook, "pre", QStringLiteral("hook-agent"), file, shared.path(), 20);
    EXPECT_EQ(pre.exitCode, 0);
    EXPECT_EQ(pre.err, QByteArray());
    const Json locks = third.get("/status").json["locks"];
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0]["file"], toStd(key));
    EXPECT_EQ(locks[0]["agent"], "hook-agent");
    const ChildRun post = runHookScript(hook, "post", QStringLiteral("hook-agent"), file, shared.path(), 20);
    EXPECT_EQ(post.exitCode, 0);

    EXPECT_TRUE(mcpAcquireText(mcp, file).startsWith(QStringLiteral("GRANTED")));
    EXPECT_EQ(third.get("/status").json["locks"], Json::array()) << "the MCP script released on exit";
    EXPECT_EQ(third.get("/status").json["locks_granted"], 2);
}

// The snapshot index once it lists `count` records; the store writes it in the background, so it
// may land a moment after the grant is answered. Null when it does not come in time.
Json indexWithRecords(const QString &snapshots, size_t count)
{
    const auto deadline = Steady::now() + std::chrono::seconds(5);
    for (;;) {
        const Json index =
            Json::parse(readWhole(snapshots + QStringLiteral("/index.json")).toStdString(), nullptr, false);
        if (index.is_array() && index.size() == count)
            return index;
        if (Steady::now() > deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A small tmpfs of our own, for as long as the object lives.
class Tmpfs
{
public:
    Tmpfs(const QString &path, const char *size) : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", m_path.constData(), "tmpfs", 0, options.c_str()) == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    ~Tmpfs()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string &error() const { return m_error; }

private:
    QByteArray m_path;
    bool m_mounted = false;
    std::string m_error;
};

// Writes into `path` until the file system is full; the bytes written.
qint64 fillUp(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    const QByteArray chunk(64 * 1024, 'x');
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.write(chunk);
        if (n <= 0 || !file.flush())
            break;
        total += n;
    }
    return total;
}

// Takes `bytes` of the file system at `path` at once.
bool reserve(const QString &path, qint64 bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool reserved = fd >= 0 && ::posix_fallocate(fd, 0, bytes) == 0;
    if (fd >= 0)
        ::close(fd);
    return reserved;
}

TEST(FaultTest, AFullDiskFailsTheSnapshotButNotTheGrant)
{
    QTemporaryDir outside;
    const QString mountPoint = outside.path() + QStringLiteral("/volume");
    // Copies keep 1 GiB free: the volume has a little more than that.
    Tmpfs volume(mountPoint, "1100m"); // outlives the server below
    if (!volume.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << volume.error() << "); needs root and mount permission";

    const QString file = outside.path() + QStringLiteral("/big.bin");
    ASSERT_TRUE(writeWhole(file, QByteArray(256 * 1024, 'b')));
    const QString key = QFileInfo(file).canonicalFilePath();
    HeadlessServer server(onDataDir(mountPoint + QStringLiteral("/data")));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    const QString snapshots = server.dataDir() + QStringLiteral("/Snapshots");

    ASSERT_GT(fillUp(mountPoint + QStringLiteral("/filler")), 0);
    const QStringList before = QDir(snapshots).entryList(QDir::Files | QDir::Hidden);
    const HttpReply full = server.get(lockTarget("/acquire", file, "agent-a"));
    EXPECT_EQ(full.status, 200) << full.body.toStdString();
    EXPECT_EQ(full.json.value("status", ""), "GRANTED");
    EXPECT_FALSE(full.json.contains("snapshot"));
    EXPECT_FALSE(full.json.contains("snapshot_clone"));
    EXPECT_TRUE(server.waitForLog(QStringLiteral("SNAPSHOT-ERROR ") + key)) << server.log().toStdString();
    EXPECT_EQ(QDir(snapshots).entryList(QDir::Files | QDir::Hidden), before) << "a failed copy left a file behind";
    EXPECT_EQ(server.get(lockTarget("/release", file, "agent-a")).json.value("status", ""), "RELEASED");
    EXPECT_EQ(server.get("/status").json["snapshots"], Json::array());

    // With room for the copy but less than 1 GiB left after it, the copy is not made either.
    ASSERT_TRUE(QFile::remove(mountPoint + QStringLiteral("/filler")));
    ASSERT_TRUE(reserve(mountPoint + QStringLiteral("/filler"), 200 << 20));
    const HttpReply tight = server.get(lockTarget("/acquire", file, "agent-a"));
    EXPECT_EQ(tight.status, 200) << tight.body.toStdString();
    EXPECT_FALSE(tight.json.contains("snapshot"));
    EXPECT_TRUE(server.waitForLog(QStringLiteral("bytes free")));
    EXPECT_EQ(QDir(snapshots).entryList(QDir::Files | QDir::Hidden), before) << "a refused copy left a file behind";
    EXPECT_EQ(server.get(lockTarget("/release", file, "agent-a")).json.value("status", ""), "RELEASED");

    // Once there is room again, the next grant is snapshotted and indexed.
    ASSERT_TRUE(QFile::remove(mountPoint + QStringLiteral("/filler")));
    const HttpReply roomy = server.get(lockTarget("/acquire", file, "agent-b"));
    EXPECT_EQ(roomy.status, 200);
    ASSERT_TRUE(roomy.json.contains("snapshot")) << roomy.body.toStdString();
    EXPECT_EQ(readWhole(toQString(roomy.json["snapshot"].get<std::string>())), readWhole(file));
    const Json index = indexWithRecords(snapshots, 1);
    ASSERT_TRUE(index.is_array()) << "the index does not list the new snapshot";
    EXPECT_EQ(index[0]["originalPath"], toStd(key));
    EXPECT_EQ(server.terminate(), 0);
}

TEST(FaultTest, ADamagedSnapshotIndexIsSetAsideAtStart)
{
    const QByteArray goodRecord =
        R"({"id":"1A2B3C4D-0000-4000-8000-000000000001","date":"2026-01-02T03:04:05Z","agent":"a",)"
        R"("originalPath":"\/tmp\/x","snapshotPath":"SNAPSHOT","isClone":false})";
    QByteArray missingKey = goodRecord;
    missingKey.replace(R"(,"isClone":false)", "");
    struct Case {
        const char *name;
        QByteArray index;
    };
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"text", "not json at all"},
        {"cut short", "[" + goodRecord.left(40)},
        {"object, not array", "{\"records\":[]}"},
        {"record without a key", "[" + goodRecord + "," + missingKey + "]"},
        {"wrong type", "[" + QByteArray(goodRecord).replace("false}", "\"no\"}") + "]"},
        {"binary", QByteArray("\x00\xff\xfe[\x01", 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessServer server;
        const QString snapshots = server.dataDir() + QStringLiteral("/Snapshots");
        ASSERT_TRUE(QDir().mkpath(snapshots));
        const QString oldSnapshot = snapshots + QStringLiteral("/20260102-030405-000-1A2B3C4D-x");
        ASSERT_TRUE(writeWhole(oldSnapshot, "old\n"));
        QByteArray index = c.index;
        index.replace("SNAPSHOT", oldSnapshot.toUtf8().replace("/", "\\/"));
        ASSERT_TRUE(writeWhole(snapshots + QStringLiteral("/index.json"), index));

        ASSERT_TRUE(server.start()) << server.log().toStdString();
        const HttpReply status = server.get("/status");
        ASSERT_EQ(status.status, 200);
        EXPECT_EQ(status.json["snapshots"], Json::array());
        // The damaged index is kept, as it was, for the copies it names; the start says so.
        const QStringList aside = QDir(snapshots).entryList({QStringLiteral("index.json.damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readWhole(snapshots + u'/' + aside[0]), index);
        EXPECT_TRUE(server.log().contains(QStringLiteral("SNAPSHOT-ERROR ") + snapshots +
                                          QStringLiteral("/index.json: damaged index; kept as ") + snapshots + u'/' +
                                          aside[0]))
            << server.log().toStdString();
        EXPECT_TRUE(QFile::exists(oldSnapshot));

        const QString file = server.sandbox() + QStringLiteral("/work.txt");
        ASSERT_TRUE(writeWhole(file, "work\n"));
        const HttpReply grant = server.get(lockTarget("/acquire", file, "agent"));
        EXPECT_EQ(grant.status, 200);
        EXPECT_TRUE(grant.json.contains("snapshot")) << grant.body.toStdString();
        const Json saved = indexWithRecords(snapshots, 1);
        ASSERT_TRUE(saved.is_array()) << "the index was not rewritten with the new snapshot alone";
        EXPECT_EQ(saved[0]["originalPath"], toStd(QFileInfo(file).canonicalFilePath()));
        EXPECT_TRUE(QFile::exists(snapshots + u'/' + aside[0]));
        EXPECT_EQ(server.terminate(), 0);
    }
}

TEST(FaultTest, APortFileThatCannotBeWrittenKeepsItsOldContent)
{
    QTemporaryDir outside;
    const QString mountPoint = outside.path() + QStringLiteral("/volume");
    Tmpfs volume(mountPoint, "4m");
    if (!volume.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << volume.error() << "); needs root and mount permission";
    const QString dataDir = mountPoint + QStringLiteral("/data");

    HeadlessServer first(onDataDir(dataDir));
    ASSERT_TRUE(first.start()) << first.log().toStdString();
    ASSERT_TRUE(waitForPortFile(first));
    const QByteArray good = portFileOf(first);
    killHard(first);

    // A start on the full disk: the new port cannot be written, and the old file must not be
    // emptied (the scripts would then fail open while a server runs).
    ASSERT_GT(fillUp(mountPoint + QStringLiteral("/filler")), 0);
    HeadlessServer second(onDataDir(dataDir));
    ASSERT_TRUE(second.start()) << second.log().toStdString();
    ASSERT_NE(second.port(), first.port());
    EXPECT_EQ(second.get("/health").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // past the moment the write is tried
    EXPECT_EQ(portFileOf(second), good);
    EXPECT_TRUE(QDir(dataDir).entryList({QStringLiteral("port?*")}, QDir::Files | QDir::Hidden).isEmpty())
        << "a temporary port file was left behind";
    // Said once, so the user can tell why the agents find no server.
    EXPECT_EQ(second.log().count(QStringLiteral("PORT-ERROR cannot write ") + second.portFilePath() + u':'), 1)
        << second.log().toStdString();

    // With room again the next start takes the file over.
    ASSERT_EQ(second.terminate(), 0);
    ASSERT_TRUE(QFile::remove(mountPoint + QStringLiteral("/filler")));
    HeadlessServer third(onDataDir(dataDir));
    ASSERT_TRUE(third.start()) << third.log().toStdString();
    EXPECT_TRUE(waitForPortFile(third));
}

// Holds open descriptors up to `count` more than now; restores the old limit when it goes.
class DescriptorLimit
{
public:
    DescriptorLimit() { ::getrlimit(RLIMIT_NOFILE, &m_old); }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_old); }
    bool setSoft(rlim_t soft)
    {
        rlimit limit = m_old;
        limit.rlim_cur = std::min(soft, m_old.rlim_max);
        return limit.rlim_cur == soft && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    rlim_t hard() const { return m_old.rlim_max; }

private:
    rlimit m_old{};
};

TEST(FaultTest, TwoThousandIdleConnectionsDoNotStopAgentsFromLocking)
{
    constexpr int idleCount = 2000;
    constexpr int agentCount = 20;
    constexpr int cycles = 10;
    constexpr int fileCount = 10;

    // The server starts as from a desktop session, whose soft limit is 1024 descriptors; this
    // process needs room for the idle connections besides.
    DescriptorLimit limit;
    if (limit.hard() < rlim_t(idleCount + 512))
        GTEST_SKIP() << "the hard descriptor limit " << limit.hard() << " is too low for " << idleCount
                     << " connections";
    HeadlessServer server;
    ASSERT_TRUE(limit.setSoft(1024));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ASSERT_TRUE(limit.setSoft(idleCount + 512));
    const std::uint16_t port = server.port();

    // Half connect and say nothing, half stop in the middle of a request head.
    std::vector<int> idle;
    for (int i = 0; i < idleCount; ++i) {
        const int fd = connectLoopback(port);
        ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
        if (i % 2 == 1) {
            ASSERT_GT(::send(fd, "GET /status HTTP/1.1\r\nHost: 127.", 31, MSG_NOSIGNAL), 0);
        }
        idle.push_back(fd);
    }
    struct Closer {
        std::vector<int> &fds;
        ~Closer()
        {
            for (int fd : fds)
                ::close(fd);
        }
    } closer{idle};
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the server take them in

    QStringList files;
    for (int i = 0; i < fileCount; ++i) {
        files << server.sandbox() + QStringLiteral("/idle-%1.txt").arg(i);
        ASSERT_TRUE(writeWhole(files.back(), "start\n"));
    }
    std::mutex mutex;
    QStringList faults;
    std::vector<double> latencies; // seconds per acquire
    const Steady::time_point origin = Steady::now();
    std::vector<std::thread> agents;
    for (int a = 0; a < agentCount; ++a) {
        agents.emplace_back([&, a] {
            const QString agent = QStringLiteral("agent-%1").arg(a);
            for (int c = 0; c < cycles && secondsSince(origin) < 40; ++c) {
                const QString &file = files[(a + c) % fileCount];
                const auto start = Steady::now();
                const HttpReply grant = httpGet(port, lockTarget("/acquire", file, agent, "&timeout=10"), 12);
                const double took = secondsSince(start);
                // A new version each time: the same content over and over is a stalled edit loop.
                const bool wrote = writeWhole(file, agent.toUtf8() + " cycle " + QByteArray::number(c) + '\n');
                const HttpReply release =
                    grant.status == 200 ? httpGet(port, lockTarget("/release", file, agent), 12) : HttpReply{};
                std::lock_guard lock(mutex);
                latencies.push_back(took);
                if (grant.status != 200 || release.status != 200 || !wrote) {
                    faults << agent + QStringLiteral(": acquire ") + QString::number(grant.status) +
                                  QStringLiteral(", release ") + QString::number(release.status);
                    return; // one unserved agent is enough to know; the rest would only wait too
                }
            }
        });
    }
    for (std::thread &agent : agents)
        agent.join();
    const double elapsed = secondsSince(origin);

    std::sort(latencies.begin(), latencies.end());
    std::printf("idle connections: %d held; %zu acquires by %d agents in %.2f s, median %.1f ms, slowest %.1f ms, "
                "%lld unserved\n",
                idleCount, latencies.size(), agentCount, elapsed, latencies[latencies.size() / 2] * 1000,
                latencies.back() * 1000, static_cast<long long>(faults.size()));
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " agents unserved, first: " << faults.value(0).toStdString();
    if (faults.isEmpty()) {
        EXPECT_EQ(latencies.size(), size_t(agentCount * cycles)) << "cycles left undone within the time budget";
    }
    EXPECT_EQ(server.get("/health", 5).status, 200);
    EXPECT_TRUE(server.running());
}

} // namespace
} // namespace tt::test
