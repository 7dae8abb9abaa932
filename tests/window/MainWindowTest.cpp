#include "WindowFixture.h"

#include "widgets/ServerDot.h"
#include "window/ActivityPane.h"
#include "window/AppPresence.h"
#include "window/MainWindow.h"
#include "window/OverviewPane.h"
#include "window/OverviewParts.h"
#include "window/Pane.h"
#include "window/SidebarFooter.h"
#include "window/SidebarItem.h"
#include "window/SidebarModel.h"
#include "window/StatusCapsule.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

namespace tt::test {
namespace {

TEST(SidebarItemTest, RawValuesAreExactCaseNames)
{
    const struct {
        const char *raw;
        std::optional<SidebarItem> item;
    } cases[] = {
        {"overview", SidebarItem::overview},
        {"agents", SidebarItem::agents},
        {"locks", SidebarItem::locks},
        {"activity", SidebarItem::activity},
        {"rewind", SidebarItem::rewind},
        {"integrations", SidebarItem::integrations},
        {"Rewind", std::nullopt},
        {"Locks", std::nullopt},
        {"LOCKS", std::nullopt},
        {" locks", std::nullopt},
        {"locks ", std::nullopt},
        {"", std::nullopt},
        {"settings", std::nullopt},
        {"--pane", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(sidebarItemFromRawValue(QString::fromUtf8(c.raw)), c.item);
        if (c.item) {
            EXPECT_EQ(rawValue(*c.item), QString::fromUtf8(c.raw));
        }
    }
    QStringList order;
    for (SidebarItem item : allSidebarItems())
        order << rawValue(item);
    EXPECT_EQ(order.join(u','), QStringLiteral("overview,agents,locks,activity,rewind,integrations"));
}

class MainWindowTest : public WindowTest
{
};

TEST_F(MainWindowTest, BadgesCountWhatTheOverviewTilesCountAndMore)
{
    makeModel();
    MainWindow window(*model, *actions, SidebarItem::overview);
    SidebarModel &sidebar = *window.sidebarModel();
    for (SidebarItem item : allSidebarItems())
        EXPECT_EQ(sidebar.badge(item), 0) << rawValue(item).toStdString();

    // One file held, two requests queued on it; two agents; one snapshot.
    acquire(QStringLiteral("/tmp/project/src/app.ts"), QStringLiteral("claude-code"));
    acquire(QStringLiteral("/tmp/project/src/app.ts"), QStringLiteral("codex"));
    acquire(QStringLiteral("/tmp/project/src/app.ts"), QStringLiteral("gemini"));
    model->monitor().setAgents({agent(101), agent(102, AgentKind::codex)});
    writeText(path("work/notes.txt"), "first");
    snapshot(path("work/notes.txt"), QStringLiteral("claude-code"));
    settle();

    auto *overview = qobject_cast<OverviewPane *>(window.currentPane());
    ASSERT_NE(overview, nullptr);
    const QList<MetricTile *> tiles = overview->tiles();
    EXPECT_EQ(sidebar.badge(SidebarItem::agents), 2);
    EXPECT_EQ(tiles[0]->valueText(), QStringLiteral("2"));
    // Held locks plus waiting requests in the sidebar; held locks only on the tile.
    EXPECT_EQ(sidebar.badge(SidebarItem::locks), 3);
    EXPECT_EQ(tiles[1]->valueText(), QStringLiteral("1"));
    EXPECT_EQ(tiles[2]->valueText(), QString::number(model->engine().conflictsBlocked()));
    EXPECT_EQ(sidebar.badge(SidebarItem::rewind), 1);
    EXPECT_EQ(tiles[3]->valueText(), QStringLiteral("1"));
    for (SidebarItem item : {SidebarItem::overview, SidebarItem::activity, SidebarItem::integrations})
        EXPECT_EQ(sidebar.badge(item), 0);

    // The badge row reports its own change, and nothing resets the list.
    int resets = 0;
    QList<int> changedRows;
    QObject::connect(&sidebar, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&sidebar, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &) { changedRows << from.row(); });
    model->monitor().setAgents({agent(101)});
    settle();
    EXPECT_EQ(sidebar.badge(SidebarItem::agents), 1);
    EXPECT_EQ(changedRows, QList<int>{sidebar.rowOf(SidebarItem::agents)});
    EXPECT_EQ(resets, 0);
}

TEST_F(MainWindowTest, SectionRowIsNotSelectableAndTitlesFollowThePane)
{
    makeModel();
    MainWindow window(*model, *actions, SidebarItem::rewind);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Rewind"));
    SidebarModel &sidebar = *window.sidebarModel();
    EXPECT_EQ(sidebar.rowCount(), 7);
    EXPECT_EQ(sidebar.index(5).data().toString(), QStringLiteral("Setup"));
    EXPECT_FALSE(sidebar.flags(sidebar.index(5)) & Qt::ItemIsSelectable);
    EXPECT_EQ(sidebar.itemAt(6), SidebarItem::integrations);

    const struct {
        SidebarItem item;
        const char *title;
    } titles[] = {{SidebarItem::overview, "Overview"}, {SidebarItem::agents, "Agents"},
                  {SidebarItem::locks, "File Locks"},  {SidebarItem::activity, "Activity"},
                  {SidebarItem::rewind, "Rewind"},     {SidebarItem::integrations, "Integrations"}};
    for (const auto &t : titles) {
        window.showPane(t.item);
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(t.title));
        EXPECT_EQ(window.sidebar()->currentIndex().row(), sidebar.rowOf(t.item));
        EXPECT_EQ(window.pane(), t.item);
    }
    // A click on a row switches the pane.
    window.sidebar()->setCurrentIndex(sidebar.index(sidebar.rowOf(SidebarItem::locks)));
    EXPECT_EQ(window.pane(), SidebarItem::locks);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("File Locks"));
}

