#include "widgets/TrelvoActions.h"

#include "WidgetFixture.h"
#include "widgets/SafetyPrompt.h"

#include <QAction>

namespace tt {
namespace {

using TrelvoActionsTest = test::WidgetTest;

TEST_F(TrelvoActionsTest, ResetIsEnabledOnlyWhileTrippedAndReArms)
{
    AppModel &app = makeModel();
    TrelvoActions actions(app);
    QAction *reset = actions.resetTrelvo();
    EXPECT_FALSE(reset->isEnabled());

    trip(app.engine());
    EXPECT_TRUE(reset->isEnabled());

    reset->trigger();
    EXPECT_FALSE(app.engine().isTripped());
    EXPECT_FALSE(reset->isEnabled());

    trip(app.engine());
    EXPECT_TRUE(reset->isEnabled());
    app.engine().reset(); // a reset from elsewhere (the banner's button) disables it too
    EXPECT_FALSE(reset->isEnabled());
}

TEST_F(TrelvoActionsTest, ActionsBuiltWhileTrippedStartEnabled)
{
    AppModel &app = makeModel();
    trip(app.engine());
    TrelvoActions actions(app);
    EXPECT_TRUE(actions.resetTrelvo()->isEnabled());
}

TEST_F(TrelvoActionsTest, CopyAndOpenUseTheDesktopLayers)
{
    AppModel &app = makeModel();
    TrelvoActions actions(app);
    actions.copySafetyPrompt()->trigger();
    EXPECT_EQ(clipboard.texts, QStringList{safetyPromptText()});
    actions.openSnapshotsFolder()->trigger();
    EXPECT_EQ(fileManager.opened, QStringList{app.snapshots().directory()});
}

TEST_F(TrelvoActionsTest, WindowSettingsAndQuitAreRequests)
{
    TrelvoActions actions(makeModel());
    int window = 0, settings = 0, quit = 0;
    QObject::connect(&actions, &TrelvoActions::mainWindowRequested, [&] { ++window; });
    QObject::connect(&actions, &TrelvoActions::settingsRequested, [&] { ++settings; });
    QObject::connect(&actions, &TrelvoActions::quitRequested, [&] { ++quit; });
    actions.openMainWindow()->trigger();
    actions.openSettings()->trigger();
    actions.openSettings()->trigger();
    actions.quit()->trigger();
    EXPECT_EQ(window, 1);
    EXPECT_EQ(settings, 2);
    EXPECT_EQ(quit, 1);
}

TEST_F(TrelvoActionsTest, TextsAndShortcuts)
{
    TrelvoActions actions(makeModel());
    struct Case {
        QAction *action;
        const char *text;
        QKeySequence shortcut;
    };
    const Case cases[] = {
        {actions.resetTrelvo(), "Reset Trelvo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {actions.copySafetyPrompt(), "Copy Safety Prompt", {}},
        {actions.openSnapshotsFolder(), "Open Snapshots Folder", {}},
        {actions.openMainWindow(), "Open TaviTrelvo", {}},
        {actions.openSettings(), "Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {actions.quit(), "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.action->shortcut(), c.shortcut) << c.text;
    }
    // Tray menus never fire shortcuts: Reset must work from any window.
    EXPECT_EQ(actions.resetTrelvo()->shortcutContext(), Qt::ApplicationShortcut);
}

} // namespace
} // namespace tt
