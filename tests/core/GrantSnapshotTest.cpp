// The snapshot of a grant: the content hash and the copy made in one job, the hash judged before
// anything is kept, the caller told once the copy is complete, and the index written after that,
// in order, even when the store goes first.

#include "core/ContentHasher.h"
#include "core/SnapshotStore.h"
#include "core/WorkPools.h"

#include "SnapshotFolderTest.h"
#include "SnapshotTestSupport.h"
#include "common/StderrCapture.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

using tt::SnapshotRecord;
using tt::SnapshotStore;
using tt::test::HeldIndexWriter;
using tt::test::idsOf;
using tt::test::readFile;
using tt::test::settle;
using tt::test::StderrCapture;
using tt::test::waitUntil;
using tt::test::writeFile;

namespace {

class GrantSnapshotTest : public SnapshotFolderTest
{
protected:
    // Copies in the folder: neither the index, its journal nor their temporaries.
    QStringList copies() const
    {
        QStringList names = QDir(snapshots()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeIf([](const QString &name) {
            return name == u"index.json" || name == u"index.journal" || name.startsWith(u".index.");
        });
        return names;
    }

    // What one checked capture called back with.
    struct Calls {
        QStringList hashes;
        int captured = 0;
        std::optional<SnapshotRecord> record;
        bool copyCompleteWhenTold = false; // the copy held the file's content when `captured` ran
        bool recordedWhenTold = false;     // the record was the newest of the store then
    };

    std::shared_ptr<Calls> start(SnapshotStore &store, const QString &path, bool admit = true)
    {
        auto calls = std::make_shared<Calls>();
        const QByteArray content = readFile(path);
        store.captureChecked(
            path, QStringLiteral("codex"),
            [calls, admit](const QString &hash) {
                calls->hashes << hash;
                return admit;
            },
            [calls, &store, content](const std::optional<SnapshotRecord> &record) {
                ++calls->captured;
                calls->record = record;
                if (record) {
                    calls->copyCompleteWhenTold = readFile(record->snapshotPath) == content;
                    calls->recordedWhenTold = !store.records().isEmpty() && store.records().front() == *record;
                }
            });
        return calls;
    }
};

TEST_F(GrantSnapshotTest, TheHashIsJudgedBeforeAnythingIsKeptAndARefusalLeavesNothing)
{
    writeFile(work("small.txt"), "version 1\n");
    writeFile(work("eleven"), "0123456789a");
    writeFile(work("target"), "what a link points to\n");
    ASSERT_EQ(::symlink(QFile::encodeName(work("target")).constData(), QFile::encodeName(work("link")).constData()), 0);
    {
        QFile large(work("large.bin"));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(SnapshotStore::largeCopyBytes + 1));
    }
    struct Case {
        const char *name;
        QString path;
        QString hash; // what the judge must see; ending in '-': a marker with this prefix
        bool copied;
        std::optional<QString> error; // the end of lastError once admitted
        bool synchronous;             // no background job at all
    };
    const std::vector<Case> cases = {
        {"a small file", work("small.txt"), tt::ContentHasher::hash(work("small.txt")), true, std::nullopt, false},
        {"a missing file", work("missing.txt"), QStringLiteral("absent"), false, std::nullopt, true},
        {"a file in a missing folder", work("gone/missing.txt"), QStringLiteral("absent"), false, std::nullopt, true},
        {"a copy refused over the size limit", work("eleven"), tt::ContentHasher::hash(work("eleven")), false,
         QStringLiteral("File too large"), false},
        {"a link where the file was", work("link"), tt::ContentHasher::hash(work("target")), false,
         QStringLiteral("Too many levels of symbolic links"), false},
        {"a large file, copied on its own pool", work("large.bin"), QStringLiteral("large-"), true, std::nullopt,
         false},
    };
    for (const Case &c : cases) {
        for (const bool admitted : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (admitted ? ", admitted" : ", refused"));
            QDir(snapshots()).removeRecursively();
            StderrCapture log;
            SnapshotStore store(snapshots());
            if (c.error == QStringLiteral("File too large"))
                store.setSizeLimit(10);

            const auto calls = start(store, c.path, admitted);
            if (c.synchronous) {
                EXPECT_EQ(calls->hashes.size(), 1) << "a missing file took a job";
                EXPECT_EQ(calls->captured, admitted ? 1 : 0);
            }
            settle();

            ASSERT_EQ(calls->hashes.size(), 1);
            if (c.hash.endsWith(u'-')) {
                EXPECT_TRUE(calls->hashes[0].startsWith(c.hash)) << calls->hashes[0].toStdString();
            } else {
                EXPECT_EQ(calls->hashes[0], c.hash);
            }
            if (!admitted) {
                EXPECT_EQ(calls->captured, 0);
                EXPECT_TRUE(store.records().isEmpty());
                EXPECT_EQ(copies(), QStringList()) << "the copy of a refused grant stayed";
                EXPECT_FALSE(store.lastError());
                EXPECT_FALSE(log.text().contains(QStringLiteral("SNAPSHOT"))) << log.text().toStdString();
                continue;
            }
            EXPECT_EQ(calls->captured, 1);
            ASSERT_EQ(bool(calls->record), c.copied);
            if (c.copied) {
                EXPECT_TRUE(calls->copyCompleteWhenTold);
                EXPECT_TRUE(calls->recordedWhenTold);
                EXPECT_EQ(idsOf(SnapshotStore(snapshots()).records()), idsOf(store.records()));
            } else {
                EXPECT_EQ(copies(), QStringList());
            }
            ASSERT_EQ(bool(store.lastError()), bool(c.error));
            if (c.error) {
                EXPECT_TRUE(store.lastError()->endsWith(*c.error)) << store.lastError()->toStdString();
            }
        }
    }
}

