// The real headless server against clients that are not the user's agents: requests a browser
// makes for a web page, processes of another user, file parameters no system call can take,
// names that forge log lines, files it must not copy whole or at all, and stop signals while a
// large copy runs.

#include "AgentTraffic.h"
#include "common/CloseAtOnceBursts.h"
#include "common/HeadlessServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tt::test {
namespace {

class HostileInputTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.log().toStdString(); }

    QString file(const QString &name) const { return server.sandbox() + u'/' + name; }
    HttpReply send(const QByteArray &head) const
    {
        PendingRequest request(server.port(), head);
        return request.finish();
    }

    HeadlessServer server;
};

TEST_F(HostileInputTest, RequestsABrowserMarksAsAPagesAreRefused)
{
    const std::uint16_t port = server.port();
    const QString held = file("held.txt");
    ASSERT_TRUE(writeWhole(held, "held\n"));
    ASSERT_EQ(server.get(lockTarget("/acquire", held, "agent-a")).status, 200);
    const QByteArray release = lockTarget("/release", held, "");
    const QByteArray acquire = lockTarget("/acquire", file("other.txt"), "page");
    struct Case {
        const char *name;
        QByteArray target;
        QByteArray headers;
        int status;
    };
    const std::vector<Case> cases = {
        {"an image of a page on another port", acquire, "Referer: http://127.0.0.1:8000/\r\n", 403},
        {"a script of a downloaded page", release, "Referer: file:///home/u/Downloads/x.html\r\n", 403},
        {"an empty referer", "/reset", "Referer:\r\n", 403},
        {"a no-cors fetch", release, "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n", 403},
        {"same site", "/status", "Sec-Fetch-Site: same-site\r\n", 403},
        {"same origin", "/health", "Sec-Fetch-Site: same-origin\r\n", 403},
        {"an odd value", "/health", "Sec-Fetch-Site: None\r\n", 403},
        {"typed into the address bar", "/health", "Sec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\n", 200},
        {"curl", "/health", "User-Agent: curl/7.88.1\r\nAccept: */*\r\n", 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = send(requestHead("GET", c.target, port, c.headers));
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        if (c.status == 403) {
            EXPECT_EQ(reply.json, Json({{"status", "FORBIDDEN"}, {"message", "Browser requests are not accepted"}}));
        }
    }
    // None of the refused requests did anything.
    const Json status = server.get("/status").json;
    ASSERT_EQ(status["locks"].size(), 1u);
    EXPECT_EQ(status["locks"][0]["agent"], "agent-a");
    EXPECT_EQ(status["locks_granted"], 1);
}

TEST_F(HostileInputTest, FileParametersNoSystemCallCanTakeAreRefused)
{
    const QString folder = server.sandbox();
    // Exactly 4096 bytes, and one more; the missing components are not created.
    QString longest = folder;
    while (longest.size() < 4096)
        longest += QStringLiteral("/d");
    longest.truncate(4096);
    if (longest.endsWith(u'/'))
        longest[longest.size() - 1] = u'e';
    const QString tooLong = longest + u'x';
    const QString real = file("real.txt");
    ASSERT_TRUE(writeWhole(real, "real\n"));
    const QByteArray refused =
        R"({"message":"file must be at most 4096 bytes long and must not contain NUL","status":"BAD_REQUEST"})"
        "\n";
    struct Case {
        const char *name;
        QByteArray target;
        int status;
    };
    const std::vector<Case> cases = {
        {"4097 bytes", lockTarget("/acquire", tooLong, "a"), 400},
        {"4097 bytes, release", lockTarget("/release", tooLong, "a"), 400},
        {"a NUL that would cut the path", "/acquire?agent=a&file=" + queryValue(real) + "%00.ignored", 400},
        {"a NUL, release", "/release?agent=a&file=" + queryValue(real) + "%00", 400},
        {"4096 bytes", lockTarget("/acquire", longest, "a", "&timeout=0"), 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = server.get(c.target);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 400) {
            EXPECT_EQ(reply.body, refused);
        }
    }
    const Json locks = server.get("/status").json["locks"];
    ASSERT_EQ(locks.size(), 1u) << "the cut path was locked";
    EXPECT_EQ(QString::fromStdString(locks[0]["file"].get<std::string>()).size(), 4096);
}

TEST_F(HostileInputTest, ControlCharactersInNamesCannotForgeLogLines)
{
    const QString agent = QStringLiteral("x\n[TaviTrelvo 00:00:00.000] RESET trelvo re-armed\x1b[2J");
    const QString name = file("a\nb\x1b[31m.txt");
    ASSERT_TRUE(writeWhole(name, "content\n"));
    const HttpReply grant =
        server.get(lockTarget("/acquire", name, agent, "&session=" + queryValue(QStringLiteral("s\r\x07"))));
    ASSERT_EQ(grant.status, 200) << grant.body.toStdString();
    // The answer keeps the values as they are.
    EXPECT_EQ(grant.json["agent"], toStd(agent));
    EXPECT_EQ(grant.json["file"], toStd(QFileInfo(name).canonicalFilePath()));
    ASSERT_EQ(server.get(lockTarget("/release", name, agent)).status, 200);
    ASSERT_TRUE(server.waitForLog(QStringLiteral("RELEASE x\\n[TaviTrelvo")));

    const QString log = server.log();
    for (const QString &line : log.split(u'\n', Qt::SkipEmptyParts)) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("[TaviTrelvo "))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("[TaviTrelvo 00:00:00.000]"))) << line.toStdString();
    }
    EXPECT_FALSE(log.contains(QChar(0x1b))) << "an escape sequence reached the terminal";
    EXPECT_TRUE(log.contains(QStringLiteral("GRANT x\\n[TaviTrelvo 00:00:00.000] RESET trelvo re-armed\\x1b[2J ")));
    EXPECT_TRUE(log.contains(QStringLiteral("/a\\nb\\x1b[31m.txt")));
}