// A tile or a link replaces the very pane it sits in: the old pane must outlive the click.
TEST_F(MainWindowTest, EveryOverviewTileAndLinkOpensItsPaneAndTheWindowLivesOn)
{
    makeModel();
    MainWindow window(*model, *actions, SidebarItem::overview);
    window.show();
    const auto clickables = [&] {
        auto *overview = qobject_cast<OverviewPane *>(window.currentPane());
        QList<QWidget *> widgets;
        if (!overview)
            return widgets;
        for (MetricTile *tile : overview->tiles())
            widgets << tile;
        for (QPushButton *link : overview->findChildren<QPushButton *>(QStringLiteral("paneLabelLink")))
            widgets << link;
        return widgets;
    };
    const SidebarItem leadsTo[] = {SidebarItem::agents,      SidebarItem::locks,  SidebarItem::locks,
                                   SidebarItem::rewind,      SidebarItem::agents, SidebarItem::activity,
                                   SidebarItem::integrations};
    ASSERT_EQ(clickables().size(), qsizetype(std::size(leadsTo)));
    for (int round = 0; round < 3; ++round) {
        for (qsizetype i = 0; i < qsizetype(std::size(leadsTo)); ++i) {
            SCOPED_TRACE(i);
            window.showPane(SidebarItem::overview);
            settle();
            QTest::mouseClick(clickables().at(i), Qt::LeftButton);
            settle();
            EXPECT_EQ(window.pane(), leadsTo[i]);
            ASSERT_NE(window.currentPane(), nullptr);
            EXPECT_TRUE(window.currentPane()->isVisible());
            EXPECT_EQ(window.windowTitle(), sidebarTitle(leadsTo[i]));
        }
    }
}

TEST_F(MainWindowTest, ShowPaneEverywhereSwitchesEveryOpenWindow)
{
    makeModel();
    MainWindow first(*model, *actions, SidebarItem::agents);
    MainWindow second(*model, *actions, SidebarItem::overview);
    MainWindow::showPaneEverywhere(SidebarItem::rewind);
    EXPECT_EQ(first.pane(), SidebarItem::rewind);
    EXPECT_EQ(second.pane(), SidebarItem::rewind);
    EXPECT_EQ(MainWindow::all().size(), 2);
}

TEST_F(MainWindowTest, OpenWindowCounterNeverGoesBelowZero)
{
    makeModel();
    const int before = AppPresence::openWindows();
    {
        MainWindow first(*model, *actions, SidebarItem::overview);
        MainWindow second(*model, *actions, SidebarItem::overview);
        first.show();
        second.show();
        EXPECT_EQ(AppPresence::openWindows(), before + 2);
        first.hide();
        EXPECT_EQ(AppPresence::openWindows(), before + 1);
        first.hide(); // hiding twice counts once
        EXPECT_EQ(AppPresence::openWindows(), before + 1);
    } // the shown one goes with its destruction
    EXPECT_EQ(AppPresence::openWindows(), before);
    for (int i = 0; i < before + 2; ++i)
        AppPresence::windowDisappeared();
    EXPECT_EQ(AppPresence::openWindows(), 0);
}

