// The desktop switches between light and dark while the popover is up: every text, line and
// picture follows at once, without building the popover again.

#include "PopoverFixture.h"

#include "common/LiveTheme.h"
#include "popover/MenuContentView.h"

#include <QApplication>

namespace tt {
namespace {

using test::PopoverTest;

class LiveThemeTest : public PopoverTest
{
protected:
    void TearDown() override
    {
        QApplication::setPalette(m_light);
        PopoverTest::TearDown();
    }

    // Switches the desktop to `palette` and lists what did not follow, for every tab.
    QStringList switchTo(const QPalette &palette, MenuContentView &view)
    {
        const auto pictures = test::pictureKeys(view);
        const auto fonts = test::fonts(view);
        QApplication::setPalette(palette);
        QCoreApplication::processEvents(); // windows take the new palette from a posted event
        QStringList found = test::unchangedPictures(pictures, view) + test::changedFonts(fonts, view);
        for (const PopoverTab tab : allPopoverTabs()) {
            view.setTab(tab);
            found << test::unreadableTexts(view) << test::staleFills(view) << test::staleStyleSheets(view);
        }
        found.removeDuplicates();
        return found;
    }

    QPalette m_light = QApplication::palette();
};

TEST_F(LiveThemeTest, EveryTabFollowsASwitchToDarkAndBack)
{
    Theme::current().followApplicationPalette();
    ASSERT_FALSE(Theme::current().isDark());
    makeModel();
    acquire(QStringLiteral("/tmp/project/a.txt"), QStringLiteral("claude-code"));
    acquire(QStringLiteral("/tmp/project/a.txt"), QStringLiteral("codex"));
    AgentProcess agent;
    agent.pid = 4242;
    agent.kind = AgentKind::claudeCode;
    agent.cwd = QStringLiteral("/tmp/project");
    model->monitor().setAgents({agent});
    const QString file = path(QStringLiteral("work/notes.txt"));
    writeText(file, "before");
    auto capture = model->snapshots().capture(file, QStringLiteral("claude-code"));
    ASSERT_TRUE(test::waitUntil([&] { return capture.isFinished(); }));

    MenuContentView view(*model, *actions, PopoverTab::monitor, false);
    for (const PopoverTab tab : allPopoverTabs())
        view.setTab(tab); // every tab built while light
    view.resize(view.sizeHint());
    view.show();

    EXPECT_EQ(switchTo(test::darkDesktopPalette(), view).join(u'\n').toStdString(), "");
    EXPECT_TRUE(Theme::current().isDark());
    EXPECT_EQ(switchTo(m_light, view).join(u'\n').toStdString(), "");
    EXPECT_FALSE(Theme::current().isDark());
}

} // namespace
} // namespace tt
