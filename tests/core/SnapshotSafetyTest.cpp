// The snapshot store against what a hostile or unlucky folder holds: captures it must not make,
// index writes racing each other, a damaged or strange index, records that point outside the
// folder, leftovers of a crash, and copies that take long.

#include "core/SnapshotStore.h"
#include "core/WorkPools.h"

#include "SnapshotFolderTest.h"
#include "common/StderrCapture.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

using tt::SnapshotRecord;
using tt::SnapshotStore;
using tt::test::makeOld;
using tt::test::readFile;
using tt::test::StderrCapture;
using tt::test::writeFile;

namespace {

template <typename T> T await(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

QString indexRecord(const QString &id, const QString &snapshotPath, const QString &agent = QStringLiteral("old"))
{
    return QStringLiteral(R"({"id":"%1","date":"2026-01-02T03:04:05Z","agent":"%2","originalPath":"\/w\/a",)"
                          R"("snapshotPath":"%3","isClone":false})")
        .arg(id, agent, QString(snapshotPath).replace(u'/', QStringLiteral("\\/")));
}

// The ids in order: what an index read back must agree on (it keeps dates to the second).
QStringList idsOf(const QList<SnapshotRecord> &records)
{
    QStringList ids;
    for (const SnapshotRecord &record : records)
        ids << record.id.toString() + u' ' + record.snapshotPath;
    return ids;
}

QString idNumber(int n)
{
    return QStringLiteral("1A2B3C4D-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

class SnapshotSafetyTest : public SnapshotFolderTest
{
protected:
    QStringList entries() const
    {
        return QDir(snapshots())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    std::optional<SnapshotRecord> capture(SnapshotStore &store, const QString &path)
    {
        return await(store.capture(path, QStringLiteral("codex")));
    }
};

TEST_F(SnapshotSafetyTest, CapturesNeitherPseudoFilesNorASwappedInLinkNorFilesOverTheLimit)
{
    writeFile(work("secret"), "secret\n");
    ASSERT_EQ(::symlink(QFile::encodeName(work("secret")).constData(), QFile::encodeName(work("link")).constData()), 0);
    writeFile(work("ten"), "0123456789");
    writeFile(work("eleven"), "0123456789a");
    struct Case {
        const char *name;
        QString path;
        bool captured;
        std::optional<QString> error; // the end of lastError
    };
    const std::vector<Case> cases = {
        {"a file of /proc whose size says 0", QStringLiteral("/proc/self/pagemap"), false, std::nullopt},
        {"a file of /proc with content", QStringLiteral("/proc/self/status"), false, std::nullopt},
        {"a file of /sys", QStringLiteral("/sys/kernel/uevent_seqnum"), false, std::nullopt},
        {"a link where the file was", work("link"), false, QStringLiteral("Too many levels of symbolic links")},
        {"one byte over the limit", work("eleven"), false, QStringLiteral("File too large")},
        {"exactly at the limit", work("ten"), true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotStore store(snapshots());
        store.setSizeLimit(10);
        StderrCapture log;
        const auto record = capture(store, c.path);
        EXPECT_EQ(record.has_value(), c.captured);
        if (c.error) {
            ASSERT_TRUE(store.lastError());
            EXPECT_TRUE(store.lastError()->endsWith(*c.error)) << store.lastError()->toStdString();
            EXPECT_TRUE(log.text().contains(QStringLiteral("SNAPSHOT-ERROR ") + c.path)) << log.text().toStdString();
        } else {
            EXPECT_FALSE(store.lastError());
        }
        if (record) {
            EXPECT_EQ(readFile(record->snapshotPath), readFile(c.path));
        }
        const QStringList copies = QDir(snapshots()).entryList(QDir::Files).filter(QStringLiteral("-"));
        EXPECT_EQ(copies.size(), c.captured ? 1 : 0) << copies.join(u' ').toStdString();
        for (const QString &copy : copies)
            QFile::remove(snapshots() + u'/' + copy);
    }
}

TEST_F(SnapshotSafetyTest, IndexWritesLandNewestLastWhenManyCapturesFinishTogether)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        SnapshotStore store(snapshots());
        std::vector<QFuture<std::optional<SnapshotRecord>>> inFlight;
        for (int i = 0; i < 40; ++i) {
            const QString file = work(QStringLiteral("file-%1-%2").arg(round).arg(i));
            writeFile(file, QByteArray(1 + i * 97, 'x'));
            inFlight.push_back(store.capture(file, QStringLiteral("agent-%1").arg(i)));
        }
        for (auto &future : inFlight)
            ASSERT_TRUE(await(future));
        // What a restart reads is what the store holds: no older list landed after a newer one.
        EXPECT_EQ(idsOf(SnapshotStore(snapshots()).records()), idsOf(store.records()));
    }
}

TEST_F(SnapshotSafetyTest, AnIndexThatCannotBeReadIsKeptAsideAndTheCopiesStay)
{
    const QString copy = snapshots() + QStringLiteral("/20260102-030405-000-1A2B3C4D-a");
    const QString goodIndex = QStringLiteral("[") + indexRecord(idNumber(1), copy) + u']';
    struct Case {
        const char *name;
        std::function<void()> make;
        QByteArray keptContent; // what the set-aside file holds; empty: not a regular file
    };
    const std::vector<Case> cases = {
        {"not JSON", [&] { writeFile(index(), "[{\"id\":"); }, "[{\"id\":"},
        {"a record without a key",
         [&] { writeFile(index(), QString(goodIndex).replace(QStringLiteral(",\"isClone\":false"), "").toUtf8()); },
         QString(goodIndex).replace(QStringLiteral(",\"isClone\":false"), "").toUtf8()},
        {"empty", [&] { writeFile(index(), ""); }, ""},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(index()).constData(), 0600), 0); }, {}},
        {"a link to an index elsewhere",
         [&] {
             writeFile(work("elsewhere.json"), goodIndex.toUtf8());
             ASSERT_EQ(::symlink(QFile::encodeName(work("elsewhere.json")).constData(),
                                 QFile::encodeName(index()).constData()),
                       0);
         },
         {}},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(index())); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(snapshots()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(snapshots()));
        writeFile(copy, "old copy\n");
        makeOld(copy);
        c.make();

