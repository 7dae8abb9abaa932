#include "IntegrationSandbox.h"

#include "agents/ConfigWriters.h"
#include "agents/Integrator.h"
#include "common/ManualClock.h"

#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tt;
using tt::test::IntegrationSandbox;

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The whole literal, NUL bytes inside it included.
template <std::size_t size> QByteArray withNul(const char (&text)[size])
{
    return QByteArray(text, qsizetype(size - 1));
}

mode_t modeOf(const QString &path)
{
    struct stat info {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

class IntegratorTest : public ::testing::Test
{
protected:
    Integrator make()
    {
        ScriptInstaller::Installed scripts{sandbox.dataDir() + QStringLiteral("/bin/tavi-trelvo-hook.sh"),
                                           sandbox.dataDir() + QStringLiteral("/bin/tavi-trelvo-mcp.py"), std::nullopt};
        return Integrator(scripts, sandbox.backups(), clock);
    }

    IntegrationSandbox sandbox;
    test::ManualClock clock;
};

TEST_F(IntegratorTest, ConfigPathPrefersAnExistingFileThenAnExistingFolder)
{
    const IntegrationTarget openCode = IntegrationTarget::openCode;
    EXPECT_EQ(Integrator::configPath(openCode), sandbox.path(".config/opencode/opencode.json"));
    sandbox.write(".config/opencode/opencode.jsonc", "{}");
    EXPECT_EQ(Integrator::configPath(openCode), sandbox.path(".config/opencode/opencode.jsonc"));
    sandbox.write(".config/opencode/opencode.json", "{}");
    EXPECT_EQ(Integrator::configPath(openCode), sandbox.path(".config/opencode/opencode.json"));

    const IntegrationTarget antigravity = IntegrationTarget::antigravity;
    QDir().mkpath(sandbox.path(".antigravity"));
    EXPECT_EQ(Integrator::configPath(antigravity), sandbox.path(".antigravity/mcp_config.json"));
}

TEST_F(IntegratorTest, StatusesCoverEveryTargetAndDetectInstalls)
{
    QDir().mkpath(sandbox.path(".qoder")); // an install marker, no configuration yet
    Integrator integrator = make();
    ASSERT_EQ(integrator.statuses().size(), 10);
    const Integrator::Status qoder = integrator.statuses().value(IntegrationTarget::qoder);
    EXPECT_TRUE(qoder.installed);
    EXPECT_FALSE(qoder.enabled);
    EXPECT_EQ(qoder.configPath, sandbox.path(".qoder/settings.json"));
    EXPECT_EQ(integrator.statuses().value(IntegrationTarget::claudeCode).installed,
              IntegrationSandbox::installedOutsideHome(IntegrationTarget::claudeCode));
}

TEST_F(IntegratorTest, TurningOnCreatesTheFileWithoutABackupAndTwiceBacksUp)
{
    Integrator integrator = make();
    int statusChanges = 0;
    QObject::connect(&integrator, &Integrator::statusesChanged, [&] { ++statusChanges; });
    const QString settings = sandbox.path(".claude/settings.json");

    integrator.setEnabled(IntegrationTarget::claudeCode, true);
    Integrator::Status status = integrator.statuses().value(IntegrationTarget::claudeCode);
    EXPECT_TRUE(status.installed);
    EXPECT_TRUE(status.enabled);
    EXPECT_FALSE(status.error);
    EXPECT_FALSE(integrator.lastBackup());
    EXPECT_FALSE(QFileInfo::exists(sandbox.backups()));
    EXPECT_EQ(statusChanges, 1);

    const QByteArray first = IntegrationSandbox::read(settings);
    const Json written = Json::parse(first.toStdString());
    EXPECT_EQ(written["hooks"]["PreToolUse"][0]["hooks"][0]["command"],
              "'" + sandbox.dataDir().toStdString() + "/bin/tavi-trelvo-hook.sh' pre --agent claude-code");
    EXPECT_TRUE(first.endsWith("}\n"));
    EXPECT_TRUE(first.contains("\n  \"hooks\": {")) << first.toStdString(); // pretty, two spaces

    // Two edits within one second keep both originals; the folder is private.
    integrator.setEnabled(IntegrationTarget::claudeCode, true);
    integrator.setEnabled(IntegrationTarget::claudeCode, false);
    const QStringList backups = sandbox.backupFiles();
    ASSERT_EQ(backups.size(), 2) << backups.join(u' ').toStdString();
    const QString stamp = clock.now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    EXPECT_EQ(backups,
              (QStringList{"claudeCode-" + stamp + "-2-settings.json", "claudeCode-" + stamp + "-settings.json"}));
    EXPECT_EQ(IntegrationSandbox::read(sandbox.backups() + u'/' + backups[1]), first);
    EXPECT_EQ(integrator.lastBackup(), sandbox.backups() + u'/' + backups[0]);
    EXPECT_EQ(modeOf(sandbox.backups()), mode_t(0700));

    EXPECT_FALSE(integrator.statuses().value(IntegrationTarget::claudeCode).enabled);
    EXPECT_EQ(IntegrationSandbox::read(settings), "{}\n");
}

TEST_F(IntegratorTest, EditsKeepPermissionsAndSymbolicLinks)
{
    const QString real = sandbox.root() + QStringLiteral("/dotfiles/cursor-mcp.json");
    QDir().mkpath(QFileInfo(real).absolutePath());
    {
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"mcpServers": {"docs": {"command": "npx"}}})");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0600), 0);
    QDir().mkpath(sandbox.path(".cursor"));
    const QString link = sandbox.path(".cursor/mcp.json");
    ASSERT_TRUE(QFile::link(real, link));

    Integrator integrator = make();
    integrator.setEnabled(IntegrationTarget::cursor, true);

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(modeOf(real), mode_t(0600));
    const Json written = Json::parse(IntegrationSandbox::read(real).toStdString());
    EXPECT_TRUE(written["mcpServers"].contains("docs"));
    EXPECT_EQ(written["mcpServers"]["tavi-trelvo"]["env"]["TAVITRELVO_AGENT"], "cursor");
    EXPECT_TRUE(integrator.statuses().value(IntegrationTarget::cursor).enabled);
    EXPECT_EQ(QDir(QFileInfo(real).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"cursor-mcp.json"});
}

TEST_F(IntegratorTest, BlankFileBecomesPrettyJson)
{
    const QString settings = sandbox.write(".gemini/settings.json", " \n\t\r\n");
    Integrator integrator = make();
    integrator.setEnabled(IntegrationTarget::geminiCLI, false);
    EXPECT_EQ(IntegrationSandbox::read(settings), "{\n  \"mcpServers\": {}\n}\n");
    EXPECT_EQ(sandbox.backupFiles().size(), 1);
}

TEST_F(IntegratorTest, RefusedFilesStayByteForByteWithoutBackup)
{
    struct Case {
        IntegrationTarget target;
        const char *relative;
        QByteArray content;
        const char *expectedError; // with the home folder shown as the file's full path
    };
    const Case cases[] = {
        {IntegrationTarget::claudeCode, ".claude/settings.json", "{ // mine\n \"a\": 1 }\n",
         "%1 is not plain JSON (comments?). Left untouched."},
        {IntegrationTarget::qwenCode, ".qwen/settings.json", "[1, 2]\n",
         "%1 is not plain JSON (comments?). Left untouched."},
        {IntegrationTarget::devin, ".config/devin/config.json", "{\"a\": 1,}",
         "%1 is not plain JSON (comments?). Left untouched."},
        {IntegrationTarget::openCode, ".config/opencode/opencode.jsonc", "{\n  // servers\n  \"mcp\": {}\n}\n",
         "%1 is not plain JSON (comments?). Left untouched."},
        {IntegrationTarget::windsurf, ".codeium/windsurf/mcp_config.json", "{\"mcpServers\": [\"x\"]}",
         "\"mcpServers\" in %1 is not the kind of JSON value expected there. Left untouched."},
        {IntegrationTarget::codexCLI, ".codex/config.toml", "[mcp_servers.\"tavi-trelvo\"]\ncommand = \"py\"\n",
         "%1 would no longer be valid TOML after this edit. Left untouched."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.relative);
        const QString file = sandbox.write(QString::fromUtf8(c.relative), c.content);
        Integrator integrator = make();
        integrator.setEnabled(c.target, true);
        EXPECT_EQ(IntegrationSandbox::read(file), c.content);
        EXPECT_TRUE(sandbox.backupFiles().isEmpty());
        EXPECT_FALSE(integrator.lastBackup());
        const Integrator::Status status = integrator.statuses().value(c.target);
        EXPECT_EQ(status.configPath, file);
        EXPECT_EQ(status.error, QString::fromUtf8(c.expectedError).arg(file));
    }
}

TEST_F(IntegratorTest, HostileFilesGiveAClearErrorAndStayUnchanged)
{
    const QString noWrite = QString::fromLocal8Bit(std::strerror(EACCES));
    struct Case {
        const char *name;
        IntegrationTarget target;
        std::function<QString()> setUp; // returns the configuration file
        QString expectedError;          // %1: the file's full path
    };
    const QString deep = QStringLiteral("{\"a\":") + QString(100000, u'[') + QString(100000, u']') + u'}';
    const QString loop = QString::fromLocal8Bit(std::strerror(ELOOP));
    // Links from `relative` through `others` (in the same folder) back to `relative`.
    const auto linkRing = [&](const QString &relative, const QStringList &others) {
        const QString file = sandbox.path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QStringList ring = others;
        ring << QFileInfo(file).fileName();
        QString from = file;
        for (const QString &to : ring) {
            EXPECT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(from).constData()), 0);
            from = QFileInfo(file).absolutePath() + u'/' + to;
        }
        return file;
    };
    const Case cases[] = {
        {"a folder where the file should be", IntegrationTarget::claudeCode,
         [&] {
             QDir().mkpath(sandbox.path(".claude/settings.json"));
             return sandbox.path(".claude/settings.json");
         },
         QStringLiteral("Could not read %1 (")},
        {"a read-only file", IntegrationTarget::cursor,
         [&] {
             const QString file = sandbox.write(".cursor/mcp.json", R"({"mcpServers": {}})");
             ::chmod(QFile::encodeName(file).constData(), 0444);
             return file;
         },
         QStringLiteral("Could not write %1 (") + noWrite + QStringLiteral(").")},
        {"a link to a missing file", IntegrationTarget::geminiCLI,
         [&] {
             QDir().mkpath(sandbox.path(".gemini"));
             QFile::link(sandbox.root() + QStringLiteral("/unmounted/dotfiles/settings.json"),
                         sandbox.path(".gemini/settings.json"));
             return sandbox.path(".gemini/settings.json");
         },
         QStringLiteral("Could not write %1 (")},
        {"an integer beyond 64 bits", IntegrationTarget::windsurf,
         [&] {
             return sandbox.write(".codeium/windsurf/mcp_config.json",
                                  R"({"limit": 123456789012345678901234567890, "mcpServers": {}})");
         },
         QStringLiteral("%1 holds a number too large to be written back exactly. Left untouched.")},
        {"nesting deeper than any configuration", IntegrationTarget::antigravity,
         [&] { return sandbox.write(".gemini/antigravity/mcp_config.json", deep.toUtf8()); },
         QStringLiteral("%1 is nested too deeply to be edited safely. Left untouched.")},
        {"a link to itself", IntegrationTarget::qoder,
         [&] { return linkRing(QStringLiteral(".qoder/settings.json"), {}); },
         QStringLiteral("Could not write %1 (") + loop},
        {"two links to each other", IntegrationTarget::qwenCode,
         [&] { return linkRing(QStringLiteral(".qwen/settings.json"), {QStringLiteral("other.json")}); },
         QStringLiteral("Could not write %1 (") + loop},
        {"three links in a ring", IntegrationTarget::devin,
         [&] {
             return linkRing(QStringLiteral(".config/devin/config.json"),
                             {QStringLiteral("a.json"), QStringLiteral("../devin/b.json")});
         },
         QStringLiteral("Could not write %1 (") + loop},
        {"a NUL byte before the rest of the JSON", IntegrationTarget::cursor,
         [&] { return sandbox.write(".cursor/mcp.json", withNul("{\"a\":1}\0{\"apiKey\":\"SECRET\"}\n")); },
         QStringLiteral("%1 is not plain JSON (comments?). Left untouched.")},
        {"a NUL byte in the TOML text", IntegrationTarget::codexCLI,
         [&] { return sandbox.write(".codex/config.toml", withNul("model = \"o3\"\n\0# key = \"SECRET\"\n")); },
         QStringLiteral("%1 holds a NUL byte, so it is not a text file. Left untouched.")},
        {"our begin marker without its end", IntegrationTarget::codexCLI,
         [&] {
             return sandbox.write(".codex/config.toml",
                                  "model = \"o3\"\n# >>> tavi-trelvo (managed by TaviTrelvo) >>>\n"
                                  "[profiles.fast]\nmodel = \"o4-mini\"\n");
         },
         QStringLiteral("%1 has a TaviTrelvo begin or end marker without its partner. Left untouched.")},
        {"our end marker without its begin", IntegrationTarget::codexCLI,
         [&] {
             return sandbox.write(".codex/config.toml",
                                  "[profiles.fast]\nmodel = \"o4-mini\"\n# <<< tavi-trelvo <<<\n");
         },
         QStringLiteral("%1 has a TaviTrelvo begin or end marker without its partner. Left untouched.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.setUp();
        const QFileInfo before(file);
        const QString linkTarget = before.symLinkTarget();
        const QByteArray content = IntegrationSandbox::read(file);
        const QStringList siblings =
            QDir(before.absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        Integrator integrator = make();
        integrator.setEnabled(c.target, true);
        const Integrator::Status status = integrator.statuses().value(c.target);
        ASSERT_TRUE(status.error);
        EXPECT_TRUE(status.error->startsWith(c.expectedError.arg(file))) << status.error->toStdString();
        EXPECT_FALSE(status.enabled);
        integrator.setEnabled(c.target, false); // refused too, or nothing to remove
        EXPECT_EQ(IntegrationSandbox::read(file), content);
        EXPECT_EQ(QFileInfo(file).symLinkTarget(), linkTarget);
        EXPECT_EQ(QDir(before.absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  siblings); // no temporary file left behind
        EXPECT_TRUE(sandbox.backupFiles().isEmpty());
        EXPECT_FALSE(integrator.lastBackup());
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox.root() + QStringLiteral("/unmounted")));
}

TEST_F(IntegratorTest, NumbersAndNonAsciiTextSurviveAnEdit)
{
    const QByteArray user = R"({"big": -9223372036854775808, "huge": 18446744073709551615, "ratio": 0.1, )"
                            R"("tiny": 5e-324, "name": "Zoë \u00e9 日本 😀", "escaped": "tab\tquote\"nul\u0000"})";
    const QString file = sandbox.write(".cursor/mcp.json", user);
    Integrator integrator = make();
    integrator.setEnabled(IntegrationTarget::cursor, true);
    ASSERT_FALSE(integrator.statuses().value(IntegrationTarget::cursor).error);

    Json written = Json::parse(IntegrationSandbox::read(file).toStdString());
    written.erase("mcpServers");
    EXPECT_EQ(written, Json::parse(user.toStdString()));
    EXPECT_EQ(written["big"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(written["huge"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(IntegrationSandbox::read(file).contains("\"Zoë é 日本 😀\"")); // UTF-8, not \u escapes
}

TEST_F(IntegratorTest, AnErrorSurvivesRefreshesUntilASuccessfulEdit)
{
    const QString settings = sandbox.write(".qoder/settings.json", R"({"hooks": "none"})");
    Integrator integrator = make();
    EXPECT_FALSE(integrator.statuses().value(IntegrationTarget::qoder).error); // readable, just not ours

    integrator.setEnabled(IntegrationTarget::qoder, true);
    const auto error = integrator.statuses().value(IntegrationTarget::qoder).error;
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QStringLiteral("\"hooks\" in "))) << error->toStdString();
    integrator.refresh();
    EXPECT_EQ(integrator.statuses().value(IntegrationTarget::qoder).error, error);

    sandbox.write(".qoder/settings.json", R"({"hooks": {}})");
    integrator.setEnabled(IntegrationTarget::qoder, true);
    const Integrator::Status fixed = integrator.statuses().value(IntegrationTarget::qoder);
    EXPECT_FALSE(fixed.error);
    EXPECT_TRUE(fixed.enabled);
    EXPECT_EQ(Json::parse(IntegrationSandbox::read(settings).toStdString())["hooks"]["PreToolUse"][0]["matcher"],
              "^(Edit|Write|MultiEdit|NotebookEdit)$");
}

TEST_F(IntegratorTest, TurningOffAnAbsentConfigurationWritesNothing)
{
    Integrator integrator = make();
    for (IntegrationTarget target : IntegrationTarget::allCases())
        integrator.setEnabled(target, false);
    EXPECT_TRUE(QDir(sandbox.home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    for (IntegrationTarget target : IntegrationTarget::allCases()) {
        const Integrator::Status status = integrator.statuses().value(target);
        EXPECT_EQ(status.installed, IntegrationSandbox::installedOutsideHome(target))
            << target.rawValue().toStdString();
        EXPECT_FALSE(status.error) << target.rawValue().toStdString();
    }
}

TEST_F(IntegratorTest, EveryTargetSwitchesOnAndOff)
{
    Integrator integrator = make();
    for (IntegrationTarget target : IntegrationTarget::allCases()) {
        SCOPED_TRACE(target.rawValue().toStdString());
        integrator.setEnabled(target, true);
        Integrator::Status status = integrator.statuses().value(target);
        EXPECT_TRUE(status.enabled);
        EXPECT_FALSE(status.error);
        EXPECT_EQ(status.configPath, target.configCandidates().first());
        integrator.setEnabled(target, false);
        status = integrator.statuses().value(target);
        EXPECT_FALSE(status.enabled);
        EXPECT_FALSE(status.error);
        EXPECT_TRUE(status.installed); // the file written when turning on stays
    }
}

TEST_F(IntegratorTest, CodexRoundTripKeepsTheUsersText)
{
    const QByteArray user = "model = \"o3\"\n[mcp_servers.docs]\ncommand = \"npx\"";
    const QString config = sandbox.write(".codex/config.toml", user);
    Integrator integrator = make();
    integrator.setEnabled(IntegrationTarget::codexCLI, true);
    EXPECT_TRUE(integrator.statuses().value(IntegrationTarget::codexCLI).enabled);
    const QByteArray on = IntegrationSandbox::read(config);
    EXPECT_TRUE(on.startsWith(user + "\n\n# >>> tavi-trelvo (managed by TaviTrelvo) >>>\n")) << on.toStdString();

    integrator.setEnabled(IntegrationTarget::codexCLI, false);
    EXPECT_FALSE(integrator.statuses().value(IntegrationTarget::codexCLI).enabled);
    EXPECT_EQ(IntegrationSandbox::read(config), user + "\n\n");
}

} // namespace

namespace {

TEST_F(IntegratorTest, LinksAreFollowedTheWayTheKernelFollowsThem)
{
    // ~/.claude is a link into a dotfiles folder, whose settings.json links one folder up from
    // there; the same relative text read against ~/.claude would name the decoy instead.
    const QByteArray user = R"({"model": "opus"})";
    const QByteArray decoyContent = R"({"decoy": true})";
    QDir().mkpath(sandbox.path("dotfiles/claude"));
    const QString real = sandbox.write("dotfiles/shared/settings.json", user);
    const QString decoy = sandbox.write("shared/settings.json", decoyContent);
    ASSERT_EQ(::symlink("dotfiles/claude", QFile::encodeName(sandbox.path(".claude")).constData()), 0);
    ASSERT_EQ(::symlink("../shared/settings.json",
                        QFile::encodeName(sandbox.path("dotfiles/claude/settings.json")).constData()),
              0);
    ASSERT_EQ(IntegrationSandbox::read(sandbox.path(".claude/settings.json")), user); // the kernel's view

    Integrator integrator = make();
    integrator.setEnabled(IntegrationTarget::claudeCode, true);
    const Integrator::Status status = integrator.statuses().value(IntegrationTarget::claudeCode);
    EXPECT_FALSE(status.error) << status.error.value_or(QString()).toStdString();
    EXPECT_TRUE(status.enabled);

    const Json written = Json::parse(IntegrationSandbox::read(real).toStdString());
    EXPECT_EQ(written["model"], "opus");
    EXPECT_TRUE(written.contains("hooks"));
    EXPECT_EQ(IntegrationSandbox::read(decoy), decoyContent);
    EXPECT_EQ(QFileInfo(sandbox.path(".claude")).symLinkTarget(), sandbox.path("dotfiles/claude"));
    EXPECT_TRUE(QFileInfo(sandbox.path("dotfiles/claude/settings.json")).isSymLink());
    const QStringList backups = sandbox.backupFiles();
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(IntegrationSandbox::read(sandbox.backups() + u'/' + backups[0]), user);

    integrator.setEnabled(IntegrationTarget::claudeCode, false);
    EXPECT_EQ(Json::parse(IntegrationSandbox::read(real).toStdString()), Json::parse(user.toStdString()));
    EXPECT_EQ(IntegrationSandbox::read(decoy), decoyContent);
}

// Opens the named pipes for writing once `seconds` have passed without done(), so a reader
// stuck on one of them gets an end of file and the test fails instead of hanging.
class PipeGuard
{
public:
    PipeGuard(QStringList pipes, int seconds) : m_pipes(std::move(pipes))
    {
        m_thread = std::thread([this, seconds] {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; }))
                return;
            m_fired = true;
            while (!m_done) {
                for (const QString &pipe : m_pipes) {
                    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd);
                }
                m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; });
            }
        });
    }
    ~PipeGuard() { done(); }

    // Whether the guard had to step in.
    bool done()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    QStringList m_pipes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