TEST_F(MainWindowTest, ToolbarShowsResetOnlyWhileTrippedAndPaneItemsOnlyWithTheirPane)
{
    makeModel();
    MainWindow window(*model, *actions, SidebarItem::overview);
    window.show();
    EXPECT_FALSE(window.toolbarResetAction()->isVisible());
    EXPECT_EQ(window.toolbarSettingsAction()->text(), QStringLiteral("Settings"));
    EXPECT_EQ(window.statusCapsule()->text(), QStringLiteral("Armed"));
    EXPECT_EQ(window.statusCapsule()->toolTip(), QStringLiteral("Armed"));

    trip();
    EXPECT_TRUE(window.toolbarResetAction()->isVisible());
    EXPECT_EQ(window.statusCapsule()->text(), QStringLiteral("Trelvo Deployed"));
    EXPECT_EQ(window.statusCapsule()->toolTip(), model->engine().tripVerdict()->localized());
    window.toolbarResetAction()->trigger();
    EXPECT_FALSE(model->engine().isTripped());
    EXPECT_FALSE(window.toolbarResetAction()->isVisible());
    EXPECT_EQ(window.statusCapsule()->text(), QStringLiteral("Armed"));

    const auto toolbarTexts = [&] {
        QStringList texts;
        for (QAction *action : window.toolbar()->actions()) {
            if (auto *field = window.toolbar()->widgetForAction(action); field && qobject_cast<QLineEdit *>(field))
                texts << qobject_cast<QLineEdit *>(field)->placeholderText();
            else if (!action->text().isEmpty() && action->isVisible())
                texts << action->text();
        }
        return texts;
    };
    EXPECT_EQ(toolbarTexts(), QStringList{QStringLiteral("Settings")});
    window.showPane(SidebarItem::activity);
    EXPECT_EQ(toolbarTexts(),
              (QStringList{QStringLiteral("Filter events"), QStringLiteral("Copy Log"), QStringLiteral("Settings")}));
    window.showPane(SidebarItem::rewind);
    EXPECT_EQ(toolbarTexts(), (QStringList{QStringLiteral("Snapshots Folder"), QStringLiteral("Settings")}));
    window.showPane(SidebarItem::locks);
    EXPECT_EQ(toolbarTexts(), QStringList{QStringLiteral("Settings")});
}

TEST_F(MainWindowTest, SwitchingBackToActivityStartsWithAnEmptyFilter)
{
    makeModel();
    MainWindow window(*model, *actions, SidebarItem::activity);
    auto *activity = qobject_cast<ActivityPane *>(window.currentPane());
    ASSERT_NE(activity, nullptr);
    activity->filterField()->setText(QStringLiteral("grant"));
    window.showPane(SidebarItem::overview);
    window.showPane(SidebarItem::activity);
    activity = qobject_cast<ActivityPane *>(window.currentPane());
    ASSERT_NE(activity, nullptr);
    EXPECT_TRUE(activity->filterField()->text().isEmpty());
}

TEST_F(MainWindowTest, MenuBarCarriesTheSharedTrelvoActions)
{
    makeModel();
    MainWindow window(*model, *actions, SidebarItem::overview);
    QMenu *trelvo = nullptr;
    for (QAction *menu : window.menuBar()->actions()) {
        if (menu->text() == u"Trelvo")
            trelvo = menu->menu();
    }
    ASSERT_NE(trelvo, nullptr);
    const QList<QAction *> items = trelvo->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], actions->resetTrelvo());
    EXPECT_EQ(items[1], actions->copySafetyPrompt());
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3], actions->openSnapshotsFolder());
}

TEST_F(MainWindowTest, MinimumSizeIsTheContentsMinimum)
{
    makeModel();
    MainWindow window(*model, *actions, SidebarItem::overview);
    EXPECT_EQ(window.size(), QSize(1080, 720));
    const QSize minimum = window.minimumSizeHint();
    EXPECT_GE(minimum.width(), 190 + 560);
    EXPECT_GE(minimum.height(), 440);
    EXPECT_LT(minimum.width(), 1080);
}

TEST_F(MainWindowTest, FooterTextsFollowTheServerState)
{
    const struct {
        ServerState state;
        const char *text;
    } cases[] = {
        {ServerState::listening(49152), "127.0.0.1:49152"},
        {ServerState::listening(49153), "127.0.0.1:49153"},
        {ServerState::starting(), "starting…"},
        {ServerState::failed(QStringLiteral("Address already in use")), "server offline"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SidebarFooter::serverText(c.state), QString::fromUtf8(c.text));

    makeModel();
    SidebarFooter footer(*model);
    EXPECT_EQ(footer.serverLabelText(), QStringLiteral("starting…"));
    EXPECT_EQ(footer.keepAwakeText(), QStringLiteral("Sleep allowed"));
    model->start();
    ASSERT_TRUE(waitUntil([&] { return model->serverState().kind == ServerState::Kind::listening; }));
    EXPECT_EQ(footer.serverLabelText(), QStringLiteral("127.0.0.1:") + QString::number(options.port));
    EXPECT_EQ(footer.serverDot()->state().kind, ServerState::Kind::listening);
    model->keepAwake().set(true, QStringLiteral("test"));
    EXPECT_EQ(footer.keepAwakeText(), QStringLiteral("Keeping computer awake"));
    model->shutdown();
}

} // namespace
} // namespace tt::test
