// The desktop switches between light and dark while the main window, Settings and a dialog are
// up: every text, line, picture and style sheet follows at once.

#include "WindowFixture.h"

#include "common/LiveTheme.h"
#include "window/ConfirmDialog.h"
#include "window/MainWindow.h"
#include "window/SettingsWindow.h"

#include <QApplication>
#include <QMessageBox>

namespace tt::test {
namespace {

class LiveThemeTest : public WindowTest
{
protected:
    void TearDown() override
    {
        QApplication::setPalette(m_light);
        WindowTest::TearDown();
    }

    // Switches the desktop to `palette` and lists what did not follow in any of `views`.
    static QStringList switchTo(const QPalette &palette, const QList<QWidget *> &views)
    {
        QList<QMap<const QObject *, qint64>> pictures;
        QList<QMap<const QWidget *, QString>> fontsBefore;
        for (QWidget *view : views) {
            pictures << pictureKeys(*view);
            fontsBefore << fonts(*view);
        }
        QApplication::setPalette(palette);
        QCoreApplication::processEvents(); // windows take the new palette from a posted event
        QStringList found;
        for (int i = 0; i < views.size(); ++i)
            found << unchangedPictures(pictures[i], *views[i]) << changedFonts(fontsBefore[i], *views[i])
                  << unreadableTexts(*views[i]) << staleFills(*views[i]) << staleStyleSheets(*views[i]);
        found.removeDuplicates();
        return found;
    }

    QPalette m_light = QApplication::palette();
};

TEST_F(LiveThemeTest, EveryPaneSettingsAndDialogsFollowASwitchToDarkAndBack)
{
    Theme::current().followApplicationPalette();
    makeModel();
    acquire(QStringLiteral("/tmp/project/a.txt"), QStringLiteral("claude-code"));
    acquire(QStringLiteral("/tmp/project/a.txt"), QStringLiteral("codex"));
    model->monitor().setAgents({agent(4242, AgentKind::codex, QStringLiteral("/tmp/project"))});
    writeText(path("work/notes.txt"), "before");
    snapshot(path("work/notes.txt"), QStringLiteral("claude-code"));

    SettingsWindow settings(*model);
    settings.show();
    for (const SidebarItem pane : allSidebarItems()) {
        SCOPED_TRACE(rawValue(pane).toStdString());
        MainWindow window(*model, *actions, pane);
        window.show();
        QMessageBox *dialog =
            win::openConfirmation(&window, QStringLiteral("Rewind notes.txt?"), QStringLiteral("The file goes back."),
                                  QStringLiteral("Rewind"), {});
        const QList<QWidget *> views{&window, &settings};
        EXPECT_EQ(switchTo(darkDesktopPalette(), views).join(u'\n').toStdString(), "");
        EXPECT_TRUE(Theme::current().isDark());
        EXPECT_EQ(switchTo(m_light, views).join(u'\n').toStdString(), "");
        dialog->close();
    }
}

} // namespace
} // namespace tt::test