bool isPipe(const QString &path)
{
    struct stat info {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

TEST_F(IntegratorTest, ANamedPipeIsAnErrorForItsTargetAlone)
{
    QDir().mkpath(sandbox.path(".gemini"));
    QDir().mkpath(sandbox.path(".codex"));
    const QString geminiPipe = sandbox.path(".gemini/settings.json");
    const QString codexPipe = sandbox.path(".codex/config.toml");
    for (const QString &pipe : {geminiPipe, codexPipe})
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    PipeGuard guard({geminiPipe, codexPipe}, 10);

    Integrator integrator = make(); // reads every target's file
    integrator.setEnabled(IntegrationTarget::claudeCode, true);
    integrator.setEnabled(IntegrationTarget::geminiCLI, true);
    integrator.setEnabled(IntegrationTarget::codexCLI, false);
    ASSERT_FALSE(guard.done()) << "blocked on a named pipe";

    const Integrator::Status claude = integrator.statuses().value(IntegrationTarget::claudeCode);
    EXPECT_TRUE(claude.enabled);
    EXPECT_FALSE(claude.error);
    for (const auto &[target, pipe] :
         {std::pair{IntegrationTarget::geminiCLI, geminiPipe}, std::pair{IntegrationTarget::codexCLI, codexPipe}}) {
        SCOPED_TRACE(pipe.toStdString());
        const Integrator::Status status = integrator.statuses().value(target);
        EXPECT_FALSE(status.enabled);
        EXPECT_EQ(status.error, pipe + QStringLiteral(" is not a regular file. Left untouched."));
        EXPECT_TRUE(isPipe(pipe));
    }
    EXPECT_TRUE(sandbox.backupFiles().isEmpty());
    EXPECT_EQ(
        QDir(sandbox.path(".gemini")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{"settings.json"}); // nothing beside the pipe, no temporary file
}

uid_t ownerOf(const QString &path)
{
    struct stat info {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_uid;
}

gid_t groupOf(const QString &path)
{
    struct stat info {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_gid;
}

TEST_F(IntegratorTest, AnotherUsersFileKeepsItsOwnerAndSoDoTheBackups)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    constexpr uid_t nobody = 65534;
    constexpr gid_t nogroup = 65534;
    const QByteArray user = R"({"mcpServers": {"docs": {"command": "npx"}}})";
    const QString file = sandbox.write(".cursor/mcp.json", user);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), nobody, nogroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);

    Integrator integrator = make();
    integrator.setEnabled(IntegrationTarget::cursor, true); // the backup folder is made by root
    ASSERT_FALSE(integrator.statuses().value(IntegrationTarget::cursor).error);
    EXPECT_EQ(ownerOf(file), nobody);
    EXPECT_EQ(groupOf(file), nogroup);
    EXPECT_EQ(modeOf(file), mode_t(0600));
    EXPECT_TRUE(Json::parse(IntegrationSandbox::read(file).toStdString())["mcpServers"].contains("tavi-trelvo"));
    ASSERT_TRUE(integrator.lastBackup());
    EXPECT_EQ(IntegrationSandbox::read(*integrator.lastBackup()), user);
    EXPECT_EQ(ownerOf(*integrator.lastBackup()), 0u);

    // A backup folder of that user's own gets backups of that user's own.
    ASSERT_EQ(::chown(QFile::encodeName(sandbox.backups()).constData(), nobody, nogroup), 0);
    const QByteArray enabled = IntegrationSandbox::read(file);
    integrator.setEnabled(IntegrationTarget::cursor, false);
    ASSERT_TRUE(integrator.lastBackup());
    EXPECT_EQ(IntegrationSandbox::read(*integrator.lastBackup()), enabled);
    EXPECT_EQ(ownerOf(*integrator.lastBackup()), nobody);
    EXPECT_EQ(groupOf(*integrator.lastBackup()), nogroup);
    EXPECT_EQ(modeOf(*integrator.lastBackup()), mode_t(0600));
    EXPECT_EQ(ownerOf(file), nobody);
    EXPECT_EQ(Json::parse(IntegrationSandbox::read(file).toStdString()), Json::parse(user.toStdString()));
}

TEST_F(IntegratorTest, OnlyGeminiTrustsOurServer)
{
    const std::pair<IntegrationTarget, bool> cases[] = {{IntegrationTarget::geminiCLI, true},
                                                        {IntegrationTarget::cursor, false},
                                                        {IntegrationTarget::windsurf, false},
                                                        {IntegrationTarget::antigravity, false}};
    Integrator integrator = make();
    for (const auto &[target, trusted] : cases) {
        SCOPED_TRACE(target.rawValue().toStdString());
        integrator.setEnabled(target, true);
        const Json entry = Json::parse(
            IntegrationSandbox::read(target.configCandidates().first()).toStdString())["mcpServers"]["tavi-trelvo"];
        EXPECT_EQ(entry.contains("trust"), trusted);
        if (trusted) {
            EXPECT_EQ(entry["trust"], true);
        }
    }
}

TEST_F(IntegratorTest, CodexSettingsInsideOurBlockSurviveOff)
{
    const QString config = sandbox.write(".codex/config.toml", "model = \"o3\"\n");
    Integrator integrator = make();
    integrator.setEnabled(IntegrationTarget::codexCLI, true);
    QByteArray saved = IntegrationSandbox::read(config);
    // What Codex's "Always allow" saves: a table for our tool and its own [tui].
    saved.insert(saved.indexOf("# <<< tavi-trelvo <<<"),
                 "\n[mcp_servers.tavi-trelvo.tools.acquire_file_lock]\napproval_mode = \"approve\"\n\n"
                 "[tui]\nnotifications = true\n");
    sandbox.write(".codex/config.toml", saved);

    integrator.setEnabled(IntegrationTarget::codexCLI, false);
    const QByteArray off = IntegrationSandbox::read(config);
    EXPECT_EQ(off, "model = \"o3\"\n\n\n[tui]\nnotifications = true\n");
    EXPECT_TRUE(ConfigWriters::parsesAsTOML(QString::fromUtf8(off)));
    ASSERT_TRUE(integrator.lastBackup());
    EXPECT_EQ(IntegrationSandbox::read(*integrator.lastBackup()), saved);
    EXPECT_FALSE(integrator.statuses().value(IntegrationTarget::codexCLI).enabled);
}

TEST_F(IntegratorTest, EnforcedTargetsCountAsEnabledOnlyWithTheirHookAndOffKeepsTheUsersOwn)
{
    // Each file holds the user's own hook or plugin and an MCP entry of ours from before the hook
    // existed: the MCP entry alone is advisory, so the target reads as not enabled.
    const QString bin = sandbox.dataDir() + QStringLiteral("/bin/");
    struct Case {
        IntegrationTarget target;
        const char *file;
        const char *before;
        const char *off;  // the same file after on and off, as written
        const char *hook; // what "on" must have added
    };
    const Case cases[] = {
        {IntegrationTarget::geminiCLI, ".gemini/settings.json",
         R"({"hooks": {"BeforeTool": [{"matcher": "run_shell_command", "hooks": [{"type": "command", "command": "audit.sh"}]}]},
             "mcpServers": {"tavi-trelvo": {"command": "python3"}}})",
         R"({"hooks": {"BeforeTool": [{"hooks": [{"command": "audit.sh", "type": "command"}], "matcher": "run_shell_command"}]},
             "mcpServers": {}})",
         "pre --agent gemini-cli"},
        {IntegrationTarget::openCode, ".config/opencode/opencode.json",
         R"({"plugin": ["opencode-wakatime"], "mcp": {"servers": {"tavi-trelvo": {"type": "local"}}}})",
         R"({"plugin": ["opencode-wakatime"]})", "tavi-trelvo-opencode.js"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.rawValue().toStdString());
        const QString config = sandbox.write(QString::fromLatin1(c.file), c.before);
        Integrator integrator = make();
        EXPECT_FALSE(integrator.statuses().value(c.target).enabled);

        integrator.setEnabled(c.target, true);
        EXPECT_TRUE(integrator.statuses().value(c.target).enabled);
        const QByteArray on = IntegrationSandbox::read(config);
        EXPECT_TRUE(on.contains(c.hook)) << on.toStdString();
        EXPECT_TRUE(on.contains(bin.toUtf8())) << on.toStdString();
        EXPECT_TRUE(on.contains("tavi-trelvo-mcp.py")) << on.toStdString(); // the MCP entry stays beside it
        EXPECT_TRUE(on.contains("audit.sh") || on.contains("opencode-wakatime")) << on.toStdString();

        integrator.setEnabled(c.target, false);
        EXPECT_FALSE(integrator.statuses().value(c.target).enabled);
        EXPECT_EQ(Json::parse(IntegrationSandbox::read(config).toStdString()), Json::parse(c.off));
    }

    // Codex: our MCP table alone is not enough either; on adds the hooks Codex trusts.
    const QString codex = sandbox.write(".codex/config.toml", "[mcp_servers.tavi-trelvo]\ncommand = \"py\"\n");
    Integrator integrator = make();
    EXPECT_FALSE(integrator.statuses().value(IntegrationTarget::codexCLI).enabled);
    sandbox.write(".codex/config.toml", "model = \"o3\"\n");
    integrator.setEnabled(IntegrationTarget::codexCLI, true);
    EXPECT_TRUE(integrator.statuses().value(IntegrationTarget::codexCLI).enabled);
    const QString text = QString::fromUtf8(IntegrationSandbox::read(codex));
    EXPECT_TRUE(ConfigWriters::hasCodexHook(text, codex));
    EXPECT_TRUE(text.contains(QStringLiteral("[hooks.state.\"") + codex + QStringLiteral(":pre_tool_use:0:0\"]")))
        << text.toStdString();
}

} // namespace
