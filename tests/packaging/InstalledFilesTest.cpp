#include "core/Version.h"

#include "common/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tt::test {
namespace {

bool underCI()
{
    const QByteArray ci = qgetenv("CI");
    return !ci.isEmpty() && ci != "false" && ci != "0";
}

// A tool the test needs; outside CI a missing one skips the test, under CI it fails it.
#define REQUIRE_TOOL(name)                                                                                             \
    do {                                                                                                               \
        if (QStandardPaths::findExecutable(name).isEmpty()) {                                                          \
            if (underCI())                                                                                             \
                FAIL() << name << " is missing (tools/install-deps.sh test)";                                          \
            GTEST_SKIP() << name << " is missing (tools/install-deps.sh test)";                                        \
        }                                                                                                              \
    } while (false)

struct ProgramRun {
    int code = -1;
    QString out;
    QString err;
};

ProgramRun runTool(const QString &program, const QStringList &arguments, const QMap<QString, QString> &environment = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, {}, program + " did not finish"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The build installed once, as `cmake --install build --prefix <folder>` does, for every test here.
class InstalledFilesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_prefix = std::make_unique<QTemporaryDir>();
        s_install = runTool(QStringLiteral(TT_CMAKE_COMMAND),
                            {"--install", QStringLiteral(TT_BUILD_DIR), "--prefix", s_prefix->path()});
        // The English usage text: the list of options the other files must offer.
        s_help = runTool(QStringLiteral(TT_BINARY_PATH), {"--help"},
                         {{"LANG", "C.UTF-8"}, {"LANGUAGE", ""}, {"LC_ALL", ""}});
    }
    static void TearDownTestSuite() { s_prefix.reset(); }

    void SetUp() override
    {
        ASSERT_EQ(s_install.code, 0) << s_install.out.toStdString() << s_install.err.toStdString();
        ASSERT_EQ(s_help.code, 0) << s_help.err.toStdString();
    }

    static QString installed(const QString &relative) { return s_prefix->path() + u'/' + relative; }

    // The options in the option column of --help.
    static QSet<QString> helpOptions()
    {
        QSet<QString> options;
        const QRegularExpression column(QStringLiteral(R"(^  (?:(-h), )?(--[a-z-]+))"),
                                        QRegularExpression::MultilineOption);
        for (auto it = column.globalMatch(s_help.out); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            options.insert(match.captured(2));
            if (match.hasCaptured(1))
                options.insert(match.captured(1));
        }
        return options;
    }

    // The names --help lists after `label`, such as "TARGET: antigravity, claudeCode, …" (a line
    // that ends in a comma goes on below).
    static QSet<QString> helpNames(const QString &label)
    {
        const QStringList lines = s_help.out.split(u'\n');
        QString list;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            if (!line.startsWith(label + QStringLiteral(": ")))
                continue;
            list = line.mid(label.size() + 2);
            while (list.endsWith(u',') && i + 1 < lines.size())
                list += u' ' + lines[++i].trimmed();
            break;
        }
        QSet<QString> names;
        for (const QString &name : list.split(QStringLiteral(", "), Qt::SkipEmptyParts))
            names.insert(name);
        return names;
    }

    static inline std::unique_ptr<QTemporaryDir> s_prefix;
    static inline ProgramRun s_install;
    static inline ProgramRun s_help;
};

TEST_F(InstalledFilesTest, EveryFileGoesToItsPlaceUnderThePrefix)
{
    const struct {
        const char *path;
        bool executable;
    } files[] = {
        {"bin/tavitrelvo", true},
        {"libexec/tavitrelvo/tavi-trelvo-hook", true},
        {"share/applications/tavitrelvo.desktop", false},
        {"share/icons/hicolor/scalable/apps/tavitrelvo.svg", false},
        {"share/metainfo/tavitrelvo.metainfo.xml", false},
        {"share/man/man1/tavitrelvo.1.gz", false},
        {"share/bash-completion/completions/tavitrelvo", false},
        {"share/zsh/vendor-completions/_tavitrelvo", false},
        {"lib/systemd/user/tavitrelvo.service", false},
        {"share/tavitrelvo/scripts/tavi-trelvo-hook.sh", true},
        {"share/tavitrelvo/scripts/tavi-trelvo-hook.py", false},
        {"share/tavitrelvo/scripts/tavi-trelvo-mcp.py", true},
        {"share/doc/tavitrelvo/copyright", false},
        {"share/doc/tavitrelvo/changelog.gz", false},
    };
    for (const auto &[path, executable] : files) {
        const QFileInfo info(installed(path));
        EXPECT_TRUE(info.isFile()) << path;
        EXPECT_EQ(info.isExecutable(), executable) << path;
    }
    // The hook client is not a command: the hook script runs it.
    EXPECT_FALSE(QFileInfo::exists(installed("bin/tavi-trelvo-hook")));

    // The menu entry and the unit start the installed program, wherever the prefix put it.
    const QString program = installed("bin/tavitrelvo");
    const QString entry = QString::fromUtf8(readFile(installed("share/applications/tavitrelvo.desktop")));
    EXPECT_TRUE(entry.contains("\nExec=" + program + "\n")) << entry.toStdString();
    const QString unit = QString::fromUtf8(readFile(installed("lib/systemd/user/tavitrelvo.service")));
    EXPECT_TRUE(unit.contains("\nExecStart=" + program + " --headless\n")) << unit.toStdString();
}