// Runs one request as `uid` (its groups dropped) from a child process; the answer it read.
QByteArray requestAs(uid_t uid, std::uint16_t port, const QByteArray &head)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            ::_exit(4);
        for (ssize_t sent = 0; sent < head.size();) {
            const ssize_t n = ::write(fd, head.constData() + sent, size_t(head.size() - sent));
            if (n <= 0)
                ::_exit(5);
            sent += n;
        }
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            if (::write(pipeFds[1], buffer, size_t(n)) != n)
                ::_exit(6);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed with " + QByteArray::number(WEXITSTATUS(status));
    return answer;
}

TEST_F(HostileInputTest, ProcessesOfAnotherUserAreRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    constexpr uid_t nobody = 65534;
    const QString target = file("target.txt");
    ASSERT_TRUE(writeWhole(target, "mine\n"));
    const std::uint16_t port = server.port();
    const QByteArray forbidden = R"({"message":"Requests of other users are not accepted","status":"FORBIDDEN"})"
                                 "\n";
    struct Case {
        const char *name;
        QByteArray target;
    };
    const std::vector<Case> cases = {
        {"health", "/health"},
        {"acquire", lockTarget("/acquire", target, "intruder")},
        {"reset", "/reset"},
        {"bad head", "nonsense"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray answer = requestAs(nobody, port, requestHead("GET", c.target, port));
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 403 Forbidden\r\n")) << answer.toStdString();
        EXPECT_TRUE(answer.endsWith("\r\n\r\n" + forbidden)) << answer.toStdString();
    }
    EXPECT_EQ(server.get("/status").json["locks_granted"], 0);
    EXPECT_TRUE(QDir(server.dataDir() + QStringLiteral("/Snapshots")).entryList(QDir::Files).isEmpty());
    // Root, like the server's own user, is served.
    EXPECT_TRUE(requestAs(0, port, requestHead("GET", "/health", port)).startsWith("HTTP/1.1 200 OK\r\n"));
}

// Closing at once leaves the kernel a client socket without an owner, reported as root's: such
// requests of another user must change nothing either.
TEST_F(HostileInputTest, AnotherUsersRequestsThatCloseAtOnceChangeNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run clients as another user";
    constexpr uid_t nobody = 65534;
    const std::uint16_t port = server.port();
    const QString held = file("held.txt");
    ASSERT_TRUE(writeWhole(held, "mine\n"));
    ASSERT_EQ(server.get(lockTarget("/acquire", held, "agent-a")).status, 200);
    std::vector<QByteArray> heads = {requestHead("GET", lockTarget("/release", held, ""), port),
                                     requestHead("GET", lockTarget("/release", held, "agent-a"), port)};
    for (int i = 0; i < 20; ++i) {
        const QString other = file(QStringLiteral("other-%1.txt").arg(i));
        ASSERT_TRUE(writeWhole(other, "other\n"));
        heads.push_back(requestHead("GET", lockTarget("/acquire", other, "intruder", "&timeout=0"), port));
    }
    const QString snapshots = server.dataDir() + QStringLiteral("/Snapshots");
    const QStringList snapshotsBefore = QDir(snapshots).entryList(QDir::Files);

    ASSERT_TRUE(closeAtOnceBursts(nobody, port, 8, 300, heads));
    const Json armed = server.get("/status").json;
    ASSERT_EQ(armed["locks"].size(), 1u) << armed.dump();
    EXPECT_EQ(armed["locks"][0]["agent"], "agent-a");
    EXPECT_EQ(armed["locks_granted"], 1);
    EXPECT_EQ(QDir(snapshots).entryList(QDir::Files), snapshotsBefore);

    // A file that never changes trips the loop breaker within a few grants; the bursts must not
    // re-arm it.
    const QString unchanged = file("never-written.txt");
    int status = 200;
    for (int i = 0; i < 50 && status == 200; ++i) {
        status = server.get(lockTarget("/acquire", unchanged, "agent-a")).status;
        server.get(lockTarget("/release", unchanged, "agent-a"));
    }
    ASSERT_EQ(status, 423);
    ASSERT_TRUE(closeAtOnceBursts(nobody, port, 8, 100, {requestHead("GET", "/reset", port)}));
    const Json tripped = server.get("/status").json;
    EXPECT_EQ(tripped["tripped"], true);
    EXPECT_EQ(tripped["locks"].size(), 1u);
    EXPECT_FALSE(server.log().contains(QStringLiteral("RESET"))) << "an intruder re-armed the trelvo";
}

TEST(HostileFolderTest, DataAndSnapshotFoldersAreMadeOwnerOnlyAlsoWhenTheyExist)
{
    HeadlessServer server;
    const QString snapshots = server.dataDir() + QStringLiteral("/Snapshots");
    ASSERT_TRUE(QDir().mkpath(snapshots));
    ASSERT_EQ(::chmod(QFile::encodeName(server.dataDir()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(snapshots).constData(), 0777), 0);
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    for (const QString &folder : {server.dataDir(), snapshots}) {
        struct stat info {
        };
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.toStdString();
    }
}

// A sparse file of `length` bytes with a few bytes of data at its start and its end.
bool makeSparse(const QString &path, qint64 length)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("start") == 5 && file.resize(length) &&
           file.seek(length - 3) && file.write("end") == 3;
}

qint64 allocatedBytes(const QString &path)
{
    struct stat info {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : -1;
}

TEST(HostileSnapshotTest, SnapshotsAreBoundedKeepHolesAndDropSetIdBits)
{
    constexpr qint64 mib = 1 << 20;
    HeadlessServer::Setup setup;
    setup.extraArguments = {QStringLiteral("--snapshot-limit"), QStringLiteral("1500M")};
    HeadlessServer server(setup);
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    const QString sparse = server.sandbox() + QStringLiteral("/disk.img");
    ASSERT_TRUE(makeSparse(sparse, 1400 * mib));
    const QString huge = server.sandbox() + QStringLiteral("/huge.img");
    ASSERT_TRUE(makeSparse(huge, 1501 * mib));
    if (allocatedBytes(sparse) > 4 * mib)
        GTEST_SKIP() << "the sandbox's file system stores no holes";
    const QString program = server.sandbox() + QStringLiteral("/tool");
    ASSERT_TRUE(writeWhole(program, "#!/bin/sh\necho hi\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 06755), 0);

    struct Case {
        const char *name;
        QString file;
        bool snapshot;
        QString logged; // a log line that must appear
    };
    const std::vector<Case> cases = {
        {"a /proc file that reads without end", QStringLiteral("/proc/self/pagemap"), false, {}},
        {"a /sys file", QStringLiteral("/sys/kernel/uevent_seqnum"), false, {}},
        {"a sparse file under the limit", sparse, true, {}},
        {"a file over the limit", huge, false,
         QStringLiteral("SNAPSHOT-ERROR ") + QFileInfo(huge).canonicalFilePath() + QStringLiteral(": File too large")},
        {"a set-user-id program", program, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply grant = server.get(lockTarget("/acquire", c.file, "agent", "&timeout=5"), 60);
        ASSERT_EQ(grant.status, 200) << grant.body.toStdString();
        EXPECT_EQ(grant.json.contains("snapshot"), c.snapshot) << grant.body.toStdString();
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(server.waitForLog(c.logged)) << server.log().toStdString();
        }
        EXPECT_EQ(server.get(lockTarget("/release", c.file, "agent")).status, 200);
        if (!grant.json.contains("snapshot"))
            continue;
        const QString copy = toQString(grant.json["snapshot"].get<std::string>());
        EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(c.file).size());
        EXPECT_LE(allocatedBytes(copy), allocatedBytes(c.file) + mib) << "the holes were filled";
        struct stat info {
        };
        struct stat original {
        };
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
        ASSERT_EQ(::stat(QFile::encodeName(c.file).constData(), &original), 0);
        EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID), 0u);
        EXPECT_EQ(info.st_mode & 0777, original.st_mode & 0777);
    }
    EXPECT_FALSE(server.log().contains(QStringLiteral("SNAPSHOT-ERROR /proc")));
    EXPECT_FALSE(server.log().contains(QStringLiteral("SNAPSHOT-ERROR /sys")));
    EXPECT_EQ(server.terminate(), 0);
}

TEST(HostileShutdownTest, StopSignalsEndTheServerAtOnceEvenDuringALargeCopy)
{
    // A dense file the copy takes a while over.
    QTemporaryDir outside;
    const QString large = outside.path() + QStringLiteral("/large.bin");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block(8 << 20, 'x');
        for (int i = 0; i < 100; ++i) {
            block[0] = char(i);
            ASSERT_EQ(file.write(block), block.size());
        }
    }
    struct Case {
        const char *name;
        int signalNumber;
        bool duringCopy;
    };
    const std::vector<Case> cases = {
        {"SIGTERM during a copy", SIGTERM, true},
        {"SIGINT", SIGINT, false},
        {"SIGHUP, as a closed terminal sends it", SIGHUP, true},
    };
    struct sigaction hangUp = {};
    ::sigaction(SIGHUP, nullptr, &hangUp);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signalNumber == SIGHUP && hangUp.sa_handler == SIG_IGN) {
            std::printf("SIGHUP is ignored by this test run (nohup?): the server inherits that; case skipped\n");
            continue;
        }
        HeadlessServer server;
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(waitForPortFile(server));
        const QString snapshots = server.dataDir() + QStringLiteral("/Snapshots");
        std::unique_ptr<PendingRequest> grant;
        if (c.duringCopy) {
            grant = std::make_unique<PendingRequest>(
                server.port(), requestHead("GET", lockTarget("/acquire", large, "agent"), server.port()));
            // The copy has begun once its file exists.
            const auto deadline = Steady::now() + std::chrono::seconds(10);
            while (QDir(snapshots).entryList({QStringLiteral("*-large.bin")}, QDir::Files).isEmpty() &&
                   Steady::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const auto signalled = Steady::now();
        EXPECT_EQ(server.terminate(5, c.signalNumber), 0);
        EXPECT_LT(secondsSince(signalled), 3.5) << "background work held the exit up";
        EXPECT_FALSE(QFile::exists(server.portFilePath()));
        EXPECT_LT(connectLoopback(server.port()), 0) << "still listening";
        // A copy cut short leaves nothing; a finished one is in the index.
        const Json index =
            Json::parse(readWhole(snapshots + QStringLiteral("/index.json")).toStdString(), nullptr, false);
        for (const QString &name : QDir(snapshots).entryList({QStringLiteral("*-large.bin")}, QDir::Files)) {
            EXPECT_EQ(QFileInfo(snapshots + u'/' + name).size(), QFileInfo(large).size()) << "a partial copy stayed";
            EXPECT_TRUE(index.is_array() && index.dump().find(name.toStdString()) != std::string::npos);
        }
    }
}

