#include "agents/ScriptInstaller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using tt::ScriptInstaller;

namespace {

void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions mode = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (mode)
        file.setPermissions(mode);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct FileId {
    ino_t inode = 0;
    mode_t mode = 0;
};

FileId fileId(const QString &path)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, info.st_mode & 07777};
}

class ScriptInstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        sources = temp.filePath(QStringLiteral("sources"));
        target = temp.filePath(QStringLiteral("data/bin"));
        QDir().mkpath(sources);
        writeFile(sources + QStringLiteral("/tavi-trelvo-hook.sh"), "#!/bin/sh\necho hook\n");
        writeFile(sources + QStringLiteral("/tavi-trelvo-hook.py"), "print('hook program')\n");
        writeFile(sources + QStringLiteral("/tavi-trelvo-mcp.py"), "print('mcp')\n");
        writeFile(sources + QStringLiteral("/tavi-trelvo-opencode.js"), "export const P = async () => ({});\n");
    }

    ScriptInstaller::Installed install() { return ScriptInstaller::install(target, {sources}); }
    QString hookPath() const { return target + QStringLiteral("/tavi-trelvo-hook.sh"); }
    QString mcpPath() const { return target + QStringLiteral("/tavi-trelvo-mcp.py"); }
    QString programPath() const { return target + QStringLiteral("/tavi-trelvo-hook.py"); }
    QString pluginPath() const { return target + QStringLiteral("/tavi-trelvo-opencode.js"); }

    QTemporaryDir temp;
    QString sources;
    QString target;
};

