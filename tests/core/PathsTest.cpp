#include "core/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

using namespace tt;

namespace {

// Sets HOME for the life of the object.
class HomeOverride
{
public:
    explicit HomeOverride(const QString &home) : m_old(qgetenv("HOME")) { qputenv("HOME", home.toUtf8()); }
    ~HomeOverride() { qputenv("HOME", m_old); }

private:
    QByteArray m_old;
};

} // namespace

TEST(CanonicalPath, RefusedInputs)
{
    for (const char *input : {"", "   ", "src/main.c", "./a", "\n"})
        EXPECT_FALSE(canonicalPath(input).has_value()) << input;
    EXPECT_EQ(canonicalPath("/"), "/");
    EXPECT_EQ(canonicalPath("/../.."), "/");
}

TEST(CanonicalPath, ResolvesLinksOfTheExistingPrefix)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(real).mkpath("project/src"));
    ASSERT_EQ(::symlink((real + "/project").toUtf8().constData(), (real + "/link").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink((real + "/nowhere").toUtf8().constData(), (real + "/dangling").toUtf8().constData()), 0);
    QFile existing(real + "/project/src/a.c");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    EXPECT_EQ(canonicalPath(real + "/link/src/a.c"), real + "/project/src/a.c");
    EXPECT_EQ(canonicalPath(real + "/link/src/new/b.c"), real + "/project/src/new/b.c");
    EXPECT_EQ(canonicalPath(real + "/link/./src//../src/a.c/"), real + "/project/src/a.c");
    // A dangling link counts as missing and stays as written.
    EXPECT_EQ(canonicalPath(real + "/dangling/x"), real + "/dangling/x");
    // A file in the middle ends the existing part; a relative link resolves against its folder.
    EXPECT_EQ(canonicalPath(real + "/link/src/a.c/x/y"), real + "/project/src/a.c/x/y");
    ASSERT_EQ(::symlink("project/src", (real + "/relative").toUtf8().constData()), 0);
    EXPECT_EQ(canonicalPath(real + "/relative/a.c"), real + "/project/src/a.c");
}

TEST(CanonicalPath, LongMissingTailsKeepEveryComponentInOrder)
{
    QTemporaryDir dir;
    const QString real = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_EQ(::symlink(real.toUtf8().constData(), (real + "/self").toUtf8().constData()), 0);
    QString tail;
    for (int i = 0; i < 3000; ++i)
        tail += QStringLiteral("/c%1").arg(i % 7);
    EXPECT_EQ(canonicalPath(real + "/self" + tail), real + tail);
    EXPECT_EQ(canonicalPath("/nonexistent-root-entry" + tail + "/../z"),
              "/nonexistent-root-entry" + tail.left(tail.lastIndexOf(u'/')) + "/z");
}

TEST(CanonicalPath, ExpandsTildeAgainstHome)
{
    QTemporaryDir dir;
    const QString real = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(real + "/home"));
    ASSERT_EQ(::symlink((real + "/home").toUtf8().constData(), (real + "/homelink").toUtf8().constData()), 0);
    HomeOverride home(real + "/homelink");
    EXPECT_EQ(canonicalPath("  ~/a/../b.txt \n"), real + "/home/b.txt");
    EXPECT_EQ(canonicalPath("~"), real + "/home");
}

TEST(DisplayPath, AliasesThenHome)
{
    HomeOverride home("/home/ada");
    EXPECT_EQ(displayPath("/home/ada"), "~");
    EXPECT_EQ(displayPath("/home/ada/src/x.c"), "~/src/x.c");
    EXPECT_EQ(displayPath("/etc/hosts"), "/etc/hosts");
    displayPathAliases() = {{"/home/ada/demo", "demo-project"}, {"/home/ada", "HOME"}};
    EXPECT_EQ(displayPath("/home/ada/demo/a.c"), "demo-project/a.c");
    EXPECT_EQ(displayPath("/home/ada/x"), "HOME/x");
    displayPathAliases().clear();
}
