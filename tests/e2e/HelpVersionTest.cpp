#include "core/LaunchOptions.h"
#include "core/Version.h"

#include "common/TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tt::test {
namespace {

struct ProgramRun {
    bool finished = false;
    int code = -1;
    QString out;
    QString err;
};

// The real binary in a sandbox: an empty home and data folder that must stay empty, since
// --help and --version start nothing.
class HelpVersionTest : public ::testing::Test
{
protected:
    ProgramRun run(const QStringList &arguments, const QMap<QString, QString> &extraEnvironment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home());
        env.insert("XDG_DATA_HOME", root.path() + "/home/.local/share");
        env.insert("XDG_CONFIG_HOME", root.path() + "/home/.config");
        env.insert("XDG_RUNTIME_DIR", root.path() + "/runtime");
        env.insert("TAVITRELVO_DATA_DIR", root.path() + "/data");
        env.insert("TAVITRELVO_HOME", home());
        env.insert("TAVITRELVO_NO_NOTIFY", "1");
        env.insert("LANG", "C.UTF-8");
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        env.insert("QT_QPA_PLATFORM", "offscreen"); // without --help this would start the tray application
        for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
            env.insert(it.key(), it.value());
        QDir().mkpath(home());
        QDir().mkpath(root.path() + "/runtime");

        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TT_BINARY_PATH), arguments);
        ProgramRun result;
        result.finished = process.waitForFinished(15000);
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.code = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QString home() const { return root.path() + "/home"; }

    // Nothing of a started program: no data folder (port file, instance lock, scripts), no
    // settings, no sockets.
    void expectNothingStarted()
    {
        EXPECT_FALSE(QFileInfo::exists(root.path() + "/data"));
        EXPECT_TRUE(QDir(home()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        EXPECT_TRUE(QDir(root.path() + "/runtime").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    QTemporaryDir root;
};

TEST_F(HelpVersionTest, HelpPrintsTheUsageAndStartsNothing)
{
    for (const QStringList &arguments :
         {QStringList{"--help"}, QStringList{"-h"}, QStringList{"--headless", "--port", "1", "--help"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ProgramRun result = run(arguments);
        ASSERT_TRUE(result.finished) << "still running: it started the program";
        EXPECT_EQ(result.code, 0);
        EXPECT_TRUE(result.out.startsWith("Usage:\n  tavitrelvo ")) << result.out.toStdString();
        EXPECT_TRUE(result.out.contains("--integrate TARGET on|off|status"));
        EXPECT_EQ(result.err, "");
        expectNothingStarted();
    }
}

TEST_F(HelpVersionTest, VersionPrintsTheBuildVersionAlone)
{
    const ProgramRun result = run({"--version"});
    ASSERT_TRUE(result.finished) << "still running: it started the program";
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "TaviTrelvo " + QString::fromLatin1(appVersion) + "\n");
    EXPECT_EQ(result.err, "");
    expectNothingStarted();
}

TEST_F(HelpVersionTest, HelpIsInTheUsersLanguageAndTheVersionIsNot)
{
    const QMap<QString, QString> japanese{{"LANG", "ja_JP.UTF-8"}};
    const ProgramRun help = run({"--help"}, japanese);
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("使い方：\n")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--headless              ウィンドウもトレイアイコンも出さずに"))
        << help.out.toStdString();
    EXPECT_EQ(run({"--version"}, japanese).out, "TaviTrelvo " + QString::fromLatin1(appVersion) + "\n");
}

// Every option the README shows a user, and every one the lock server reads, is in the usage text.
TEST_F(HelpVersionTest, HelpListsEveryOptionOfTheReadmeAndOfTheLockServer)
{
    const ProgramRun result = run({"--help"});
    ASSERT_EQ(result.code, 0);
    QSet<QString> listed;
    const QRegularExpression optionColumn(QStringLiteral(R"(^  (?:-h, )?(--[a-z-]+))"),
                                          QRegularExpression::MultilineOption);
    for (auto it = optionColumn.globalMatch(result.out); it.hasNext();)
        listed.insert(it.next().captured(1));

    QSet<QString> wanted;
    for (const LaunchOptions::Option &option : LaunchOptions::recognisedOptions())
        wanted.insert(option.name.toString());
    // The README's command lines, and the options its prose names in code spans.
    const QString readme = QString::fromUtf8(readFile(QStringLiteral(TT_SOURCE_DIR "/README.md")));
    const QRegularExpression commandLine(QStringLiteral(R"(^ +(?:\S+ && )?build/tavitrelvo .*$)"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpression option(QStringLiteral(R"((?<![\w-])--[a-z][a-z-]*)"));
    for (auto line = commandLine.globalMatch(readme); line.hasNext();) {
        for (auto it = option.globalMatch(line.next().captured(0)); it.hasNext();)
            wanted.insert(it.next().captured(0));
    }
    const QRegularExpression codeSpan(QStringLiteral("`(--[a-z][a-z-]*)[^`]*`"));
    for (auto it = codeSpan.globalMatch(readme); it.hasNext();)
        wanted.insert(it.next().captured(1));
    ASSERT_TRUE(wanted.contains("--demo-tripped") && wanted.contains("--snapshot-limit")) << "the README moved";

    for (const QString &name : wanted)
        EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " is not in --help:\n" << result.out.toStdString();
    for (const char *word : {"antigravity", "codexCLI", "overview", "integrations", "TAVITRELVO_DATA_DIR"})
        EXPECT_TRUE(result.out.contains(word)) << word;
}

} // namespace
} // namespace tt::test