        StderrCapture log;
        SnapshotStore store(snapshots());
        EXPECT_TRUE(store.records().isEmpty());
        const QStringList aside =
            QDir(snapshots())
                .entryList({QStringLiteral("index.json.damaged-*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1) << entries().join(u' ').toStdString();
        if (!c.keptContent.isNull()) {
            EXPECT_EQ(readFile(snapshots() + u'/' + aside[0]), c.keptContent);
        }
        EXPECT_TRUE(log.text().contains(QStringLiteral("SNAPSHOT-ERROR ") + index()));
        EXPECT_TRUE(log.text().contains(QStringLiteral("kept as ") + snapshots() + u'/' + aside[0]))
            << log.text().toStdString();
        // Not a loaded index: nothing counts as a leftover, the old copy stays.
        EXPECT_TRUE(QFile::exists(copy));

        // The next capture writes a new index; the damaged one is still there.
        writeFile(work("new"), "new\n");
        ASSERT_TRUE(capture(store, work("new")));
        EXPECT_EQ(idsOf(SnapshotStore(snapshots()).records()), idsOf(store.records()));
        EXPECT_TRUE(QFileInfo::exists(snapshots() + u'/' + aside[0]));
    }
}

TEST_F(SnapshotSafetyTest, LeftoversOfACrashGoAtStartOnlyWhenOldAndOnlyWhenTheIndexLoaded)
{
    const QString recorded = snapshots() + QStringLiteral("/20260102-030405-000-1A2B3C4D-kept");
    struct File {
        const char *name;
        bool old;
        bool removed; // when the index loaded
    };
    const std::vector<File> files = {
        {"20260102-030405-000-1A2B3C4D-kept", true, false},               // named by the index
        {"20260102-030405-001-9F8E7D6C-orphan", true, true},              // a copy no record names
        {"20260102-030405-002-9F8E7D6C-fresh", false, false},             // too young: may be in progress
        {".index.json-0B5E2C55-8D4B-4E4F-9E2A-3C1D2E3F4A5B", true, true}, // an index temporary
        {"index.json.damaged-20250101-000000-000", true, false},          // a kept damaged index
        {"notes.txt", true, false},                                       // not a name of ours
    };
    for (const bool indexLoads : {true, false}) {
        SCOPED_TRACE(indexLoads ? "index loads" : "index damaged");
        QDir(snapshots()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(snapshots()));
        for (const File &file : files) {
            writeFile(snapshots() + u'/' + file.name, "x");
            if (file.old)
                makeOld(snapshots() + u'/' + file.name);
        }
        writeFile(index(), indexLoads ? (u'[' + indexRecord(idNumber(1), recorded) + u']').toUtf8() : "[{");

        SnapshotStore store(snapshots());
        EXPECT_EQ(store.records().size(), indexLoads ? 1 : 0);
        for (const File &file : files)
            EXPECT_EQ(QFile::exists(snapshots() + u'/' + file.name), !(indexLoads && file.removed)) << file.name;
    }
}

TEST_F(SnapshotSafetyTest, PruningDeletesOnlyFilesDirectlyInsideTheFolder)
{
    writeFile(work("victim"), "the user's file\n");
    ASSERT_TRUE(QDir().mkpath(snapshots() + QStringLiteral("/sub")));
    writeFile(snapshots() + QStringLiteral("/sub/nested"), "nested\n");
    // An index (written by someone else) whose oldest records name files outside the folder.
    const QStringList outside = {work("victim"), snapshots() + QStringLiteral("/../../work/victim"),
                                 snapshots() + QStringLiteral("/sub/nested"), index()};
    QStringList records;
    for (int i = 0; i < SnapshotStore::maxRecords - int(outside.size()); ++i) {
        const QString copy =
            snapshots() + QStringLiteral("/20260102-030405-%1-1A2B3C4D-f").arg(i, 3, 10, QLatin1Char('0'));
        writeFile(copy, "copy");
        records << indexRecord(idNumber(i), copy);
    }
    for (int i = 0; i < outside.size(); ++i)
        records << indexRecord(idNumber(500 + i), outside[i]);
    writeFile(index(), (u'[' + records.join(u',') + u']').toUtf8());

    SnapshotStore store(snapshots());
    ASSERT_EQ(store.records().size(), SnapshotStore::maxRecords);
    writeFile(work("f"), "new");
    for (int i = 0; i < int(outside.size()); ++i)
        ASSERT_TRUE(capture(store, work("f")));
    EXPECT_EQ(store.records().size(), SnapshotStore::maxRecords);
    EXPECT_EQ(readFile(work("victim")), "the user's file\n");
    EXPECT_TRUE(QFile::exists(snapshots() + QStringLiteral("/sub/nested")));
    ASSERT_TRUE(QFile::exists(index()));
    // Its own oldest copy still goes.
    writeFile(work("g"), "newer");
    ASSERT_TRUE(capture(store, work("g")));
    EXPECT_FALSE(QFile::exists(snapshots() + QStringLiteral("/20260102-030405-095-1A2B3C4D-f")));
}

TEST_F(SnapshotSafetyTest, ASmallFileIsCapturedWhileLargeCopiesWait)
{
    // Every large-copy thread is busy (as with slow copies of huge files).
    const int threads = tt::WorkPools::largeCopies().maxThreadCount();
    QSemaphore release;
    QSemaphore started;
    std::vector<QFuture<void>> busy;
    for (int i = 0; i < threads; ++i) {
        busy.push_back(QtConcurrent::run(&tt::WorkPools::largeCopies(), [&] {
            started.release();
            release.acquire();
        }));
    }
    ASSERT_TRUE(started.tryAcquire(threads, 5000));

    SnapshotStore store(snapshots());
    const QString large = work("large.bin");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(SnapshotStore::largeCopyBytes + 1));
    }
    auto largeCapture = store.capture(large, QStringLiteral("big"));
    writeFile(work("small.txt"), "small\n");
    const auto small = capture(store, work("small.txt"));
    ASSERT_TRUE(small);
    EXPECT_EQ(readFile(small->snapshotPath), "small\n");
    EXPECT_FALSE(largeCapture.isFinished()) << "the large copy did not wait for its pool";

    release.release(threads);
    for (auto &each : busy)
        each.waitForFinished();
    const auto big = await(largeCapture);
    ASSERT_TRUE(big);
    EXPECT_EQ(QFileInfo(big->snapshotPath).size(), SnapshotStore::largeCopyBytes + 1);
    EXPECT_EQ(store.records().size(), 2);
}

} // namespace
