// Snapshots of the real headless server across a kill -9: every grant answered with a snapshot
// before the kill finds its record and its copy after the restart.

#include "AgentTraffic.h"
#include "common/HeadlessServer.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <sys/time.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace tt::test {
namespace {

HeadlessServer::Setup onDataDir(const QString &dataDir)
{
    HeadlessServer::Setup setup;
    setup.dataDir = dataDir;
    return setup;
}

QSet<QString> indexedCopies(const QString &snapshots)
{
    QSet<QString> paths;
    const Json index = Json::parse(readWhole(snapshots + QStringLiteral("/index.json")).toStdString(), nullptr, false);
    if (index.is_array()) {
        for (const Json &record : index)
            paths.insert(toQString(record.value("snapshotPath", std::string())));
    }
    return paths;
}

TEST(SnapshotCrashTest, EveryAnsweredSnapshotSurvivesAKillRightAfterTheLastAnswer)
{
    constexpr int grants = 40;
    QTemporaryDir shared;
    const QString dataDir = shared.path() + QStringLiteral("/data");
    const QString snapshots = dataDir + QStringLiteral("/Snapshots");
    std::vector<QString> files;
    for (int i = 0; i < grants; ++i) {
        files.push_back(shared.path() + QStringLiteral("/file-%1.txt").arg(i));
        ASSERT_TRUE(writeWhole(files.back(), QByteArray(100 + i * 31, char('a' + i % 26))));
    }

    HeadlessServer first(onDataDir(dataDir));
    ASSERT_TRUE(first.start()) << first.log().toStdString();
    // A full store: each snapshot lets the oldest go, and each index write is a long one.
    for (int i = 0; i < 100; ++i) {
        const QString filler = shared.path() + QStringLiteral("/filler-%1.txt").arg(i);
        ASSERT_TRUE(writeWhole(filler, QByteArray::number(i)));
        ASSERT_EQ(first.get(lockTarget("/acquire", filler, QStringLiteral("filler"))).status, 200);
        ASSERT_EQ(first.get(lockTarget("/release", filler, QStringLiteral("filler"))).status, 200);
    }
    // A burst of grants at once; the last answer to arrive is followed by a kill -9 at once.
    std::vector<HttpReply> replies(grants);
    std::atomic<int> answered = 0;
    std::vector<std::thread> agents;
    for (int i = 0; i < grants; ++i) {
        agents.emplace_back([&, i] {
            replies[std::size_t(i)] =
                first.get(lockTarget("/acquire", files[std::size_t(i)], QStringLiteral("agent-%1").arg(i)));
            if (++answered == grants)
                ::kill(pid_t(first.pid()), SIGKILL);
        });
    }
    for (std::thread &agent : agents)
        agent.join();
    EXPECT_EQ(first.terminate(10), -1) << "the server exited by itself";

    QSet<QString> answeredCopies;
    for (int i = 0; i < grants; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(replies[std::size_t(i)].status, 200) << replies[std::size_t(i)].body.toStdString();
        ASSERT_TRUE(replies[std::size_t(i)].json.contains("snapshot")) << replies[std::size_t(i)].body.toStdString();
        answeredCopies.insert(toQString(replies[std::size_t(i)].json["snapshot"].get<std::string>()));
    }
    ASSERT_EQ(answeredCopies.size(), grants);
    for (const QString &name : QDir(snapshots).entryList(QDir::Files | QDir::Hidden))
        makeOld(snapshots + u'/' + name);

    HeadlessServer second(onDataDir(dataDir));
    ASSERT_TRUE(second.start()) << second.log().toStdString();
    const HttpReply status = second.get("/status");
    ASSERT_EQ(status.status, 200);
    EXPECT_EQ(status.json["snapshots"].size(), 10u);
    for (const Json &snapshot : status.json["snapshots"])
        EXPECT_TRUE(answeredCopies.contains(toQString(snapshot.value("snapshot", std::string()))));
    // The restart writes the index with every record it found.
    const auto deadline = Steady::now() + std::chrono::seconds(10);
    while (!indexedCopies(snapshots).contains(answeredCopies) && Steady::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const QSet<QString> indexed = indexedCopies(snapshots);
    EXPECT_TRUE(indexed.contains(answeredCopies)) << indexed.size() << " indexed";
    for (int i = 0; i < grants; ++i) {
        SCOPED_TRACE(i);
        const QString copy = toQString(replies[std::size_t(i)].json["snapshot"].get<std::string>());
        EXPECT_TRUE(indexed.contains(copy)) << "not in the index after the restart";
        EXPECT_TRUE(readWhole(copy) == readWhole(files[std::size_t(i)])) << "the copy is gone";
    }
    EXPECT_EQ(second.terminate(), 0);
}

} // namespace
} // namespace tt::test
