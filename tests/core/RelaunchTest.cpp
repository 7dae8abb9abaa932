#include "core/Relaunch.h"

#include "common/RecordingRelauncher.h"
#include "core/LaunchOptions.h"
#include "core/Localization.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>
#include <QTemporaryDir>

#include <ostream>

namespace tt {
// Failures show the options, not their bytes.
void PrintTo(const LaunchOptions &o, std::ostream *out)
{
    *out << "{headless " << o.headless << ", port " << o.port << (o.portIsExplicit ? " explicit" : "") << ", ttl "
         << o.lockTTL << ", data " << o.dataDir.toStdString() << ", notify " << o.notificationsEnabled
         << ", snapshot limit " << o.snapshotLimit << "}";
}
} // namespace tt

namespace tt::test {
namespace {

TEST(RelaunchCommandTest, ForwardsOnlyTheServerOptionsAndWaitsForTheOldProcess)
{
    const QString program = QStringLiteral("/opt/tavitrelvo/bin/tavitrelvo");
    const struct {
        QStringList argv;
        QStringList forwarded;
    } cases[] = {
        {{"tavitrelvo"}, {}},
        {{"tavitrelvo", "--data-dir", "/tmp/d", "--port", "50123", "--lock-ttl", "90", "--no-notify"},
         {"--data-dir", "/tmp/d", "--port", "50123", "--lock-ttl", "90", "--no-notify"}},
        {{"tavitrelvo", "--preferred-port", "49200"}, {"--preferred-port", "49200"}},
        // Window, demo and render options stay behind.
        {{"tavitrelvo", "--pane", "rewind", "--settings", "--background", "--demo", "--port", "50123"},
         {"--port", "50123"}},
        // A value that looks like an option is still the value.
        {{"tavitrelvo", "--data-dir", "--no-notify"}, {"--data-dir", "--no-notify"}},
        // A trailing option without its value is dropped, as at launch.
        {{"tavitrelvo", "--no-notify", "--port"}, {"--no-notify"}},
        // An earlier relaunch's wait is not carried on.
        {{"tavitrelvo", "--wait-for-pid", "77", "--port", "50123"}, {"--port", "50123"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argv.join(u' ').toStdString());
        const RelaunchCommand command = relaunchCommand(program, c.argv, 4242);
        EXPECT_EQ(command.program, program);
        EXPECT_EQ(command.arguments,
                  (c.forwarded + QStringList{QStringLiteral("--wait-for-pid"), QStringLiteral("4242")}));
    }
}

// Whatever launch option the old process was given, the new one reads the same options.
TEST(RelaunchCommandTest, TheNewProcessReadsEveryLaunchOptionTheOldOneWasGiven)
{
    // For each option that takes a value, one that differs from the default.
    const QMap<QString, QString> samples = {
        {"--port", "50123"},         {"--preferred-port", "49200"}, {"--lock-ttl", "2.5"},
        {"--data-dir", "/tmp/tt-d"}, {"--snapshot-limit", "64K"},
    };
    const QString program = QStringLiteral("/opt/tavitrelvo/bin/tavitrelvo");
    const LaunchOptions defaults = LaunchOptions::parse({program}, {});
    const QList<LaunchOptions::Option> options = LaunchOptions::recognisedOptions();
    ASSERT_FALSE(options.isEmpty());
    for (const LaunchOptions::Option &option : options) {
        const QString name = option.name.toString();
        SCOPED_TRACE(name.toStdString());
        QStringList argv{program, QStringLiteral("--pane"), QStringLiteral("rewind"), name};
        if (option.takesValue) {
            ASSERT_TRUE(samples.contains(name)) << "give the test a value for this option";
            argv << samples.value(name);
        }
        const LaunchOptions given = LaunchOptions::parse(argv, {});
        ASSERT_NE(given, defaults) << "the sample value changes nothing";
        const RelaunchCommand command = relaunchCommand(program, argv, 4242);
        EXPECT_EQ(LaunchOptions::parse(QStringList{program} + command.arguments, {}), given)
            << command.arguments.join(u' ').toStdString();
    }
}

// The language choice in a temporary settings file, with the relaunches recorded.
class LanguageRelaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AppSettings::setPathForTesting(dir.filePath(QStringLiteral("settings.ini")));
        Relauncher::setCurrent(&relauncher);
    }
    void TearDown() override
    {
        Relauncher::setCurrent(nullptr);
        AppSettings::setPathForTesting(QString());
    }

    QTemporaryDir dir;
    RecordingRelauncher relauncher;
};

TEST_F(LanguageRelaunchTest, StoresTheChoiceStartsOurselvesWithTheServerOptionsAndQuits)
{
    EXPECT_TRUE(AppLanguage(AppLanguage::ja).applyAndRelaunch());
    EXPECT_EQ(AppLanguage::current(), AppLanguage(AppLanguage::ja));
    ASSERT_EQ(relauncher.started.size(), 1);
    EXPECT_EQ(relauncher.started.first(),
              relaunchCommand(QCoreApplication::applicationFilePath(), QCoreApplication::arguments(),
                              QCoreApplication::applicationPid()));
    EXPECT_EQ(relauncher.quits, 1);
}

TEST_F(LanguageRelaunchTest, ARelaunchThatCannotStartKeepsThisInstanceRunning)
{
    relauncher.canStart = false;
    EXPECT_FALSE(AppLanguage(AppLanguage::ko).applyAndRelaunch());
    EXPECT_EQ(AppLanguage::current(), AppLanguage(AppLanguage::ko));
    EXPECT_EQ(relauncher.quits, 0);
}

} // namespace
} // namespace tt::test
