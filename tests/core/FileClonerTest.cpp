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

#include <functional>

#include <cerrno>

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
        EXPECT_EQ(
            errorOf([&] { tt::FileCloner::cloneOrCopyOpened(fd, seen, path("growing"), path("refused"), c.keepFree); }),
            c.code);
        tt::FileCloner::allowCopies();
        EXPECT_FALSE(QFile::exists(path("refused")));
    }
    ::close(fd);
}

} // namespace