TEST_F(ScriptInstallerTest, FreshInstallCreatesTheFolderAndExecutableCopies)
{
    const auto installed = install();
    EXPECT_EQ(installed.error, std::nullopt);
    EXPECT_EQ(installed.hook, hookPath());
    EXPECT_EQ(installed.mcp, mcpPath());
    EXPECT_EQ(installed.openCodePlugin(), pluginPath());
    EXPECT_EQ(readFile(hookPath()), "#!/bin/sh\necho hook\n");
    EXPECT_EQ(readFile(mcpPath()), "print('mcp')\n");
    EXPECT_EQ(readFile(programPath()), "print('hook program')\n");
    EXPECT_EQ(fileId(hookPath()).mode, 0755u);
    EXPECT_EQ(fileId(mcpPath()).mode, 0755u);
    EXPECT_EQ(fileId(programPath()).mode, 0755u);
    EXPECT_EQ(readFile(pluginPath()), "export const P = async () => ({});\n");
    // Only the four scripts: no temporary file is left behind.
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST_F(ScriptInstallerTest, IdenticalContentIsNotRewrittenButTheModeComesBack)
{
    ASSERT_EQ(install().error, std::nullopt);
    const ino_t before = fileId(hookPath()).inode;
    QFile(hookPath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    ASSERT_EQ(fileId(hookPath()).mode, 0444u);

    const auto again = install();
    EXPECT_EQ(again.error, std::nullopt);
    EXPECT_EQ(fileId(hookPath()).inode, before) << "an identical script was replaced";
    EXPECT_EQ(fileId(hookPath()).mode, 0755u);
    EXPECT_EQ(fileId(mcpPath()).mode, 0755u);
}

TEST_F(ScriptInstallerTest, ChangedContentIsReplacedWithAnExecutableFile)
{
    QDir().mkpath(target);
    writeFile(hookPath(), "old version\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    EXPECT_EQ(install().error, std::nullopt);
    EXPECT_EQ(readFile(hookPath()), "#!/bin/sh\necho hook\n");
    EXPECT_EQ(fileId(hookPath()).mode, 0755u);
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST_F(ScriptInstallerTest, MissingSourcesAreReportedTogetherAndThePathsAreStillSet)
{
    const auto installed = ScriptInstaller::install(target, {temp.filePath(QStringLiteral("nowhere"))});
    EXPECT_EQ(installed.error, QStringLiteral("tavi-trelvo-hook.py not found in app resources; "
                                              "tavi-trelvo-hook.sh not found in app resources; "
                                              "tavi-trelvo-mcp.py not found in app resources; "
                                              "tavi-trelvo-opencode.js not found in app resources"));
    EXPECT_EQ(installed.hook, hookPath());
    EXPECT_EQ(installed.mcp, mcpPath());
    EXPECT_FALSE(QFileInfo::exists(hookPath()));

    QFile::remove(sources + QStringLiteral("/tavi-trelvo-mcp.py"));
    EXPECT_EQ(install().error, QStringLiteral("tavi-trelvo-mcp.py not found in app resources"));
    EXPECT_TRUE(QFileInfo::exists(hookPath()));
}

TEST_F(ScriptInstallerTest, AnUnwritableDestinationNamesEachScript)
{
    // A plain file where the folder should be: nothing can be created below it, not even as root.
    const QString blocked = temp.filePath(QStringLiteral("blocked"));
    writeFile(blocked, "not a folder");
    const auto installed = ScriptInstaller::install(blocked + QStringLiteral("/bin"), {sources});
    ASSERT_TRUE(installed.error.has_value());
    const QStringList problems = installed.error->split(QStringLiteral("; "));
    ASSERT_EQ(problems.size(), 4) << installed.error->toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("tavi-trelvo-hook.py: "))) << problems[0].toStdString();
    EXPECT_TRUE(problems[1].startsWith(QStringLiteral("tavi-trelvo-hook.sh: "))) << problems[1].toStdString();
    EXPECT_TRUE(problems[2].startsWith(QStringLiteral("tavi-trelvo-mcp.py: "))) << problems[2].toStdString();
    EXPECT_TRUE(problems[3].startsWith(QStringLiteral("tavi-trelvo-opencode.js: "))) << problems[3].toStdString();
    EXPECT_GT(problems[1].size(), QStringLiteral("tavi-trelvo-hook.sh: ").size());
}

TEST_F(ScriptInstallerTest, TheBuiltInScriptsAreTheSourceTreeOnes)
{
    for (const QString &name : {ScriptInstaller::hookName, ScriptInstaller::hookProgramName, ScriptInstaller::mcpName,
                                ScriptInstaller::openCodePluginName}) {
        const auto found = ScriptInstaller::locate(name);
        ASSERT_TRUE(found.has_value()) << name.toStdString();
        EXPECT_TRUE(found->startsWith(QStringLiteral(":/"))) << found->toStdString();
        EXPECT_EQ(readFile(*found), readFile(QStringLiteral(TT_SOURCE_DIR "/Scripts/") + name));
    }
    const auto installed = ScriptInstaller::install(target);
    EXPECT_EQ(installed.error, std::nullopt);
    EXPECT_EQ(readFile(installed.hook), readFile(QStringLiteral(TT_SOURCE_DIR "/Scripts/tavi-trelvo-hook.sh")));
    EXPECT_EQ(fileId(installed.mcp).mode, 0755u);
    // The native client built with the program comes along.
    EXPECT_EQ(fileId(target + QStringLiteral("/tavi-trelvo-hook")).mode, 0755u);
}

TEST_F(ScriptInstallerTest, TheHookClientIsInstalledOnlyWhenItRunsHereAndAStaleOneGoesAway)
{
    const QFileDevice::Permissions executable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // A client that runs answers a call without arguments with its usage and exit 2.
    const QByteArray runs = "#!/bin/sh\necho 'TaviTrelvo: usage: tavi-trelvo-hook.sh pre|post' >&2\nexit 2\n";
    struct Case {
        const char *name;
        std::optional<QByteArray> client; // in the sources; none: no client there
        QFileDevice::Permissions mode;
        bool staleInstalled; // an older client is already in the folder
        bool installed;      // afterwards the folder holds the sources' client
        const char *error;   // empty: no problem reported
    };
    const Case cases[] = {
        {"a client that runs", runs, executable, false, true, ""},
        {"a newer client replaces the old one", runs, executable, true, true, ""},
        {"no client: the old one goes, the Python program takes over", std::nullopt, {}, true, false, ""},
        {"a client that does not run here", "#!/nonexistent/interpreter\n", executable, true, false,
         "tavi-trelvo-hook: does not run here"},
        {"a client that exits 0 without a word", "#!/bin/sh\nexit 0\n", executable, true, false,
         "tavi-trelvo-hook: does not run here"},
        {"a client that is not executable is no client", runs, QFileDevice::ReadOwner, true, false, ""},
    };
    const QString client = target + QStringLiteral("/tavi-trelvo-hook");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(sources + QStringLiteral("/tavi-trelvo-hook"));
        QFile::remove(client);
        if (c.client)
            writeFile(sources + QStringLiteral("/tavi-trelvo-hook"), *c.client, c.mode);
        if (c.staleInstalled) {
            QDir().mkpath(target);
            writeFile(client, "#!/bin/sh\nexit 2\n", executable);
        }
        const auto installed = install();
        if (*c.error) {
            ASSERT_TRUE(installed.error.has_value());
            EXPECT_TRUE(installed.error->startsWith(QString::fromLatin1(c.error))) << installed.error->toStdString();
        } else {
            EXPECT_EQ(installed.error, std::nullopt);
        }
        EXPECT_EQ(QFileInfo::exists(client), c.installed);
        if (c.installed) {
            EXPECT_EQ(readFile(client), runs);
            EXPECT_EQ(fileId(client).mode, 0755u);
        }
        // The scripts are installed whatever became of the client, and nothing is left behind.
        EXPECT_EQ(readFile(hookPath()), "#!/bin/sh\necho hook\n");
        EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), c.installed ? 5 : 4);
    }
}

