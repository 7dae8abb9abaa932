#include "core/Config.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>

#include <unistd.h>
#include <vector>

using namespace tt;

namespace {

LaunchOptions parse(QStringList args, QMap<QString, QString> env = {})
{
    args.prepend(QStringLiteral("/usr/bin/tavitrelvo"));
    return LaunchOptions::parse(args, env);
}

std::vector<std::uint16_t> range(unsigned first, unsigned last)
{
    std::vector<std::uint16_t> ports;
    for (unsigned p = first; p <= last; ++p)
        ports.push_back(std::uint16_t(p));
    return ports;
}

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

TEST(LaunchOptions, DefaultsWithNothingGiven)
{
    const LaunchOptions o = parse({});
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.port, 49152);
    EXPECT_FALSE(o.portIsExplicit);
    EXPECT_DOUBLE_EQ(o.lockTTL, 60);
    EXPECT_TRUE(o.notificationsEnabled);
    EXPECT_TRUE(o.dataDir.endsWith(QStringLiteral("/TaviTrelvo")));
    EXPECT_EQ(o.candidatePorts(), range(49152, 49167));
}

TEST(LaunchOptions, OptionTable)
{
    struct Case {
        QStringList args;
        QMap<QString, QString> env;
        std::vector<std::uint16_t> ports;
        bool headless;
    };
    const std::vector<Case> cases = {
        {{"--port", "50000"}, {}, {50000}, false},
        {{"--port", "50000", "--preferred-port", "50100"}, {}, range(50100, 50115), false},
        {{"--preferred-port", "65530"}, {}, range(65530, 65535), false},
        {{"--port"}, {}, range(49152, 49167), false},
        {{"--port", "abc", "--headless"}, {}, range(49152, 49167), true},
        {{"--port", "--headless"}, {}, range(49152, 49167), false},
        {{"--port", "70000"}, {}, range(49152, 49167), false},
        {{"--port", "12.5"}, {}, range(49152, 49167), false},
        {{"--port", " 8080"}, {}, range(49152, 49167), false},
        {{"--port", "+8080"}, {}, {8080}, false},
        {{"--port", "+"}, {}, range(49152, 49167), false},
        {{"--port", "65535"}, {}, {65535}, false},
        {{"--port", "0008080"}, {}, {8080}, false},
        {{"--port", "+00065535"}, {}, {65535}, false},
        {{"--port", "65536"}, {}, range(49152, 49167), false},
        {{"--port", "4294967296"}, {}, range(49152, 49167), false},
        {{"--port", "-8080"}, {}, range(49152, 49167), false},
        {{"--port=5000"}, {}, range(49152, 49167), false},
        {{"--preferred-port", "50200"}, {{"TAVITRELVO_PORT", "50000"}}, range(50200, 50215), false},
        {{}, {{"TAVITRELVO_PORT", "50000"}}, {50000}, false},
        {{}, {{"TAVITRELVO_PORT", ""}}, range(49152, 49167), false},
        {{"--headless", "--unknown", "--headless"}, {}, range(49152, 49167), true},
    };
    for (const Case &c : cases) {
        const LaunchOptions o = parse(c.args, c.env);
        EXPECT_EQ(o.candidatePorts(), c.ports) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.headless, c.headless) << c.args.join(' ').toStdString();
    }
}

