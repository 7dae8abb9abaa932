#include "core/ContentHasher.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using tt::ContentHasher::hash;

namespace {

const QString emptySha = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
const QString abcSha = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

bool isMarker(const QString &text, const char *prefix)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return text.startsWith(QLatin1String(prefix)) && uuid.match(text.mid(qstrlen(prefix))).hasMatch();
}

class ContentHasherTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    void write(const QString &name, const QByteArray &content) const { tt::test::writeFile(path(name), content); }

    void link(const QString &target, const QString &name) const
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(name)).constData()), 0);
    }

    QTemporaryDir dir;
};

TEST_F(ContentHasherTest, RegularFilesHashToLowerCaseSha256ThroughLinks)
{
    write("empty", "");
    write("abc", "abc");
    link(path("abc"), "link-to-abc");

    EXPECT_EQ(hash(path("empty")), emptySha);
    EXPECT_EQ(hash(path("abc")), abcSha);
    EXPECT_EQ(hash(path("link-to-abc")), abcSha);
}

TEST_F(ContentHasherTest, AnOpenFileHashesFromItsStartAndKeepsItsPosition)
{
    write("abc", "abc");
    write("big", QByteArray((1 << 20) + 3, 'x')); // more than one read block
    struct Case {
        const char *name;
        off_t position; // where the descriptor stands before the hash
    };
    for (const Case &c : {Case{"at the start", 0}, Case{"in the middle", 2}, Case{"at the end", 3}}) {
        for (const char *name : {"abc", "big"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + name);
            const int fd = ::open(QFile::encodeName(path(name)).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            struct stat info {
            };
            ASSERT_EQ(::fstat(fd, &info), 0);
            ASSERT_EQ(::lseek(fd, c.position, SEEK_SET), c.position);
            EXPECT_EQ(tt::ContentHasher::hashOpened(fd, info), hash(path(name)));
            EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), c.position);
            ::close(fd);
        }
    }
    // The size it was given decides as for a path: above the limit, never read.
    const int fd = ::open(QFile::encodeName(path("abc")).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {
    };
    ASSERT_EQ(::fstat(fd, &info), 0);
    info.st_size = tt::ContentHasher::maxHashedSize + 1;
    EXPECT_TRUE(isMarker(tt::ContentHasher::hashOpened(fd, info), "large-"));
    ::close(fd);
}

TEST_F(ContentHasherTest, MissingPathsAreAlwaysTheSameAbsentText)
{
    link(path("nowhere"), "dangling");
    for (const QString &name : {QStringLiteral("nowhere"), QStringLiteral("dangling")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(hash(path(name)), "absent");
        EXPECT_EQ(hash(path(name)), "absent");
    }
    EXPECT_EQ(hash(path("no-folder/file")), "absent");
}

TEST_F(ContentHasherTest, NonRegularFilesGetANewSpecialMarkerEachCall)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    link(path("folder"), "link-to-folder");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);

    // A FIFO without a writer would block an open; the hasher must return at once.
    for (const QString &name : {QStringLiteral("folder"), QStringLiteral("link-to-folder"), QStringLiteral("fifo")}) {
        SCOPED_TRACE(name.toStdString());
        const QString first = hash(path(name));
        const QString second = hash(path(name));
        EXPECT_TRUE(isMarker(first, "special-")) << first.toStdString();
        EXPECT_TRUE(isMarker(second, "special-")) << second.toStdString();
        EXPECT_NE(first, second);
    }
    EXPECT_TRUE(isMarker(hash(QStringLiteral("/dev/null")), "special-"));
}

TEST_F(ContentHasherTest, ThirtyTwoMebibytesAreHashedOneByteMoreIsLarge)
{
    constexpr qint64 limit = 32 * 1024 * 1024;
    write("limit", QByteArray(limit, '\0'));
    EXPECT_EQ(hash(path("limit")), "83ee47245398adee79bd9c0a8bc57b821e92aba10f5f9ade8a5d1fae4d8c4302");

    ASSERT_TRUE(QFile::resize(path("limit"), limit + 1));
    const QString first = hash(path("limit"));
    EXPECT_TRUE(isMarker(first, "large-")) << first.toStdString();
    EXPECT_NE(hash(path("limit")), first);
}

TEST_F(ContentHasherTest, SameSizeEditsChangeTheHashAndRevertsRestoreIt)
{
    write("file", "version one");
    const QString original = hash(path("file"));
    write("file", "version two");
    const QString edited = hash(path("file"));
    write("file", "version one");

    EXPECT_NE(edited, original);
    EXPECT_EQ(hash(path("file")), original);
}

// /proc/self/mem is a regular file whose first page can never be read; a mode-0 file only
// keeps ordinary users out, so it is checked only when not running as root.
TEST_F(ContentHasherTest, FilesThatCannotBeReadGetANewUnreadableMarkerEachCall)
{
    QStringList paths{QStringLiteral("/proc/self/mem")};
    if (::geteuid() != 0) {
        write("secret", "content");
        ASSERT_EQ(::chmod(QFile::encodeName(path("secret")).constData(), 0), 0);
        paths << path("secret");
    }
    for (const QString &unreadable : paths) {
        SCOPED_TRACE(unreadable.toStdString());
        const QString first = hash(unreadable);
        EXPECT_TRUE(isMarker(first, "unreadable-")) << first.toStdString();
        EXPECT_NE(hash(unreadable), first);
    }
}

} // namespace