TEST_F(GrantSnapshotTest, TheCallerIsToldBeforeTheIndexIsWrittenAndTheIndexLandsNewestLast)
{
    SnapshotStore store(snapshots());
    // A full store, so that every capture below drops the oldest record.
    for (int i = 0; i < SnapshotStore::maxRecords; ++i) {
        writeFile(work(QStringLiteral("fill-%1").arg(i)), QByteArray::number(i));
        start(store, work(QStringLiteral("fill-%1").arg(i)));
    }
    settle();
    ASSERT_EQ(store.records().size(), SnapshotStore::maxRecords);
    const QByteArray fullIndex = readFile(index());
    QStringList oldest;
    for (int i = 0; i < 30; ++i)
        oldest << store.records()[SnapshotStore::maxRecords - 1 - i].snapshotPath;

    HeldIndexWriter writer;
    std::vector<std::shared_ptr<Calls>> grants;
    for (int i = 0; i < 30; ++i) {
        const QString file = work(QStringLiteral("file-%1").arg(i));
        writeFile(file, QByteArray(1 + i * 97, char('a' + i % 26)));
        grants.push_back(start(store, file));
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(grants.begin(), grants.end(), [](const auto &calls) { return calls->captured == 1; });
    })) << "a grant waited for the index";
    for (const auto &calls : grants) {
        ASSERT_TRUE(calls->record);
        EXPECT_TRUE(calls->copyCompleteWhenTold);
        EXPECT_TRUE(calls->recordedWhenTold);
    }
    // Nothing written yet: the index still names the dropped records, and their copies stay.
    EXPECT_EQ(readFile(index()), fullIndex);
    for (const QString &copy : oldest)
        EXPECT_TRUE(QFile::exists(copy)) << copy.toStdString();

    writer.release();
    settle();
    // What a restart reads is what the store holds: no older list landed after a newer one.
    EXPECT_EQ(idsOf(SnapshotStore(snapshots()).records()), idsOf(store.records()));
    for (const QString &copy : oldest)
        EXPECT_FALSE(QFile::exists(copy)) << copy.toStdString();
    EXPECT_EQ(copies().size(), SnapshotStore::maxRecords);
}

TEST_F(GrantSnapshotTest, AStoreGoneWithAWriteStillToStartWritesTheNewestIndex)
{
    writeFile(work("a.txt"), "a");
    writeFile(work("b.txt"), "b");
    auto store = std::make_unique<SnapshotStore>(snapshots());
    HeldIndexWriter writer;
    const auto first = start(*store, work("a.txt"));
    ASSERT_TRUE(waitUntil([&] { return first->captured == 1; }));
    // The first write waits behind the held thread; the second cannot start before it is done.
    const auto second = start(*store, work("b.txt"));
    ASSERT_TRUE(waitUntil([&] { return second->captured == 1; }));
    ASSERT_TRUE(first->record && second->record);
    const QStringList told = idsOf(store->records());
    ASSERT_EQ(told.size(), 2);

    writer.release();
    store.reset();
    EXPECT_EQ(idsOf(SnapshotStore(snapshots()).records()), told);
}

TEST_F(GrantSnapshotTest, ASmallFileIsCapturedWhileEveryThreadForLargerOnesIsBusy)
{
    // Every thread that captures files over the small size is taken (copies of 60 MiB, say).
    QThreadPool &busyPool = tt::WorkPools::snapshots();
    const int threads = busyPool.maxThreadCount();
    QSemaphore release;
    QSemaphore started;
    std::vector<QFuture<void>> busy;
    for (int i = 0; i < threads; ++i) {
        busy.push_back(QtConcurrent::run(&busyPool, [&] {
            started.release();
            release.acquire();
        }));
    }
    ASSERT_TRUE(started.tryAcquire(threads, 5000));

    SnapshotStore store(snapshots());
    writeFile(work("medium.bin"), QByteArray(tt::CaptureJobs::smallFileBytes + 1, 'm'));
    writeFile(work("small.txt"), QByteArray(1024, 's'));
    const auto medium = start(store, work("medium.bin"));
    const auto small = start(store, work("small.txt"));
    const bool smallDone = waitUntil([&] { return small->captured == 1; }, 5000);
    const bool mediumWaited = medium->captured == 0;
    release.release(threads);
    for (auto &each : busy)
        each.waitForFinished();

    EXPECT_TRUE(smallDone) << "the small file waited for the busy threads";
    ASSERT_TRUE(small->record);
    EXPECT_TRUE(small->copyCompleteWhenTold);
    EXPECT_TRUE(mediumWaited) << "the larger file was not captured on the busy pool";
    settle();
    ASSERT_TRUE(medium->record);
    EXPECT_TRUE(medium->copyCompleteWhenTold);
}

} // namespace