TEST(HostileShutdownTest, SighupIgnoredAtStartAsUnderNohupDoesNotStopTheServer)
{
    HeadlessServer::Setup setup;
    setup.launcher = {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                      QStringLiteral("trap '' HUP; exec \"$0\" \"$@\"")};
    HeadlessServer server(setup);
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ASSERT_EQ(::kill(pid_t(server.pid()), SIGHUP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.get("/health").status, 200);
    EXPECT_EQ(server.terminate(), 0);
}

TEST(HostileIndexTest, AFifoAtTheIndexNeitherHangsTheStartNorIsReadAndIsSetAside)
{
    HeadlessServer server;
    const QString snapshots = server.dataDir() + QStringLiteral("/Snapshots");
    ASSERT_TRUE(QDir().mkpath(snapshots));
    ASSERT_EQ(::mkfifo(QFile::encodeName(snapshots + QStringLiteral("/index.json")).constData(), 0600), 0);
    ASSERT_TRUE(server.start(10)) << server.log().toStdString();
    EXPECT_EQ(server.get("/health").status, 200);
    EXPECT_TRUE(server.log().contains(QStringLiteral("SNAPSHOT-ERROR ") + snapshots +
                                      QStringLiteral("/index.json: not a regular file; kept as ")))
        << server.log().toStdString();
    EXPECT_EQ(QDir(snapshots).entryList({QStringLiteral("index.json.damaged-*")}, QDir::System).size(), 1);
    EXPECT_EQ(server.terminate(), 0);
}

} // namespace
} // namespace tt::test