TEST_F(ScriptInstallerTest, AnUnchangedHookClientIsNeitherRewrittenNorRunAgain)
{
    // A client that counts its runs: the installer runs it once, to see that it runs here.
    const QString runs = temp.filePath(QStringLiteral("runs"));
    writeFile(sources + QStringLiteral("/tavi-trelvo-hook"),
              "#!/bin/sh\necho run >> '" + runs.toUtf8() + "'\necho usage: >&2\nexit 2\n",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(install().error, std::nullopt);
    const QString client = target + QStringLiteral("/tavi-trelvo-hook");
    const ino_t before = fileId(client).inode;
    ASSERT_EQ(install().error, std::nullopt);
    EXPECT_EQ(fileId(client).inode, before);
    EXPECT_EQ(readFile(runs), "run\n");
}

TEST(PythonInterpreterTest, FirstExecutableCandidateElseTheSystemPath)
{
    QTemporaryDir temp;
    const QString executable = temp.filePath(QStringLiteral("python3"));
    const QString plain = temp.filePath(QStringLiteral("python3-not-executable"));
    const QString folder = temp.filePath(QStringLiteral("python3-folder"));
    writeFile(executable, "", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    writeFile(plain, "", QFileDevice::ReadOwner);
    QDir().mkpath(folder);
    const QString missing = temp.filePath(QStringLiteral("missing"));

    struct Case {
        QStringList candidates;
        QString expected;
    };
    const Case cases[] = {
        {{missing, plain, folder, executable}, executable},
        {{executable, QStringLiteral("/usr/bin/python3")}, executable},
        {{missing, plain, folder}, QStringLiteral("/usr/bin/python3")},
        {{}, QStringLiteral("/usr/bin/python3")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScriptInstaller::pythonInterpreter(c.candidates), c.expected) << c.candidates.join(' ').toStdString();

    EXPECT_EQ(ScriptInstaller::pythonCandidates(),
              (QStringList{QStringLiteral("/home/linuxbrew/.linuxbrew/bin/python3"),
                           QStringLiteral("/usr/local/bin/python3"), QStringLiteral("/usr/bin/python3")}));
}

} // namespace
