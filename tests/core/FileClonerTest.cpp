#include "core/FileCloner.h"

#include "common/ReflinkProbe.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using tt::FileError;
using tt::FileCloner::cloneOrCopy;

namespace {

class FileClonerTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    void write(const QString &name, const QByteArray &content) const { tt::test::writeFile(path(name), content); }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    mode_t mode(const QString &name) const
    {
        struct stat info {
        };
        ::stat(QFile::encodeName(path(name)).constData(), &info);
        return info.st_mode & 07777;
    }

    // The errno of the FileError the call throws, or 0.
    template <typename Call> static int errorOf(Call call, QString *errorPath = nullptr)
    {
        try {
            call();
        } catch (const FileError &error) {
            if (errorPath)
                *errorPath = error.path();
            return error.code();
        }
        return 0;
    }

    QTemporaryDir dir;
};

// The temporary folder usually lies on ext4 or tmpfs, neither of which clones: the bytes are
// copied. On btrfs or XFS the same calls clone.
TEST_F(FileClonerTest, CopiesContentAndPermissionBitsWhereTheFileSystemCannotClone)
{
    const bool clones = tt::test::folderCanReflink(dir.path());
    QByteArray big(3 * 1024 * 1024 + 17, 'x');
    for (int i = 0; i < big.size(); i += 4096)
        big[i] = static_cast<char>(i / 4096);
    struct Case {
        const char *name;
        QByteArray content;
        mode_t mode;
    };
    const Case cases[] = {
        {"empty", "", 0644}, {"script", "#!/bin/sh\n", 0755}, {"big", big, 0640}, {"readonly", "r", 0400}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.content);
        ASSERT_EQ(::chmod(QFile::encodeName(path(c.name)).constData(), c.mode), 0);
        const QString copy = QString::fromLatin1(c.name) + ".copy";
        EXPECT_EQ(cloneOrCopy(path(c.name), path(copy)), clones);
        EXPECT_EQ(read(copy), c.content);
        EXPECT_EQ(mode(copy), c.mode);
    }
}

TEST_F(FileClonerTest, AnExistingDestinationIsLeftAloneAndReportedAsEexist)
{
    write("source", "new");
    write("destination", "keep me");
    QString errorPath;
    EXPECT_EQ(errorOf([&] { cloneOrCopy(path("source"), path("destination")); }, &errorPath), EEXIST);
    EXPECT_EQ(errorPath, path("destination"));
    EXPECT_EQ(read("destination"), "keep me");
}

TEST_F(FileClonerTest, SourcesThatCannotBeCopiedLeaveNoDestination)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        const char *source;
        int code;
    } cases[] = {{"missing", ENOENT}, {"folder", EISDIR}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        QString errorPath;
        EXPECT_EQ(errorOf([&] { cloneOrCopy(path(c.source), path("out")); }, &errorPath), c.code);
        EXPECT_EQ(errorPath, path(c.source));
        EXPECT_FALSE(QFile::exists(path("out")));
    }
    write("source", "x");
    EXPECT_EQ(errorOf([&] { cloneOrCopy(path("source"), path("no-folder/out")); }), ENOENT);
}

// Blocks a file really takes.
blkcnt_t blocksOf(const QString &path)
{
    struct stat info {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_blocks;
}

TEST_F(FileClonerTest, ACopyKeepsHolesAndDropsSetIdBits)
{
    // 96 MiB long, three small islands of data: the copy must not fill the holes with zeros.
    const QString sparse = path("sparse.img");
    constexpr off_t length = 96 << 20;
    const struct {
        off_t at;
        QByteArray bytes;
    } islands[] = {{0, "head"}, {40 << 20, "middle"}, {length - 4, "tail"}};
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(length));
        for (const auto &island : islands) {
            ASSERT_TRUE(file.seek(island.at));
            ASSERT_EQ(file.write(island.bytes), island.bytes.size());
        }
    }
    ASSERT_EQ(::chmod(QFile::encodeName(sparse).constData(), 06755), 0);
    if (blocksOf(sparse) * 512 > (4 << 20))
        GTEST_SKIP() << "this file system stores no holes";

    cloneOrCopy(sparse, path("copy.img"));
    QFile copy(path("copy.img"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.size(), length);
    for (const auto &island : islands) {
        ASSERT_TRUE(copy.seek(island.at));
        EXPECT_EQ(copy.read(island.bytes.size()), island.bytes);
    }
    ASSERT_TRUE(copy.seek(20 << 20));
    EXPECT_EQ(copy.read(8), QByteArray(8, '\0'));
    EXPECT_LE(blocksOf(path("copy.img")) * 512, 4 << 20) << "the holes were filled";
    // A set-user-id or set-group-id copy would run with its maker's rights.
    EXPECT_EQ(mode("copy.img"), 0755u);
}

