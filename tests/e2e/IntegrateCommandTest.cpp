#include "common/HeadlessServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct CommandRun {
    int code = -1;
    QString out;
    QString err;
};

// The real binary with a temporary home and data folder, so the user's agents are never touched.
class IntegrateCommandTest : public ::testing::Test
{
protected:
    CommandRun run(const QStringList &arguments, int timeoutMs = 30000)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root.path() + "/home");
        env.insert("TAVITRELVO_HOME", home());
        env.insert("XDG_DATA_HOME", root.path() + "/xdg");
        env.remove("TAVITRELVO_DATA_DIR");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TT_BINARY_PATH), arguments);
        EXPECT_TRUE(process.waitForFinished(timeoutMs)) << "still running: " << arguments.join(' ').toStdString();
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QString home() const { return root.path() + "/home"; }
    QString data() const { return root.path() + "/data"; }

    QTemporaryDir root;
};

TEST_F(IntegrateCommandTest, UsageErrorsExitWith64)
{
    for (const QStringList &arguments : {QStringList{"--integrate"}, QStringList{"--integrate", "claude-code", "on"},
                                         QStringList{"--integrate", "--data-dir", data(), "claudeCode", "on"}}) {
        const CommandRun result = run(arguments);
        EXPECT_EQ(result.code, 64) << arguments.join(' ').toStdString();
        EXPECT_TRUE(result.out.startsWith("usage: TaviTrelvo --integrate <antigravity|claudeCode|"))
            << result.out.toStdString();
    }
    EXPECT_FALSE(QFile::exists(home() + "/.claude/settings.json"));
}

TEST_F(IntegrateCommandTest, OnWritesTheHookWithTheDataFolderGivenAfterTheAction)
{
    const QString settings = home() + "/.claude/settings.json";
    const CommandRun result = run({"--integrate", "claudeCode", "on", "--data-dir", data()});
    EXPECT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Claude Code: enabled (detected) " + settings + "\n");
    EXPECT_TRUE(result.err.contains("SETUP Claude Code enabled in " + settings)) << result.err.toStdString();

    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("'" + data().toUtf8() + "/bin/tavi-trelvo-hook.sh' pre --agent claude-code"));
    EXPECT_TRUE(QFile::exists(data() + "/bin/tavi-trelvo-hook.sh"));

    const CommandRun status = run({"--integrate", "claudeCode", "status", "--data-dir", data()});
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.out, "Claude Code: enabled (detected) " + settings + "\n");
}

TEST_F(IntegrateCommandTest, GeminiCodexAndOpenCodeGetAHookThatOffTakesAway)
{
    struct Case {
        const char *target;
        const char *name;
        const char *file;
        QString hook; // the text of ours that must be there while on
    };
    const Case cases[] = {
        {"geminiCLI", "Gemini CLI", "/.gemini/settings.json",
         "'" + data() + "/bin/tavi-trelvo-hook.sh' pre --agent gemini-cli"},
        {"codexCLI", "Codex CLI", "/.codex/config.toml", "'" + data() + "/bin/tavi-trelvo-hook.sh' pre --agent codex"},
        {"openCode", "OpenCode", "/.config/opencode/opencode.json", data() + "/bin/tavi-trelvo-opencode.js"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        const QString config = home() + QString::fromLatin1(c.file);
        const auto contents = [&] {
            QFile file(config);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const CommandRun on = run({"--integrate", c.target, "on", "--data-dir", data()});
        EXPECT_EQ(on.code, 0) << on.err.toStdString();
        EXPECT_EQ(on.out, QString::fromLatin1(c.name) + ": enabled (detected) " + config + "\n");
        EXPECT_TRUE(contents().contains(c.hook)) << contents().toStdString();
        EXPECT_TRUE(contents().contains("tavi-trelvo-mcp.py")) << contents().toStdString();

        const CommandRun status = run({"--integrate", c.target, "status", "--data-dir", data()});
        EXPECT_TRUE(status.out.startsWith(QString::fromLatin1(c.name) + ": enabled")) << status.out.toStdString();

        const CommandRun off = run({"--integrate", c.target, "off", "--data-dir", data()});
        EXPECT_EQ(off.code, 0) << off.err.toStdString();
        EXPECT_TRUE(off.out.startsWith(QString::fromLatin1(c.name) + ": disabled")) << off.out.toStdString();
        EXPECT_FALSE(contents().contains("tavi-trelvo")) << contents().toStdString();
    }
    EXPECT_TRUE(QFile::exists(data() + "/bin/tavi-trelvo-opencode.js"));

    const CommandRun usage = run({"--integrate"});
    EXPECT_TRUE(usage.out.contains("enforced (a hook runs before every edit): claudeCode, qwenCode, qoder, devin, "
                                   "openCode, geminiCLI, codexCLI\n"))
        << usage.out.toStdString();
}

TEST_F(IntegrateCommandTest, RenderFlagsWinOverIntegrate)
{
    run({"--integrate", "claudeCode", "on", "--render-demo", root.path() + "/demo.gif"});
    EXPECT_FALSE(QFile::exists(home() + "/.claude/settings.json"));
}

// Named pipes at some agents' configuration paths: reading one would wait for a writer forever.
void makePipes(const QString &home, const QStringList &relatives)
{
    for (const QString &relative : relatives) {
        const QString pipe = home + u'/' + relative;
        QDir().mkpath(QFileInfo(pipe).absolutePath());
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0) << pipe.toStdString();
    }
}

const QStringList pipedConfigurations = {".gemini/settings.json", ".codex/config.toml", ".cursor/mcp.json"};

TEST_F(IntegrateCommandTest, NamedPipesAreAnErrorForTheirTargetAndHangNothing)
{
    makePipes(home(), pipedConfigurations);
    const CommandRun on = run({"--integrate", "claudeCode", "on", "--data-dir", data()}, 20000);
    EXPECT_EQ(on.code, 0) << on.err.toStdString();
    EXPECT_EQ(on.out, "Claude Code: enabled (detected) " + home() + "/.claude/settings.json\n");

    const CommandRun gemini = run({"--integrate", "geminiCLI", "on", "--data-dir", data()}, 20000);
    EXPECT_EQ(gemini.code, 1);
    EXPECT_TRUE(gemini.out.endsWith("error: ~/.gemini/settings.json is not a regular file. Left untouched.\n"))
        << gemini.out.toStdString();
    EXPECT_FALSE(gemini.out.contains("backup: "));
    struct stat info {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(home() + "/.gemini/settings.json").constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(HeadlessStartTest, NamedPipesAtConfigurationPathsDoNotHoldUpTheServer)
{
    tt::test::HeadlessServer server;
    makePipes(server.home(), pipedConfigurations);
    ASSERT_TRUE(server.start(20)) << server.log().toStdString();
    EXPECT_EQ(server.terminate(), 0) << server.log().toStdString();
}

} // namespace
