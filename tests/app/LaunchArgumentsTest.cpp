// Launch options of the application: the pane the main window starts on and the pid a relaunch
// waits for.

#include "app/LaunchArguments.h"
#include "app/LaunchPane.h"

#include <gtest/gtest.h>

namespace tt {
namespace {

QStringList argv(std::initializer_list<const char *> rest)
{
    QStringList arguments{QStringLiteral("/usr/bin/tavitrelvo")};
    for (const char *argument : rest)
        arguments << QString::fromUtf8(argument);
    return arguments;
}

TEST(LaunchArgumentsTest, LaunchPaneTakesOnlyAnExactRawValue)
{
    struct Case {
        QStringList arguments;
        SidebarItem expected;
    };
    const Case cases[] = {
        {argv({}), SidebarItem::overview},
        {argv({"--pane", "rewind"}), SidebarItem::rewind},
        {argv({"--pane", "integrations", "--background"}), SidebarItem::integrations},
        {argv({"--background", "--pane", "locks"}), SidebarItem::locks},
        {argv({"--pane", "Rewind"}), SidebarItem::overview},
        {argv({"--pane", "x"}), SidebarItem::overview},
        {argv({"--pane", " agents"}), SidebarItem::overview},
        {argv({"--pane"}), SidebarItem::overview},
        {argv({"--pane=activity"}), SidebarItem::overview},
        {argv({"--pane", "activity", "--pane", "agents"}), SidebarItem::activity},
        {argv({"--pane", "--pane", "agents"}), SidebarItem::overview},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(launchPane(c.arguments), c.expected);
    }
}

TEST(LaunchArgumentsTest, WaitForPidTakesOnlyAPositivePid)
{
    struct Case {
        QStringList arguments;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {argv({"--wait-for-pid", "4242"}), 4242},
        {argv({"--data-dir", "/tmp/x", "--wait-for-pid", "7", "--settings"}), 7},
        {argv({"--wait-for-pid"}), std::nullopt},
        {argv({"--wait-for-pid", "0"}), std::nullopt},
        {argv({"--wait-for-pid", "-3"}), std::nullopt},
        {argv({"--wait-for-pid", "12abc"}), std::nullopt},
        {argv({"--wait-for-pid", ""}), std::nullopt},
        {argv({}), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(LaunchArguments::waitForPid(c.arguments), c.expected);
    }
}

} // namespace
} // namespace tt
