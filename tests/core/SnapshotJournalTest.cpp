// The journal beside the snapshot index: what a kill of the process leaves on disk names every
// record a caller was told of, read back in order, without bringing back records let go, without
// harm from a last line cut short or lines the index already holds, and folded into the index
// without losing a line appended meanwhile.

#include "core/SnapshotJournal.h"
#include "core/SnapshotRecordJson.h"
#include "core/SnapshotStore.h"
#include "core/UuidText.h"

#include "SnapshotFolderTest.h"
#include "SnapshotTestSupport.h"
#include "common/StderrCapture.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using tt::SnapshotJournal;
using tt::SnapshotRecord;
using tt::SnapshotStore;
using tt::test::HeldIndexWriter;
using tt::test::idsOf;
using tt::test::makeOld;
using tt::test::readFile;
using tt::test::settle;
using tt::test::StderrCapture;
using tt::test::waitUntil;
using tt::test::writeFile;

namespace {

SnapshotRecord recordFor(int n, const QString &snapshotPath)
{
    SnapshotRecord record;
    record.id = QUuid::fromString(QStringLiteral("1A2B3C4D-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    record.date = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    record.agent = QStringLiteral("codex");
    record.originalPath = QStringLiteral("/w/a");
    record.snapshotPath = snapshotPath;
    return record;
}

QByteArray lineOf(const SnapshotRecord &record)
{
    return SnapshotJournal::addedLine(*tt::SnapshotRecordJson::text(record));
}

class SnapshotJournalTest : public SnapshotFolderTest
{
protected:
    QString journal() const { return snapshots() + QStringLiteral("/index.journal"); }
    QString copy(int n) const
    {
        return snapshots() + QStringLiteral("/20260102-030405-%1-1A2B3C4D-f").arg(n, 3, 10, QLatin1Char('0'));
    }
    // A record whose copy exists (two hours old, so a leftover sweep would take it if unnamed).
    SnapshotRecord kept(int n) const
    {
        writeFile(copy(n), QByteArray::number(n));
        makeOld(copy(n));
        return recordFor(n, copy(n));
    }
    // Copies "index.json" and the journal as they are now into a folder of their own: what a
    // kill of the process at this moment would leave for the next start.
    QString crashedCopy(const QString &name) const
    {
        const QString folder = root.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const QString &file : {QStringLiteral("index.json"), QStringLiteral("index.journal")}) {
            if (QFile::exists(snapshots() + u'/' + file))
                writeFile(folder + u'/' + file, readFile(snapshots() + u'/' + file));
        }
        return folder;
    }
};

TEST_F(SnapshotJournalTest, AFoldTakesOutItsLinesAndKeepsEveryLineAppendedSince)
{
    {
        SnapshotJournal log(snapshots());
        ASSERT_TRUE(log.append("one\ntwo\n"));
        const qint64 point = log.length();
        ASSERT_TRUE(log.append("three\n"));
        ASSERT_TRUE(log.foldUpTo(point));
        EXPECT_EQ(readFile(journal()), "three\n");
        ASSERT_TRUE(log.append("four\n"));
        EXPECT_EQ(readFile(journal()), "three\nfour\n");
        ASSERT_TRUE(log.foldUpTo(log.length()));
        EXPECT_EQ(readFile(journal()), "");
        ASSERT_TRUE(log.append("five\n"));
        EXPECT_EQ(readFile(journal()), "five\n");
    }

    // Folds on one thread while another appends: every line is folded once or still there, in order.
    QFile::remove(journal());
    SnapshotJournal log(snapshots());
    constexpr int lines = 3000;
    const auto lineText = [](int i) { return QByteArray::number(i).rightJustified(6, '0') + '\n'; };
    std::atomic<bool> done = false;
    qint64 folded = 0;
    std::thread folder([&] {
        while (!done) {
            const qint64 point = log.length();
            if (log.foldUpTo(point))
                folded += point;
        }
    });
    for (int i = 0; i < lines; ++i)
        ASSERT_TRUE(log.append(lineText(i)));
    done = true;
    folder.join();
    const QByteArray left = readFile(journal());
    ASSERT_EQ(folded % 7, 0);
    const int first = int(folded / 7);
    QByteArray expected;
    for (int i = first; i < lines; ++i)
        expected += lineText(i);
    EXPECT_EQ(left, expected) << first << " lines folded";
}

TEST_F(SnapshotJournalTest, ReadingTakesWholeLinesCutsOffATornOneAndRefusesAnyOther)
{
    const QByteArray a = lineOf(recordFor(1, copy(1)));
    const QByteArray b = lineOf(recordFor(2, copy(2)));
    const QByteArray drop = SnapshotJournal::droppedLine(recordFor(1, copy(1)).id);
    struct Case {
        const char *name;
        QByteArray content;
        int entries;     // -1: damaged
        QByteArray kept; // the journal after reading it
    };
    const std::vector<Case> cases = {
        {"records and a drop", a + b + drop, 3, a + b + drop},
        {"an append cut short", a + b.left(b.size() / 2), 1, a},
        {"only a line cut short", b.left(10), 0, ""},
        {"a damaged line before a good one", "{\"id\":\n" + a, -1, {}},
        {"a drop without an id", a + "{\"drop\":7}\n", -1, {}},
        {"an object of another kind", a + "{\"drop\":\"x\",\"more\":1}\n", -1, {}},
        {"an empty line", a + "\n" + b, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(journal(), c.content);
        SnapshotJournal log(snapshots());
        const SnapshotJournal::Read read = log.read();
        if (c.entries < 0) {
            EXPECT_EQ(read.problem, QStringLiteral("damaged journal"));
            EXPECT_TRUE(read.entries.empty());
            continue;
        }
        EXPECT_TRUE(read.problem.isEmpty()) << read.problem.toStdString();
        ASSERT_EQ(int(read.entries.size()), c.entries);
        EXPECT_EQ(readFile(journal()), c.kept);
        if (c.entries == 3) {
            EXPECT_EQ(read.entries[0].added, recordFor(1, copy(1)));
            EXPECT_EQ(read.entries[1].added, recordFor(2, copy(2)));
            EXPECT_FALSE(read.entries[2].added);
            EXPECT_EQ(read.entries[2].dropped, recordFor(1, copy(1)).id);
        }
        // The next line starts a line of its own.
        ASSERT_TRUE(log.append(b));
        EXPECT_EQ(readFile(journal()), c.kept + b);
    }
}

TEST_F(SnapshotJournalTest, AKillAfterAnswersLosesNoneAndBringsNoneBackThatWasLetGo)
{
    SnapshotStore store(snapshots());
    for (int i = 0; i < SnapshotStore::maxRecords; ++i) {
        writeFile(work(QStringLiteral("fill-%1").arg(i)), QByteArray::number(i));
        store.capture(work(QStringLiteral("fill-%1").arg(i)), QStringLiteral("codex"));
    }
    settle();
    ASSERT_EQ(store.records().size(), SnapshotStore::maxRecords);
    QStringList letGo;
    for (int i = 0; i < 30; ++i)
        letGo << store.records()[SnapshotStore::maxRecords - 1 - i].snapshotPath;

    // The index writer never gets to run: every record below is known only to the journal.
    auto writer = std::make_unique<HeldIndexWriter>();
    int told = 0;
    int journalledWhenTold = 0;
    for (int i = 0; i < 30; ++i) {
        const QString file = work(QStringLiteral("grant-%1").arg(i));
        writeFile(file, QByteArray(1 + i * 37, char('a' + i % 26)));
        store.captureChecked(
            file, QStringLiteral("codex"), [](const QString &) { return true; },
            [&](const std::optional<SnapshotRecord> &record) {
                ++told;
                if (record && readFile(journal()).contains(tt::uuidText(record->id).toLatin1()))
                    ++journalledWhenTold;
            });
    }
    ASSERT_TRUE(waitUntil([&] { return told == 30; }));
    EXPECT_EQ(journalledWhenTold, 30) << "a grant was told before its record was in the journal";
    const QStringList live = idsOf(store.records());
    for (const QString &copy : letGo)
        ASSERT_TRUE(QFile::exists(copy)) << "deleted before the index was written";

    // The next start finds the new records and none of those let go, whose copies are still there.
    const QString crashed = crashedCopy(QStringLiteral("crashed"));
    EXPECT_EQ(idsOf(SnapshotStore(crashed).records()), live);

    // The writes land; a kill between the index write and the journal's fold leaves lines the
    // index already holds. Read again, they change nothing, also for records let go whose copies
    // were still there.
    const QByteArray journalAtKill = readFile(journal());
    writer->release();
    settle();
    const QByteArray indexAfter = readFile(index());
    EXPECT_EQ(readFile(journal()), "") << "the journal was not folded into the index";
    const QString torn = root.filePath(QStringLiteral("torn"));
    ASSERT_TRUE(QDir().mkpath(torn));
    writeFile(torn + QStringLiteral("/index.json"), indexAfter);
    writeFile(torn + QStringLiteral("/index.journal"), journalAtKill);
    for (const QString &copy : letGo)
        writeFile(copy, "still there");
    EXPECT_EQ(idsOf(SnapshotStore(torn).records()), live);
}

TEST_F(SnapshotJournalTest, AStartReadsTheJournalOverTheIndexAndFoldsIt)
{
    const SnapshotRecord a = kept(1), b = kept(2), c = kept(3);
    const QString orphan = copy(4);
    const QByteArray indexText = '[' + *tt::SnapshotRecordJson::text(a) + ']';
    struct Case {
        const char *name;
        QByteArray journal;
        QList<SnapshotRecord> records;
        bool damaged; // the journal is set aside
        bool swept;   // the orphan is removed as a leftover
    };
    const std::vector<Case> cases = {
        {"no journal", {}, {a}, false, true},
        {"two records, the first let go",
         lineOf(b) + lineOf(c) + SnapshotJournal::droppedLine(b.id),
         {c, a},
         false,
         true},
        {"a record the index holds and one cut short", lineOf(a) + lineOf(b) + lineOf(c).left(20), {b, a}, false, true},
        {"a record of the index let go", SnapshotJournal::droppedLine(a.id) + lineOf(c), {c}, false, true},
        {"damaged", lineOf(b) + "not json\n" + lineOf(c), {a}, true, false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        for (const QString &name : QDir(snapshots()).entryList({QStringLiteral("index.*")}, QDir::Files))
            QFile::remove(snapshots() + u'/' + name);
        for (int n = 1; n <= 3; ++n)
            kept(n); // an earlier case may have swept them
        writeFile(orphan, "no record names it");
        makeOld(orphan);
        writeFile(index(), indexText);
        if (!each.journal.isNull())
            writeFile(journal(), each.journal);

        StderrCapture log;
        {
            SnapshotStore store(snapshots());
            EXPECT_EQ(store.records(), each.records);
            EXPECT_EQ(QFile::exists(orphan), !each.swept);
            for (const SnapshotRecord &record : each.records)
                EXPECT_TRUE(QFile::exists(record.snapshotPath));
            const QStringList aside =
                QDir(snapshots()).entryList({QStringLiteral("index.journal.damaged-*")}, QDir::Files);
            EXPECT_EQ(aside.size(), each.damaged ? 1 : 0);
            if (each.damaged) {
                EXPECT_TRUE(log.text().contains(QStringLiteral("SNAPSHOT-ERROR ") + journal() +
                                                QStringLiteral(": damaged journal; kept as ")))
                    << log.text().toStdString();
            }
            // Folded at start: the index holds what the journal said, and the journal is empty.
            settle();
            EXPECT_EQ(SnapshotStore(snapshots()).records(), each.records);
            if (!each.journal.isNull() && !each.damaged) {
                EXPECT_EQ(readFile(journal()), "");
            }
        }
        EXPECT_EQ(SnapshotStore(snapshots()).records(), each.records);
    }
}

} // namespace
