#include "core/PrivateFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using tt::isPrivateFolder;
using tt::makePrivateFolder;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(PrivateFolderTest, MakesOurFoldersOwnerOnlyAndLeavesSharedOnesAlone)
{
    QTemporaryDir root;
    struct Case {
        const char *name;
        mode_t before; // 0: the folder does not exist yet
        mode_t after;
    };
    const Case cases[] = {
        {"new, with new parents", 0, 0700},
        {"existing and open to all", 0777, 0700},
        {"existing, group-readable", 0750, 0700},
        {"already private", 0700, 0700},
        {"shared and sticky, like /tmp", 01777, 01777},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = root.filePath(QString::fromLatin1(c.name).replace(u' ', u'-') + "/inner");
        if (c.before != 0) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.before), 0);
        }
        EXPECT_EQ(makePrivateFolder(folder), 0);
        EXPECT_EQ(modeOf(folder), c.after);
        if (c.before == 0) {
            EXPECT_EQ(modeOf(QFileInfo(folder).path()), 0700u) << "a new parent is private too";
        }
    }
    QFile file(root.filePath("plain-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(makePrivateFolder(root.filePath("plain-file")), ENOTDIR);
    EXPECT_EQ(makePrivateFolder(root.filePath("plain-file/below")), ENOTDIR);
}

TEST(PrivateFolderTest, OnlyAnOwnerOnlyFolderOfThisUserCountsAsPrivate)
{
    QTemporaryDir root;
    struct Case {
        const char *name;
        mode_t mode;
        bool isPrivate;
    };
    const Case cases[] = {
        {"owner only", 0700, true},          {"owner may only enter", 0100, true}, {"its group may enter", 0710, false},
        {"its group may read", 0740, false}, {"others may enter", 0701, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = root.filePath(QString::fromLatin1(c.name).replace(u' ', u'-'));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        EXPECT_EQ(isPrivateFolder(folder), c.isPrivate);
    }
    ASSERT_TRUE(QFile::link(root.filePath("owner-only"), root.filePath("link")));
    EXPECT_FALSE(isPrivateFolder(root.filePath("link"))) << "a link to a private folder";
    QFile file(root.filePath("plain-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath("plain-file")).constData(), 0700), 0);
    EXPECT_FALSE(isPrivateFolder(root.filePath("plain-file")));
    EXPECT_FALSE(isPrivateFolder(root.filePath("missing")));
    EXPECT_FALSE(isPrivateFolder(QString()));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(root.filePath("owner-only")).constData(), 65534, 65534), 0);
        EXPECT_FALSE(isPrivateFolder(root.filePath("owner-only"))) << "another user's folder";
    }
}

} // namespace