TEST_F(FileClonerTest, AnOpenedSourceIsCopiedUpToTheSizeItHadAndNeverPastTheFreeSpaceKept)
{
    if (tt::test::folderCanReflink(dir.path()))
        GTEST_SKIP() << "clones here: nothing is copied";
    write("growing", "0123456789");
    const int fd = ::open(QFile::encodeName(path("growing")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat seen {
    };
    ASSERT_EQ(::fstat(fd, &seen), 0);
    // It grows after it was examined: the copy stops at the size seen.
    {
        QFile file(path("growing"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(1 << 20, 'g'));
    }
    EXPECT_FALSE(tt::FileCloner::cloneOrCopyOpened(fd, seen, path("growing"), path("bounded")));
    EXPECT_EQ(read("bounded"), "0123456789");

    struct Case {
        const char *name;
        std::function<void()> prepare;
        qint64 keepFree;
        int code;
    };
    const Case cases[] = {
        {"more free space kept than the disk has", [] {}, qint64(1) << 62, ENOSPC},
        {"copies stopped", [] { tt::FileCloner::stopCopies(); }, 0, ECANCELED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        tt::CopyFloor floor(c.keepFree);
        EXPECT_EQ(
            errorOf([&] { tt::FileCloner::cloneOrCopyOpened(fd, seen, path("growing"), path("refused"), &floor); }),
            c.code);
        tt::FileCloner::allowCopies();
        EXPECT_FALSE(QFile::exists(path("refused")));
    }
    ::close(fd);
}

// A small disk: a capacity less what the files of one folder take, so every byte a copy writes
// there shows in its free room.
class SmallDisk final : public tt::FreeSpace
{
public:
    SmallDisk(qint64 capacity, QString folder) : m_capacity(capacity), m_folder(std::move(folder)) {}
    std::optional<qint64> availableBytes(int) const override { return m_capacity - used(m_folder); }

    static qint64 used(const QString &folder)
    {
        qint64 total = 0;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            struct stat info {
            };
            if (::stat(QFile::encodeName(folder + u'/' + name).constData(), &info) == 0)
                total += qint64(info.st_blocks) * 512;
        }
        return total;
    }

private:
    qint64 m_capacity;
    QString m_folder;
};

class FileClonerFloorTest : public FileClonerTest
{
protected:
    static constexpr qint64 keep = qint64(1) << 30;
    static constexpr qint64 size = 8 << 20;

    void SetUp() override
    {
        if (tt::test::folderCanReflink(dir.path()))
            GTEST_SKIP() << "clones here: no copy needs room";
        write("source", QByteArray(size, 's'));
    }

    // A disk with `free` bytes left now.
    SmallDisk diskWithFree(qint64 free) const { return SmallDisk(SmallDisk::used(dir.path()) + free, dir.path()); }

    // Copies "source" to `name` against `floor`; the errno, or 0 when copied.
    int copy(const QString &name, tt::CopyFloor &floor) const
    {
        const int fd = ::open(QFile::encodeName(path("source")).constData(), O_RDONLY | O_CLOEXEC);
        struct stat info {
        };
        ::fstat(fd, &info);
        const int code =
            errorOf([&] { tt::FileCloner::cloneOrCopyOpened(fd, info, path("source"), path(name), &floor); });
        ::close(fd);
        return code;
    }

    // What copies in flight to the folder's file system still count.
    qint64 inFlight(const tt::CopyFloor &floor) const
    {
        const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const qint64 bytes = floor.inFlight(fd);
        ::close(fd);
        return bytes;
    }
};

TEST_F(FileClonerFloorTest, ACopyIsRefusedWhenItsOwnSizeWouldTakeTheFreeSpaceBelowTheFloor)
{
    const struct {
        const char *name;
        qint64 free;
        int code;
    } cases[] = {
        {"room for the copy and the floor", keep + size, 0},
        {"one byte short once the copy is made", keep + size - 1, ENOSPC},
        {"above the floor by less than the copy", keep + size / 2, ENOSPC},
        {"below the floor already", keep - 1, ENOSPC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("copy"));
        const SmallDisk disk = diskWithFree(c.free);
        tt::CopyFloor floor(keep, disk);
        EXPECT_EQ(copy("copy", floor), c.code);
        EXPECT_EQ(read("copy"), c.code == 0 ? QByteArray(size, 's') : QByteArray("<missing>"));
        EXPECT_EQ(inFlight(floor), 0);
    }
}

TEST_F(FileClonerFloorTest, ACopyInFlightCountsAgainstTheFloorUntilItIsDone)
{
    // Room for the floor and one and a half copies.
    const SmallDisk disk = diskWithFree(keep + size + size / 2);
    tt::CopyFloor floor(keep, disk);
    {
        // Another copy of the same size has started and written nothing yet.
        const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        tt::CopyFloor::Reservation other = floor.reserve(folder, path("other"), size);
        ::close(folder);
        EXPECT_EQ(inFlight(floor), size);
        EXPECT_EQ(copy("while-other-runs", floor), ENOSPC);
        EXPECT_FALSE(QFile::exists(path("while-other-runs")));
        other.written(size / 4);
        EXPECT_EQ(inFlight(floor), size - size / 4);
    }
    EXPECT_EQ(inFlight(floor), 0);
    EXPECT_EQ(copy("alone", floor), 0);
    // Done, it counts by what it took on the disk: no room for another.
    EXPECT_EQ(copy("after", floor), ENOSPC);
}

TEST_F(FileClonerFloorTest, TwoCopiesStartedTogetherCannotBothPassAFloorOnlyOneFitsAbove)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(path("first"));
        QFile::remove(path("second"));
        const SmallDisk disk = diskWithFree(keep + size + size / 2);
        tt::CopyFloor floor(keep, disk);
        std::atomic<bool> go = false;
        int codes[2] = {-1, -1};
        std::thread first([&] {
            while (!go)
                std::this_thread::yield();
            codes[0] = copy("first", floor);
        });
        std::thread second([&] {
            while (!go)
                std::this_thread::yield();
            codes[1] = copy("second", floor);
        });
        go = true;
        first.join();
        second.join();
        EXPECT_EQ((codes[0] == 0) + (codes[1] == 0), 1) << codes[0] << " " << codes[1];
        EXPECT_EQ((codes[0] == ENOSPC) + (codes[1] == ENOSPC), 1) << codes[0] << " " << codes[1];
        EXPECT_EQ(int(QFile::exists(path("first"))) + int(QFile::exists(path("second"))), 1);
    }
}

} // namespace
