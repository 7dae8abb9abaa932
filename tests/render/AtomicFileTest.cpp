// Pictures are written in one step, and whatever stands at the output name is replaced, never
// written through: a folder others can write into may hold a link to someone else's file.

#include "render/AtomicFile.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>

namespace tt {
namespace {

using test::readFile;
using test::writeFile;

TEST(AtomicFileTest, ReplacesWhatStandsAtTheNameAndNeverWritesThroughALink)
{
    struct Case {
        const char *name;
        std::function<void(const QString &output, const QString &victim)> plant;
        bool written;
    };
    const Case cases[] = {
        {"nothing there", [](const QString &, const QString &) {}, true},
        {"an older picture", [](const QString &output, const QString &) { writeFile(output, "old"); }, true},
        {"a link to another file",
         [](const QString &output, const QString &victim) { ASSERT_TRUE(QFile::link(victim, output)); }, true},
        {"a link to nothing yet",
         [](const QString &output, const QString &victim) {
             QFile::remove(victim);
             ASSERT_TRUE(QFile::link(victim, output));
         },
         true},
        {"a folder", [](const QString &output, const QString &) { QDir().mkpath(output + "/inside"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("out"));
        QDir().mkpath(folder);
        const QString output = folder + QStringLiteral("/monitor-queuing.png");
        const QString victim = temp.filePath(QStringLiteral("victim"));
        writeFile(victim, "keep me\n");
        c.plant(output, victim);
        const bool victimThere = QFileInfo::exists(victim);

        EXPECT_EQ(UIRender::saveAtomically(output, "picture"), c.written);
        if (c.written) {
            EXPECT_FALSE(QFileInfo(output).isSymLink());
            EXPECT_EQ(readFile(output), QByteArrayLiteral("picture"));
        } else {
            EXPECT_TRUE(QFileInfo(output + "/inside").isDir());
        }
        if (victimThere) {
            EXPECT_EQ(readFile(victim), QByteArrayLiteral("keep me\n")) << "the link's target was written";
        } else {
            EXPECT_FALSE(QFileInfo::exists(victim)) << "the link's target was created";
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("monitor-queuing.png")})
            << "a temporary file was left behind";
    }
}

TEST(AtomicFileTest, KeepsTheModeOfThePictureItReplacesAndFailsWithoutAFolder)
{
    QTemporaryDir temp;
    const QString output = temp.filePath(QStringLiteral("icon-idle.png"));
    writeFile(output, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(output).constData(), 0640), 0);
    ASSERT_TRUE(UIRender::saveAtomically(output, "new"));
    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(output).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    EXPECT_FALSE(UIRender::saveAtomically(temp.filePath(QStringLiteral("missing/demo.gif")), "gif"));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("missing"))));
}

} // namespace
} // namespace tt
