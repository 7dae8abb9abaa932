// The data folder's instance lock: one holder at a time, a second one learns the holder's pid,
// hostile shapes at the lock file's name are refused, and programs we start never inherit it.

#include "app/DataFolderLock.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace tt {
namespace {

TEST(DataFolderLockTest, OneHolderAtATimeAndTheSecondLearnsItsPid)
{
    QTemporaryDir root;
    const QString dataDir = root.filePath(QStringLiteral("nested/data"));

    DataFolderLock first(dataDir);
    ASSERT_EQ(first.tryAcquire(), DataFolderLock::Result::acquired) << first.error().toStdString();
    EXPECT_TRUE(first.held());
    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(dataDir).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "a data folder the lock creates is private";

    {
        // Locks of open file descriptions conflict even within one process.
        DataFolderLock second(dataDir);
        EXPECT_EQ(second.tryAcquire(), DataFolderLock::Result::heldElsewhere);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.holderPid(), qint64(::getpid()));
    }
    EXPECT_TRUE(first.held()) << "a failed second attempt must not drop the first one's lock";
    DataFolderLock third(dataDir);
    EXPECT_EQ(third.tryAcquire(), DataFolderLock::Result::heldElsewhere);
}

TEST(DataFolderLockTest, ALongerPidLeftByAnEarlierHolderIsReplacedWhole)
{
    QTemporaryDir root;
    const QString dataDir = root.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(dataDir));
    test::writeFile(DataFolderLock::lockFilePath(dataDir), "4194304123\n");

    DataFolderLock holder(dataDir);
    ASSERT_EQ(holder.tryAcquire(), DataFolderLock::Result::acquired) << holder.error().toStdString();
    EXPECT_EQ(test::readFile(DataFolderLock::lockFilePath(dataDir)), QByteArray::number(qint64(::getpid())) + '\n');
    DataFolderLock second(dataDir);
    EXPECT_EQ(second.tryAcquire(), DataFolderLock::Result::heldElsewhere);
    EXPECT_EQ(second.holderPid(), qint64(::getpid()));
}

TEST(DataFolderLockTest, GoesWithItsHolderAndNotToProgramsItStarts)
{
    QTemporaryDir root;
    const QString dataDir = root.filePath(QStringLiteral("data"));
    QProcess child;
    {
        DataFolderLock lock(dataDir);
        ASSERT_EQ(lock.tryAcquire(), DataFolderLock::Result::acquired);
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(child.waitForStarted());
    }
    DataFolderLock next(dataDir);
    EXPECT_EQ(next.tryAcquire(), DataFolderLock::Result::acquired)
        << "a started program kept the lock alive after its holder let go";
    child.kill();
    child.waitForFinished();
}

TEST(DataFolderLockTest, HostileShapesAtTheLockFileAreRefused)
{
    struct Case {
        const char *name;
        void (*plant)(const QString &lockFile, const QString &elsewhere);
    };
    const Case cases[] = {
        {"symbolic link to another file",
         [](const QString &lockFile, const QString &elsewhere) {
             QFile(elsewhere).open(QIODevice::WriteOnly);
             QFile::link(elsewhere, lockFile);
         }},
        {"dangling symbolic link",
         [](const QString &lockFile, const QString &elsewhere) { QFile::link(elsewhere, lockFile); }},
        {"directory", [](const QString &lockFile, const QString &) { QDir().mkpath(lockFile); }},
        {"named pipe",
         [](const QString &lockFile, const QString &) { ::mkfifo(QFile::encodeName(lockFile).constData(), 0600); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString dataDir = root.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(dataDir));
        const QString elsewhere = root.filePath(QStringLiteral("victim"));
        c.plant(DataFolderLock::lockFilePath(dataDir), elsewhere);

        DataFolderLock lock(dataDir);
        EXPECT_EQ(lock.tryAcquire(), DataFolderLock::Result::failed);
        EXPECT_FALSE(lock.error().isEmpty());
        EXPECT_EQ(QFileInfo(elsewhere).exists() ? QFileInfo(elsewhere).size() : 0, 0)
            << "the link's target was written";
    }
}

TEST(DataFolderLockTest, AFolderThatCannotBeMadeIsAnErrorNotAHang)
{
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("plain-file"));
    QFile(file).open(QIODevice::WriteOnly);
    DataFolderLock lock(file + QStringLiteral("/data"));
    EXPECT_EQ(lock.tryAcquire(), DataFolderLock::Result::failed);
    EXPECT_FALSE(lock.error().isEmpty());
}

} // namespace
} // namespace tt
