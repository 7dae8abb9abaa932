// The tray application around a controller, offscreen (where no tray is ever available): the
// launch behaviour, reopen, the tray icon's tooltip, phase and menu, and the popover's two forms.

#include "app/TaviTrelvoApp.h"
#include "app/DesktopLook.h"
#include "app/PopoverWindow.h"
#include "app/TrayController.h"
#include "common/StderrCapture.h"
#include "popover/MenuContentView.h"
#include "popover/PopoverButton.h"
#include "window/WindowFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>

namespace tt::test {
namespace {

QStringList argv(std::initializer_list<const char *> rest)
{
    QStringList arguments{QStringLiteral("tavitrelvo")};
    for (const char *argument : rest)
        arguments << QString::fromUtf8(argument);
    return arguments;
}

class TaviTrelvoAppTest : public WindowTest
{
protected:
    void TearDown() override
    {
        app.reset();
        WindowTest::TearDown();
    }
    TaviTrelvoApp &launch(const QStringList &arguments)
    {
        app = std::make_unique<TaviTrelvoApp>(makeModel(), arguments);
        app->start();
        settle();
        return *app;
    }
    std::unique_ptr<TaviTrelvoApp> app;
};

TEST_F(TaviTrelvoAppTest, WithoutATrayTheMainWindowOpensOnTheLaunchPaneAndSettingsFollows)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "this test needs a platform without a tray";
    struct Case {
        QStringList arguments;
        SidebarItem pane;
        bool settings;
    };
    const Case cases[] = {
        {argv({}), SidebarItem::overview, false},
        // --background would leave the program unreachable without a tray.
        {argv({"--background"}), SidebarItem::overview, false},
        {argv({"--pane", "rewind"}), SidebarItem::rewind, false},
        {argv({"--pane", "Rewind"}), SidebarItem::overview, false},
        {argv({"--settings", "--pane", "locks"}), SidebarItem::locks, true},
        {argv({"--background", "--settings"}), SidebarItem::overview, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        StderrCapture log;
        launch(c.arguments);
        ASSERT_NE(app->mainWindow(), nullptr);
        EXPECT_TRUE(app->mainWindow()->isVisible());
        EXPECT_EQ(app->mainWindow()->pane(), c.pane);
        EXPECT_EQ(log.messages().count(QStringLiteral("no system tray available; opening the main window")), 1);

        EXPECT_EQ(app->settingsWindow(), nullptr) << "Settings came before its delay";
        clock.advance(0.5);
        EXPECT_EQ(app->settingsWindow(), nullptr) << "Settings came before its delay";
        clock.advance(0.2);
        EXPECT_EQ(app->settingsWindow() != nullptr && app->settingsWindow()->isVisible(), c.settings);

        app->start(); // the launch steps run once
        clock.advance(1);
        EXPECT_EQ(log.messages().count(QStringLiteral("no system tray available; opening the main window")), 1);
        app.reset();
        actions.reset();
        model.reset();
    }
}

TEST_F(TaviTrelvoAppTest, ReopenBringsBackTheOneMainWindowOrANewOneAfterItClosed)
{
    launch(argv({"--pane", "activity"}));
    QPointer<MainWindow> first = app->mainWindow();
    ASSERT_TRUE(first);
    first->hide();
    app->openMainWindow(QStringLiteral("token"));
    EXPECT_EQ(app->mainWindow(), first.data()) << "a reopen opened a second window";
    EXPECT_TRUE(first->isVisible());

    first->close(); // closing frees it, and never quits
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    app->actions().openMainWindow()->trigger();
    settle();
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_TRUE(app->mainWindow()->isVisible());
    EXPECT_EQ(app->mainWindow()->pane(), SidebarItem::activity);
}

TEST_F(TaviTrelvoAppTest, TheTrayIconFollowsThePhaseAndOffersEveryCommand)
{
    launch(argv({"--background"}));
    TrayController &tray = app->tray();
    EXPECT_EQ(tray.toolTip(), QStringLiteral("TaviTrelvo, 0 agents"));
    EXPECT_EQ(tray.shownPhase(), TrelvoPhase::idle);

    acquire(QStringLiteral("/tmp/project/a.txt"), QStringLiteral("claude-code"));
    settle();
    EXPECT_EQ(tray.shownPhase(), TrelvoPhase::armed);
    acquire(QStringLiteral("/tmp/project/a.txt"), QStringLiteral("codex"));
    settle();
    EXPECT_EQ(tray.shownPhase(), TrelvoPhase::queuing);
    trip();
    settle();
    EXPECT_EQ(tray.shownPhase(), TrelvoPhase::tripped);
    model->engine().reset(); // the trip refused the waiting request; the lock stays
    settle();
    EXPECT_EQ(tray.shownPhase(), TrelvoPhase::armed);
    // The tooltip counts in the plural form the count needs.
    for (const auto &[count, tooltip] : {std::pair{1, "TaviTrelvo, 1 agent"}, std::pair{2, "TaviTrelvo, 2 agents"}}) {
        QList<AgentProcess> agents;
        for (int pid = 1; pid <= count; ++pid)
            agents << agent(100 + pid);
        model->monitor().setAgents(agents);
        settle();
        EXPECT_EQ(tray.toolTip(), QString::fromUtf8(tooltip));
    }

    TrelvoActions &commands = app->actions();
    QList<QAction *> items;
    for (QAction *action : tray.menu().actions()) {
        if (!action->isSeparator())
            items << action;
    }
    EXPECT_EQ(items, (QList<QAction *>{commands.openMainWindow(), commands.openSettings(), commands.resetTrelvo(),
                                       commands.copySafetyPrompt(), commands.openSnapshotsFolder(), commands.quit()}));
    for (QAction *action : {commands.resetTrelvo(), commands.openSettings(), commands.quit()})
        EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut) << action->text().toStdString();
}

TEST_F(TaviTrelvoAppTest, ThePopoverOpensAtTheIconOrAsAWindowAndAClickTogglesIt)
{
    launch(argv({"--background"}));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect icon(screen.right() - 24, screen.top(), 24, 24);

    // No icon geometry and no reliable cursor (here: not X11): an ordinary window.
    app->togglePopover(QRect());
    PopoverWindow *popover = app->popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_FALSE(popover->isAnchored());
    EXPECT_FALSE(popover->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(popover->width(), PopoverWindow::contentWidth + 2);

    // At the icon: a popup beneath it, on screen.
    popover->open(icon);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(popover->isAnchored());
    EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(popover->width(), PopoverWindow::contentWidth + 2);
    EXPECT_TRUE(screen.contains(popover->geometry()))
        << "off screen: " << popover->geometry().x() << "," << popover->geometry().y() << " "
        << popover->geometry().width() << "x" << popover->geometry().height() << " in " << screen.width() << "x"
        << screen.height();
    EXPECT_GT(popover->y(), icon.bottom());

    app->togglePopover(icon);
    EXPECT_FALSE(popover->isVisible()) << "a click on the icon left it open";
    // A click on the icon while the popup is open first closes it as a click outside, then
    // reaches the icon: that one must not open it again.
    app->togglePopover(icon);
    EXPECT_FALSE(popover->isVisible()) << "the closing click reopened it";
}

TEST_F(TaviTrelvoAppTest, EveryWayToAWindowFromThePopoverClosesIt)
{
    launch(argv({})); // the main window exists already
    ASSERT_NE(app->mainWindow(), nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect icon(screen.right() - 24, screen.top(), 24, 24);
    app->togglePopover(icon);
    PopoverWindow *popover = app->popover();
    ASSERT_NE(popover, nullptr);
    const MenuContentView &content = popover->content();
    for (QAbstractButton *button :
         {static_cast<QAbstractButton *>(content.openButton()), static_cast<QAbstractButton *>(content.windowButton()),
          static_cast<QAbstractButton *>(content.settingsButton())}) {
        SCOPED_TRACE(button->text().isEmpty() ? button->toolTip().toStdString() : button->text().toStdString());
        QThread::msleep(350); // past the guard that keeps a closing click from reopening it
        popover->open(icon);
        ASSERT_TRUE(popover->isVisible());
        button->click();
        settle();
        EXPECT_FALSE(popover->isVisible()) << "the popover kept its grab over the window it opened";
    }
    EXPECT_TRUE(app->mainWindow()->isVisible());
    ASSERT_NE(app->settingsWindow(), nullptr);
    EXPECT_TRUE(app->settingsWindow()->isVisible());
}

TEST_F(TaviTrelvoAppTest, TheLiveThemeFollowsTheDesktopPaletteAsItChanges)
{
    applyDesktopLook(); // as the application mode does before the tray application starts
    launch(argv({"--background"}));
    const QPalette light = QGuiApplication::palette();
    QPalette dark(light);
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x28, 0x28, 0x28));
    dark.setColor(QPalette::Text, Qt::white);

    QApplication::setPalette(dark);
    EXPECT_TRUE(Theme::current().isDark());
    QApplication::setPalette(light);
    EXPECT_FALSE(Theme::current().isDark());
}

} // namespace
} // namespace tt::test
