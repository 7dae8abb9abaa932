// The demo project's folder lies at a fixed path in /tmp: whatever another user put there
// first must never receive the demo's files.

#include "RenderTestSupport.h"

#include "common/TestFiles.h"
#include "core/Paths.h"
#include "render/DemoFolder.h"
#include "render/DemoProject.h"
#include "server/AppModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tt {
namespace {

using test::readFile;
using test::writeFile;
using namespace UIRender;

class DemoFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        savedAliases = displayPathAliases();
    }
    void TearDown() override { displayPathAliases() = savedAliases; }

    QString path(const QString &name) const { return temp.filePath(name); }

    QTemporaryDir temp;
    QList<QPair<QString, QString>> savedAliases;
};

TEST_F(DemoFolderTest, RefusesARootThatIsNotARealFolderOfThisUser)
{
    struct Case {
        const char *name;
        std::function<void(const QString &root, const QString &elsewhere)> prepare;
        bool needsRoot = false; // only root can give a folder away to another user
    };
    const QList<Case> cases = {
        {"symbolic link to a folder",
         [](const QString &root, const QString &elsewhere) {
             QDir().mkpath(elsewhere);
             QFile::link(elsewhere, root);
         }},
        {"symbolic link to nothing yet",
         [](const QString &root, const QString &elsewhere) { QFile::link(elsewhere, root); }},
        {"plain file", [](const QString &root, const QString &) { writeFile(root, "x"); }},
        {"folder others can write into",
         [](const QString &root, const QString &) {
             QDir().mkpath(root);
             ::chmod(QFile::encodeName(root).constData(), 0777);
         }},
        {"folder its group can write into",
         [](const QString &root, const QString &) {
             QDir().mkpath(root);
             ::chmod(QFile::encodeName(root).constData(), 0775);
         }},
        {"folder of another user",
         [](const QString &root, const QString &) {
             QDir().mkpath(root);
             ASSERT_EQ(::chown(QFile::encodeName(root).constData(), 65534, 65534), 0);
         },
         true},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        const QString root = path(QStringLiteral("root%1").arg(round));
        const QString elsewhere = path(QStringLiteral("elsewhere%1").arg(round++));
        c.prepare(root, elsewhere);

        test::StartedHarness harness;
        QString refusal;
        EXPECT_FALSE(makeDemoProject(harness.model(), root, &refusal).has_value());
        EXPECT_FALSE(refusal.isEmpty());
        // Nothing written, nothing shown.
        EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/shop-app")));
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/shop-app")));
        EXPECT_FALSE(harness.model().monitor().frozen);
        EXPECT_TRUE(harness.model().monitor().agents().isEmpty());
        EXPECT_EQ(displayPathAliases(), savedAliases);
    }
}

TEST_F(DemoFolderTest, WritesTheFirstContentsAgainEachTimeAndShowsBothPathFormsShortened)
{
    // The root is reached through a link in its parent path: the written and the resolved
    // forms both read as ~/code/shop-app.
    QDir().mkpath(path(QStringLiteral("real")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real")), path(QStringLiteral("via"))));
    const QString root = path(QStringLiteral("via/live-demo"));

    test::StartedHarness harness;
    const mode_t previousMask = ::umask(0002);
    const auto project = makeDemoProject(harness.model(), root);
    ::umask(previousMask);
    ASSERT_TRUE(project.has_value());
    EXPECT_EQ(project->root, root + QStringLiteral("/shop-app"));
    EXPECT_EQ(project->cart, root + QStringLiteral("/shop-app/Sources/CartService.swift"));
    EXPECT_EQ(project->theme, root + QStringLiteral("/shop-app/Sources/Theme.swift"));
    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u); // not group-writable despite the umask

    writeFile(project->cart, "// edited\n");
    writeFile(project->theme, "let theme = .dark\n");
    ASSERT_TRUE(makeDemoProject(harness.model(), root).has_value());
    EXPECT_EQ(readFile(project->cart), QByteArrayLiteral("// checkout v1\n"));
    EXPECT_EQ(readFile(project->theme), QByteArrayLiteral("let theme = .system\n"));

    const QString resolved = path(QStringLiteral("real/live-demo/shop-app/Sources/Theme.swift"));
    EXPECT_EQ(displayPath(project->theme), QStringLiteral("~/code/shop-app/Sources/Theme.swift"));
    EXPECT_EQ(displayPath(canonicalPath(resolved).value()), QStringLiteral("~/code/shop-app/Sources/Theme.swift"));
}

TEST_F(DemoFolderTest, NeverWritesThroughALinkInsideTheProject)
{
    const QString root = path(QStringLiteral("demo"));
    const QString outside = path(QStringLiteral("outside.txt"));
    writeFile(outside, "keep me\n");

    struct Case {
        const char *name;
        QString link; // made a link to `outside` (or to its folder)
        QString target;
    };
    const QList<Case> cases = {
        {"file", root + QStringLiteral("/shop-app/Sources/Theme.swift"), outside},
        {"folder", root + QStringLiteral("/shop-app/Sources"), temp.path()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        QDir().mkpath(QFileInfo(c.link).path());
        ASSERT_TRUE(QFile::link(c.target, c.link));

        const DemoFolder folder(root, 0755);
        ASSERT_TRUE(folder.isUsable()) << folder.error().toStdString();
        EXPECT_FALSE(folder.write(QStringLiteral("shop-app/Sources/Theme.swift"), "let theme = .dark\n"));
        EXPECT_EQ(readFile(outside), QByteArrayLiteral("keep me\n"));
        EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("Theme.swift"))));
    }
    // Paths that climb out of the folder are refused outright.
    const DemoFolder folder(root, 0755);
    EXPECT_FALSE(folder.write(QStringLiteral("../outside.txt"), "x"));
    EXPECT_EQ(readFile(outside), QByteArrayLiteral("keep me\n"));
}

} // namespace
} // namespace tt