// The user unit keeps the behaviour the server relies on.
TEST_F(InstalledFilesTest, TheUserUnitRestartsOnFailureButNotWhenTheDataFolderIsTaken)
{
    const QString unit = QString::fromUtf8(readFile(installed("lib/systemd/user/tavitrelvo.service")));
    for (const char *line : {"Restart=on-failure", "RestartPreventExitStatus=1", "KillSignal=SIGTERM",
                             "NoNewPrivileges=yes", "PrivateTmp=no", "WantedBy=default.target"})
        EXPECT_TRUE(unit.contains(QStringLiteral("\n") + line + u'\n')) << line;
}

struct Validator {
    const char *name;
    const char *tool;
    QStringList arguments; // "@" stands for the installed file
    const char *file;
};

void PrintTo(const Validator &validator, std::ostream *out)
{
    *out << validator.name;
}

class ValidatorTest : public InstalledFilesTest, public ::testing::WithParamInterface<Validator>
{
};

// Each installed file passes its own validator with no error and no warning.
TEST_P(ValidatorTest, AcceptsTheInstalledFile)
{
    const Validator &validator = GetParam();
    REQUIRE_TOOL(validator.tool);
    QStringList arguments;
    for (const QString &argument : validator.arguments)
        arguments << (argument == u"@" ? installed(validator.file) : argument);
    QTemporaryDir runtime; // systemd-analyze --user wants a runtime folder
    const ProgramRun result =
        runTool(QStandardPaths::findExecutable(validator.tool), arguments,
                {{"XDG_RUNTIME_DIR", runtime.path()},
                 {"MANPATH", installed("share/man")}, // the unit's Documentation=man:tavitrelvo(1)
                 {"MANWIDTH", "80"}});
    EXPECT_EQ(result.code, 0) << result.out.toStdString() << result.err.toStdString();
    // Warnings do not change the exit status of man, systemd-analyze or desktop-file-validate.
    EXPECT_FALSE(result.err.contains("warning", Qt::CaseInsensitive) || result.err.contains("ignoring") ||
                 result.out.contains("error:") || result.out.contains("warning:"))
        << result.out.toStdString() << result.err.toStdString();
    if (QLatin1String(validator.tool) != "man") {
        EXPECT_EQ(result.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Packaging, ValidatorTest,
    ::testing::Values(
        Validator{"DesktopEntry", "desktop-file-validate", {"@"}, "share/applications/tavitrelvo.desktop"},
        // The id is the plain name (no domain of the project's own), which AppStream only warns about.
        Validator{"Metainfo",
                  "appstreamcli",
                  {"validate", "--no-net", "--override", "cid-desktopapp-is-not-rdns=info", "@"},
                  "share/metainfo/tavitrelvo.metainfo.xml"},
        Validator{"UserUnit", "systemd-analyze", {"--user", "verify", "@"}, "lib/systemd/user/tavitrelvo.service"},
        Validator{"ManualPage", "man", {"--warnings", "-l", "@"}, "share/man/man1/tavitrelvo.1.gz"}),
    [](const ::testing::TestParamInfo<Validator> &param) { return std::string(param.param.name); });

// Runs the bash completion function for `line` (the word being completed is the last, possibly
// empty) and gives its candidates.
QStringList bashCompletions(const QString &script, const QString &line)
{
    QStringList arguments{"--norc", "--noprofile", "-c",
                          "source \"$0\"; COMP_WORDS=(\"${@}\"); COMP_CWORD=$(( $# - 1 )); "
                          "_tavitrelvo; printf '%s\\n' \"${COMPREPLY[@]}\"",
                          script};
    arguments += line.split(u' '); // the command's own name, its words, the word being completed
    const ProgramRun result = runTool(QStringLiteral("bash"), arguments);
    EXPECT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_EQ(result.err, "");
    return result.out.split(u'\n', Qt::SkipEmptyParts);
}

QSet<QString> asSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

TEST_F(InstalledFilesTest, BashCompletesOptionsTargetsActionsAndPanes)
{
    REQUIRE_TOOL("bash");
    const QString script = installed("share/bash-completion/completions/tavitrelvo");
    const QSet<QString> targets = helpNames("TARGET");
    const QSet<QString> panes = helpNames("PANE");
    ASSERT_EQ(targets.size(), 10) << s_help.out.toStdString();
    ASSERT_EQ(panes.size(), 6) << s_help.out.toStdString();

    QSet<QString> longOptions = helpOptions();
    longOptions.remove("-h");
    EXPECT_EQ(asSet(bashCompletions(script, "tavitrelvo --")), longOptions);
    EXPECT_EQ(asSet(bashCompletions(script, "tavitrelvo --integrate ")), targets);
    EXPECT_EQ(asSet(bashCompletions(script, "tavitrelvo --pane ")), panes);

    const struct {
        const char *line;
        QStringList expected;
    } cases[] = {
        {"tavitrelvo --pa", {"--pane"}},
        {"tavitrelvo --headless --pane re", {"rewind"}},
        {"tavitrelvo --integrate cl", {"claudeCode"}},
        {"tavitrelvo --data-dir /tmp --integrate codexCLI ", {"on", "off", "status"}},
        {"tavitrelvo --integrate codexCLI st", {"status"}},
        {"tavitrelvo --integrate codexCLI on ", {}},
        {"tavitrelvo --port ", {}},
        {"tavitrelvo --lock-ttl 2", {}},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(bashCompletions(script, line), expected) << line;

    // A folder for --data-dir.
    QTemporaryDir folder;
    QDir(folder.path()).mkdir("snapshots here");
    EXPECT_EQ(bashCompletions(script, "tavitrelvo --data-dir " + folder.path() + "/sn"),
              QStringList{folder.path() + "/snapshots here"});
}

// The manual page and the zsh completion offer every option, target and pane that --help lists,
// so an option added to the program cannot be left out of them.
TEST_F(InstalledFilesTest, ManualPageAndZshCompletionNameEverythingHelpLists)
{
    const QString manual = QString::fromUtf8(readFile(QStringLiteral(TT_SOURCE_DIR "/packaging/tavitrelvo.1")))
                               .replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const QString zsh = QString::fromUtf8(readFile(installed("share/zsh/vendor-completions/_tavitrelvo")));
    ASSERT_FALSE(manual.isEmpty());
    ASSERT_FALSE(zsh.isEmpty());
    const QSet<QString> words = helpOptions() + helpNames("TARGET") + helpNames("PANE");
    for (const QString &word : words) {
        const QRegularExpression whole(QStringLiteral("(?<![\\w-])") + QRegularExpression::escape(word) +
                                       QStringLiteral("(?![\\w-])"));
        EXPECT_TRUE(manual.contains(whole)) << word.toStdString() << " is not in the manual page";
        EXPECT_TRUE(zsh.contains(whole)) << word.toStdString() << " is not in the zsh completion";
    }
}

TEST_F(InstalledFilesTest, ZshCompletionParses)
{
    REQUIRE_TOOL("zsh");
    const ProgramRun result =
        runTool(QStringLiteral("zsh"), {"-n", installed("share/zsh/vendor-completions/_tavitrelvo")});
    EXPECT_EQ(result.code, 0) << result.err.toStdString();
}

// A new version must reach the metadata that shows it: the manual page, the AppStream releases and
// the package's changelog.
TEST_F(InstalledFilesTest, MetadataNamesTheBuildVersion)
{
    const QString version = QString::fromLatin1(appVersion);
    const QString manual = QString::fromUtf8(readFile(QStringLiteral(TT_SOURCE_DIR "/packaging/tavitrelvo.1")));
    EXPECT_TRUE(manual.startsWith(".TH TAVITRELVO 1 ") &&
                manual.section(u'\n', 0, 0).contains("\"TaviTrelvo " + version + "\""))
        << manual.section(u'\n', 0, 0).toStdString();
    const QString metainfo = QString::fromUtf8(readFile(installed("share/metainfo/tavitrelvo.metainfo.xml")));
    const QRegularExpressionMatch newest =
        QRegularExpression(QStringLiteral(R"re(<release version="([^"]+)")re")).match(metainfo);
    EXPECT_EQ(newest.captured(1), version);
    const QString changelog = QString::fromUtf8(readFile(QStringLiteral(TT_SOURCE_DIR "/packaging/debian/changelog")));
    EXPECT_TRUE(changelog.startsWith("tavitrelvo (" + version + ") ")) << changelog.section(u'\n', 0, 0).toStdString();
}

} // namespace
} // namespace tt::test
