#include "core/SnapshotStore.h"

#include "common/ReflinkProbe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

using tt::RewindResult;
using tt::SnapshotRecord;
using tt::SnapshotStore;

namespace {

// Runs the event loop until the future is done: its result is applied on this thread.
template <typename T> T await(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

mode_t modeOf(const QString &path)
{
    struct stat info {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// Counts a signal's emissions.
struct SignalCount {
    template <typename Signal> SignalCount(const SnapshotStore *store, Signal signal)
    {
        QObject::connect(store, signal, store, [this] { ++count; });
    }
    int count = 0;
};

QStringList snapshotFiles(const QString &directory)
{
    QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("index.json"));
    names.removeAll(QStringLiteral("index.journal"));
    return names;
}

class SnapshotStoreTest : public ::testing::Test
{
protected:
    QString work(const QString &name) const { return root.filePath(QStringLiteral("work/") + name); }
    QString snapshots() const { return root.filePath(QStringLiteral("data/Snapshots")); }

    void SetUp() override { ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work"))); }

    std::optional<SnapshotRecord> capture(SnapshotStore &store, const QString &path, const QString &agent = "codex")
    {
        return await(store.capture(path, agent));
    }

    QTemporaryDir root;
};

TEST_F(SnapshotStoreTest, CreatesItsFoldersOwnerOnly)
{
    SnapshotStore store(snapshots());
    EXPECT_EQ(modeOf(snapshots()), 0700u);
    EXPECT_EQ(modeOf(root.filePath("data")), 0700u);
    EXPECT_TRUE(store.records().isEmpty());
    EXPECT_FALSE(store.lastError());
}

TEST_F(SnapshotStoreTest, CapturesNothingForMissingPathsFoldersAndPipes)
{
    SnapshotStore store(snapshots());
    ASSERT_EQ(::mkfifo(QFile::encodeName(work("pipe")).constData(), 0600), 0);
    SignalCount changes(&store, &SnapshotStore::recordsChanged);
    for (const QString &path : {work("missing"), work(""), work("pipe")}) {
        SCOPED_TRACE(path.toStdString());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(capture(store, path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_TRUE(store.records().isEmpty());
    EXPECT_FALSE(store.lastError());
    EXPECT_EQ(changes.count, 0);
    EXPECT_TRUE(snapshotFiles(snapshots()).isEmpty());
    EXPECT_FALSE(QFile::exists(snapshots() + "/index.json"));
}

TEST_F(SnapshotStoreTest, CapturesACopyRecordsItAndWritesTheIndex)
{
    SnapshotStore store(snapshots());
    const bool clones = tt::test::folderCanReflink(root.path()); // false on ext4 and tmpfs
    writeFile(work("notes.txt"), "first version");
    SignalCount changes(&store, &SnapshotStore::recordsChanged);

    testing::internal::CaptureStderr();
    const auto record = capture(store, work("notes.txt"), "claude-code");
    const std::string log = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(record);
    EXPECT_EQ(record->agent, "claude-code");
    EXPECT_EQ(record->originalPath, work("notes.txt"));
    EXPECT_EQ(record->isClone, clones);
    EXPECT_EQ(QFileInfo(record->snapshotPath).absolutePath(), snapshots());
    const QString id8 = record->id.toString(QUuid::WithoutBraces).toUpper().left(8);
    EXPECT_TRUE(QRegularExpression("^\\d{8}-\\d{6}-\\d{3}-" + id8 + "-notes\\.txt$")
                    .match(QFileInfo(record->snapshotPath).fileName())
                    .hasMatch())
        << record->snapshotPath.toStdString();
    EXPECT_EQ(readFile(record->snapshotPath), "first version");
    EXPECT_LE(qAbs(record->date.secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_EQ(store.records(), QList<SnapshotRecord>{*record});
    EXPECT_EQ(changes.count, 1);
    EXPECT_NE(log.find(std::string("] SNAPSHOT ") + (clones ? "apfs-clone " : "copy ") +
                       work("notes.txt").toStdString() + " -> " + record->snapshotPath.toStdString() + "\n"),
              std::string::npos)
        << log;

    const QByteArray index = readFile(snapshots() + "/index.json");
    const QByteArray escapedDir = snapshots().toUtf8().replace("/", "\\/");
    EXPECT_TRUE(index.startsWith("[{")) << index.toStdString();
    EXPECT_FALSE(index.contains('\n'));
    EXPECT_TRUE(index.contains("\"snapshotPath\":\"" + escapedDir + "\\/")) << index.toStdString();
    EXPECT_TRUE(index.contains("\"id\":\"" + record->id.toString(QUuid::WithoutBraces).toUpper().toUtf8() + "\""));
    EXPECT_TRUE(
        QRegularExpression(R"("date":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")").match(QString::fromUtf8(index)).hasMatch())
        << index.toStdString();
    EXPECT_TRUE(index.contains(clones ? "\"isClone\":true" : "\"isClone\":false"));
}

TEST_F(SnapshotStoreTest, ReloadsItsIndexNewestFirst)
{
    std::optional<SnapshotRecord> older, newer;
    {
        SnapshotStore store(snapshots());
        writeFile(work("a.txt"), "a");
        writeFile(work("b.txt"), "b");
        older = capture(store, work("a.txt"));
        newer = capture(store, work("b.txt"), "gemini");
        ASSERT_TRUE(older && newer);
    }
    SnapshotStore reloaded(snapshots());
    ASSERT_EQ(reloaded.records().size(), 2);
    const SnapshotRecord &first = reloaded.records()[0];
    EXPECT_EQ(first.id, newer->id);
    EXPECT_EQ(first.agent, "gemini");
    EXPECT_EQ(first.originalPath, work("b.txt"));
    EXPECT_EQ(first.snapshotPath, newer->snapshotPath);
    EXPECT_EQ(first.isClone, newer->isClone);
    EXPECT_EQ(first.date.toSecsSinceEpoch(), newer->date.toSecsSinceEpoch()); // whole seconds on disk
    EXPECT_EQ(reloaded.records()[1].id, older->id);
}

TEST_F(SnapshotStoreTest, KeepsTheNewestHundredAndDeletesTheOldestFile)
{
    SnapshotStore store(snapshots());
    writeFile(work("f.txt"), "content");
    QList<SnapshotRecord> captured;
    for (int i = 0; i < 101; ++i) {
        const auto record = capture(store, work("f.txt"), QStringLiteral("agent-%1").arg(i));
        ASSERT_TRUE(record);
        captured.prepend(*record);
    }
    EXPECT_EQ(store.records(), captured.mid(0, 100));
    EXPECT_FALSE(QFile::exists(captured.last().snapshotPath));
    EXPECT_TRUE(QFile::exists(captured[99].snapshotPath));
    EXPECT_EQ(snapshotFiles(snapshots()).size(), 100);
    EXPECT_EQ(store.recent(), captured.mid(0, 10));

    SnapshotStore reloaded(snapshots());
    EXPECT_EQ(reloaded.records().size(), 100);
    EXPECT_EQ(reloaded.records().first().agent, "agent-100");
    EXPECT_EQ(reloaded.records().last().agent, "agent-1");
}

// The before-rewind capture makes a 101st record and so prunes the oldest: when that is the
// record being rewound, its copy must outlive the restore.
TEST_F(SnapshotStoreTest, RewindOfTheOldestOfAFullStoreStillRestores)
{
    SnapshotStore store(snapshots());
    for (int i = 0; i < SnapshotStore::maxRecords; ++i) {
        writeFile(work("f.txt"), QByteArray::number(i));
        ASSERT_TRUE(capture(store, work("f.txt")));
    }
    const SnapshotRecord oldest = store.records().last();
    writeFile(work("f.txt"), "current");

    EXPECT_FALSE(await(store.rewind(oldest)));
    EXPECT_EQ(readFile(work("f.txt")), "0");
    ASSERT_EQ(store.records().size(), SnapshotStore::maxRecords);
    EXPECT_EQ(store.records().first().agent, "before-rewind");
    EXPECT_EQ(readFile(store.records().first().snapshotPath), "current");
    EXPECT_FALSE(store.records().contains(oldest));
    EXPECT_FALSE(QFile::exists(oldest.snapshotPath)); // pruned once the restore was done
    EXPECT_EQ(snapshotFiles(snapshots()).size(), SnapshotStore::maxRecords);
}

TEST_F(SnapshotStoreTest, LoadsAMalformedIndexAsEmpty)
{
    ASSERT_TRUE(QDir().mkpath(snapshots()));
    const QString kept = snapshots() + "/kept";
    writeFile(kept, "x");
    const QString good =
        QStringLiteral(R"({"id":"1A2B3C4D-0000-4000-8000-000000000001","date":"2026-01-02T03:04:05Z",)"
                       R"("agent":"codex","originalPath":"\/w\/a","snapshotPath":"%1","isClone":true})")
            .arg(QString(kept).replace("/", "\\/"));
    const struct {
        const char *name;
        QString index;
    } cases[] = {
        {"not JSON", "[{"},
        {"an object", "{}"},
        {"missing key", "[" + good + "," + QString(good).replace(R"(,"isClone":true)", "") + "]"},
        {"wrong type", "[" + QString(good).replace(R"("isClone":true)", R"("isClone":"yes")") + "]"},
        {"bad date", "[" + QString(good).replace("2026-01-02T03:04:05Z", "yesterday") + "]"},
        {"bad id", "[" + QString(good).replace("1A2B3C4D-0000-4000-8000-000000000001", "nope") + "]"},
        {"braced id",
         "[" + QString(good).replace("1A2B3C4D-0000-4000-8000-000000000001", "{1A2B3C4D-0000-4000-8000-000000000001}") +
             "]"},
        {"fractional seconds", "[" + QString(good).replace("05Z", "05.250Z") + "]"},
        {"not an array of objects", "[" + good + ",7]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(snapshots() + "/index.json", c.index.toUtf8());
        SnapshotStore store(snapshots());
        EXPECT_TRUE(store.records().isEmpty());
    }

    writeFile(snapshots() + "/index.json", ("[" + good + "]").toUtf8());
    SnapshotStore store(snapshots());
    ASSERT_EQ(store.records().size(), 1);
    EXPECT_EQ(store.records()[0].date, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_TRUE(store.records()[0].isClone);
    EXPECT_EQ(store.records()[0].originalPath, "/w/a");
}

TEST_F(SnapshotStoreTest, DropsRecordsWhoseFileVanishedWithoutRewritingTheIndex)
{
    QList<SnapshotRecord> captured;
    {
        SnapshotStore store(snapshots());
        for (const char *name : {"a", "b", "c"}) {
            writeFile(work(name), name);
            captured.prepend(*capture(store, work(name)));
        }
    }
    ASSERT_TRUE(QFile::remove(captured[1].snapshotPath));
    const QByteArray index = readFile(snapshots() + "/index.json");

    SnapshotStore store(snapshots());
    ASSERT_EQ(store.records().size(), 2);
    EXPECT_EQ(store.records()[0].id, captured[0].id);
    EXPECT_EQ(store.records()[1].id, captured[2].id);
    EXPECT_EQ(readFile(snapshots() + "/index.json"), index);
}

TEST_F(SnapshotStoreTest, AFailedCaptureSetsLastErrorAndASuccessfulRewindClearsIt)
{
    SnapshotStore store(snapshots());
    writeFile(work("notes.txt"), "v1");
    const auto good = capture(store, work("notes.txt"));
    ASSERT_TRUE(good);

    // The snapshot folder turned into a file: the copy cannot be created.
    const QString moved = root.filePath("moved");
    ASSERT_TRUE(QDir().rename(snapshots(), moved));
    writeFile(snapshots(), "");
    SignalCount errors(&store, &SnapshotStore::lastErrorChanged);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(capture(store, work("notes.txt")));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.lastError(), "Snapshot failed for notes.txt: Not a directory");
    EXPECT_NE(log.find("] SNAPSHOT-ERROR " + work("notes.txt").toStdString() + ": Not a directory"), std::string::npos)
        << log;
    EXPECT_EQ(store.records().size(), 1);
    EXPECT_EQ(errors.count, 1);

    // The before-rewind capture fails the same way, yet the rewind goes on and succeeds.
    writeFile(work("notes.txt"), "v2");
    SnapshotRecord relocated = *good;
    relocated.snapshotPath = moved + "/" + QFileInfo(good->snapshotPath).fileName();
    EXPECT_FALSE(await(store.rewind(relocated)));
    EXPECT_EQ(readFile(work("notes.txt")), "v1");
    EXPECT_FALSE(store.lastError());
    EXPECT_EQ(errors.count, 2);
    EXPECT_TRUE(QFile::exists(relocated.snapshotPath)); // a copy the store does not hold stays
}

TEST_F(SnapshotStoreTest, RewindOfADeletedSnapshotFailsWithNoSuchFileAndCapturesNothing)
{
    SnapshotStore store(snapshots());
    writeFile(work("notes.txt"), "v1");
    const auto record = capture(store, work("notes.txt"));
    ASSERT_TRUE(record);
    ASSERT_TRUE(QFile::remove(record->snapshotPath));
    writeFile(work("notes.txt"), "v2");

    const RewindResult result = await(store.rewind(*record));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code(), ENOENT);
    EXPECT_EQ(result->path(), record->snapshotPath);
    EXPECT_EQ(store.records().size(), 1);
    EXPECT_EQ(readFile(work("notes.txt")), "v2");
}

TEST_F(SnapshotStoreTest, RewindKeepsTheCurrentVersionSoTheRewindCanBeUndone)
{
    SnapshotStore store(snapshots());
    writeFile(work("notes.txt"), "v1");
    const auto v1 = capture(store, work("notes.txt"));
    ASSERT_TRUE(v1);
    writeFile(work("notes.txt"), "v2 is longer");
    ASSERT_EQ(::chmod(QFile::encodeName(work("notes.txt")).constData(), 0640), 0);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(await(store.rewind(*v1)));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile(work("notes.txt")), "v1");
    EXPECT_NE(log.find("] REWIND " + work("notes.txt").toStdString() + " <- " + v1->snapshotPath.toStdString()),
              std::string::npos)
        << log;
    ASSERT_EQ(store.records().size(), 2);
    const SnapshotRecord beforeRewind = store.records()[0];
    EXPECT_EQ(beforeRewind.agent, "before-rewind");
    EXPECT_EQ(store.records()[1], *v1); // the rewound record stays

    EXPECT_FALSE(await(store.rewind(beforeRewind)));
    EXPECT_EQ(readFile(work("notes.txt")), "v2 is longer");
    EXPECT_EQ(modeOf(work("notes.txt")), 0640u);
    EXPECT_EQ(store.records().size(), 3);
    EXPECT_EQ(QDir(root.filePath("work")).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.txt"});
}

TEST_F(SnapshotStoreTest, RewindRecreatesADeletedFolder)
{
    SnapshotStore store(snapshots());
    ASSERT_TRUE(QDir().mkpath(work("deep/sub")));
    writeFile(work("deep/sub/file.txt"), "kept");
    const auto record = capture(store, work("deep/sub/file.txt"));
    ASSERT_TRUE(record);
    ASSERT_TRUE(QDir(work("deep")).removeRecursively());

    EXPECT_FALSE(await(store.rewind(*record)));
    EXPECT_EQ(readFile(work("deep/sub/file.txt")), "kept");
    EXPECT_EQ(store.records().size(), 1); // no live file, so no before-rewind record
}

TEST_F(SnapshotStoreTest, AFailedRenameLeavesTheLiveFileAndNoTemporary)
{
    SnapshotStore store(snapshots());
    writeFile(work("target"), "v1");
    const auto record = capture(store, work("target"));
    ASSERT_TRUE(record);
    // A non-empty folder now stands where the file was: rename(2) cannot replace it.
    ASSERT_TRUE(QFile::remove(work("target")));
    ASSERT_TRUE(QDir().mkpath(work("target/inside")));

    const RewindResult result = await(store.rewind(*record));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code(), EISDIR);
    EXPECT_TRUE(QFileInfo(work("target/inside")).isDir());
    EXPECT_EQ(QDir(root.filePath("work")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"target"});
}

TEST_F(SnapshotStoreTest, ACaptureStillRunningWhenTheStoreGoesIsCancelled)
{
    writeFile(work("notes.txt"), "v1");
    auto store = std::make_unique<SnapshotStore>(snapshots());
    QFuture<std::optional<SnapshotRecord>> future = store->capture(work("notes.txt"), "codex");
    store.reset();
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(future.isCanceled());
}

TEST(SnapshotStoreNames, StampIsLocalTimeWithMilliseconds)
{
    const QDateTime local(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    EXPECT_EQ(SnapshotStore::fileStamp(local), "20260102-030405-006");
    EXPECT_EQ(SnapshotStore::fileStamp(local.toUTC()), "20260102-030405-006");
    EXPECT_EQ(SnapshotStore::fileName(local, QUuid("{1a2b3c4d-0000-4000-8000-000000000001}"), "/w/notes.txt"),
              "20260102-030405-006-1A2B3C4D-notes.txt");
}

// A small btrfs image on a loop device, where FICLONE works. Needs root and a kernel that
// lets this process mount; otherwise the test is skipped with the reason.
class BtrfsSnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "btrfs clone test needs root to mount a loop image";
        const QString mkfs = QStandardPaths::findExecutable("mkfs.btrfs", {"/usr/sbin", "/sbin", "/usr/bin"});
        if (mkfs.isEmpty())
            GTEST_SKIP() << "mkfs.btrfs not installed (package btrfs-progs)";
        const QString image = temp.filePath("btrfs.img");
        mountPoint = temp.filePath("mnt");
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        {
            QFile file(image);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(128 * 1024 * 1024));
        }
        QString output;
        if (run(mkfs, {"-q", "-f", image}, &output) != 0)
            GTEST_SKIP() << "mkfs.btrfs failed: " << output.toStdString();
        if (run("mount", {"-o", "loop", image, mountPoint}, &output) != 0)
            GTEST_SKIP() << "mounting a loop image is not allowed here: " << output.toStdString();
        mounted = true;
    }

    void TearDown() override
    {
        if (mounted && run("umount", {mountPoint}) != 0)
            run("umount", {"-l", mountPoint});
    }

    static int run(const QString &program, const QStringList &arguments, QString *output = nullptr)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(60000))
            return -1;
        if (output)
            *output = QString::fromLocal8Bit(process.readAll()).trimmed();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir temp;
    QString mountPoint;
    bool mounted = false;
};

TEST_F(BtrfsSnapshotTest, CapturesAndRewindsWithRealClones)
{
    const QString file = mountPoint + "/project/notes.txt";
    ASSERT_TRUE(QDir().mkpath(mountPoint + "/project"));
    writeFile(file, QByteArray(1024 * 1024, 'a'));
    {
        SnapshotStore store(mountPoint + "/data/Snapshots");
        testing::internal::CaptureStderr();
        const auto record = await(store.capture(file, "codex"));
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->isClone);
        EXPECT_NE(log.find("] SNAPSHOT apfs-clone " + file.toStdString() + " -> "), std::string::npos) << log;
        EXPECT_EQ(readFile(record->snapshotPath), QByteArray(1024 * 1024, 'a'));

        writeFile(file, "edited");
        EXPECT_FALSE(await(store.rewind(*record)));
        EXPECT_EQ(readFile(file), QByteArray(1024 * 1024, 'a'));
        EXPECT_TRUE(store.records()[0].isClone);
    }
}

} // namespace
