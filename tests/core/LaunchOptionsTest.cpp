#include "core/LaunchOptions.h"

#include <gtest/gtest.h>

#include <QDir>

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