TEST(LaunchOptions, LockLifetimeTable)
{
    const std::vector<std::pair<QString, double>> cases = {
        {"0", 60},   {"-5", 60},    {"2.5", 2.5}, {"1e2", 100}, {"abc", 60}, {"nan", 60},
        {"inf", 60}, {"1e400", 60}, {"", 60},     {" 3", 60},   {"3 ", 60},  {"0x10", 60},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_DOUBLE_EQ(parse({"--lock-ttl", text}).lockTTL, expected) << text.toStdString();
}

TEST(LaunchOptions, SnapshotLimitTable)
{
    constexpr qint64 gib = qint64(1) << 30;
    EXPECT_EQ(parse({}).snapshotLimit, gib);
    const std::vector<std::pair<QString, qint64>> cases = {
        {"0", 0},
        {"4096", 4096},
        {"64K", 64 << 10},
        {"10M", 10 << 20},
        {"2G", 2 * gib},
        {"1T", gib << 10},
        {"1.5G", gib},
        {"-1", gib},
        {"1g", gib},
        {"G", gib},
        {"", gib},
        {" 5", gib},
        {"4611686018427387904", gib << 32},
        {"4611686018427387905", gib},
        {"99999999T", gib},
        {"5 M", gib},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parse({"--snapshot-limit", text}).snapshotLimit, expected) << text.toStdString();
    // Like every option with a value, it takes the next argument whatever it is.
    const LaunchOptions o = parse({"--snapshot-limit", "--headless"});
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.snapshotLimit, gib);
}

TEST(LaunchOptions, EnvironmentAndDataDirectory)
{
    EXPECT_EQ(parse({}, {{"TAVITRELVO_DATA_DIR", ""}}).dataDir, LaunchOptions::defaultDataDir());
    EXPECT_EQ(parse({}, {{"TAVITRELVO_DATA_DIR", "/tmp/x/"}}).dataDir, "/tmp/x");
    EXPECT_EQ(parse({"--data-dir", "/tmp/y"}, {{"TAVITRELVO_DATA_DIR", "/tmp/x"}}).dataDir, "/tmp/y");
    EXPECT_EQ(parse({"--data-dir", "rel"}).dataDir, QDir::current().absoluteFilePath("rel"));
    EXPECT_TRUE(parse({}, {{"TAVITRELVO_NO_NOTIFY", "true"}}).notificationsEnabled);
    EXPECT_FALSE(parse({}, {{"TAVITRELVO_NO_NOTIFY", "1"}}).notificationsEnabled);
    EXPECT_FALSE(parse({"--no-notify"}).notificationsEnabled);
}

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

TEST(Log, LineShape)
{
    EXPECT_EQ(Log::line("PORT 49152 unavailable (x)", QTime(9, 5, 3, 7)),
              QByteArray("[TaviTrelvo 09:05:03.007] PORT 49152 unavailable (x)\n"));
}

TEST(Log, ControlCharactersAreEscapedSoEveryLineIsOneLine)
{
    struct Case {
        const char *name;
        QString message;
        QByteArray written;
    };
    const std::vector<Case> cases = {
        {"forged line", QStringLiteral("GRANT x\n[TaviTrelvo 00:00:00.000] RESET trelvo re-armed /a"),
         "GRANT x\\n[TaviTrelvo 00:00:00.000] RESET trelvo re-armed /a"},
        {"carriage return and tab", QStringLiteral("RELEASE a\rb\tc /f"), "RELEASE a\\rb\\tc /f"},
        {"terminal escape", QStringLiteral("GRANT \x1b[2Jagent /f"), "GRANT \\x1b[2Jagent /f"},
        {"NUL, DEL and C1", QString(QChar(0)) + QChar(0x7f) + QChar(0x9b), "\\x00\\x7f\\x9b"},
        {"printable text untouched", QStringLiteral("SNAPSHOT ünïcode \\n \u2028 /f"),
         QStringLiteral("SNAPSHOT ünïcode \\n \u2028 /f").toUtf8()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Log::line(c.message, QTime(1, 2, 3, 4)), "[TaviTrelvo 01:02:03.004] " + c.written + "\n");
    }
}

TEST(Log, OneWriteToStandardError)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    Log::info("SNAPSHOT ünïcode");
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[1]);
    char buffer[256] = {};
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    const QString text = QString::fromUtf8(buffer, n);
    EXPECT_TRUE(
        QRegularExpression(R"(^\[TaviTrelvo \d\d:\d\d:\d\d\.\d\d\d\] SNAPSHOT ünïcode\n$)").match(text).hasMatch())
        << text.toStdString();
}
