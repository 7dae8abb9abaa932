#include "WindowFixture.h"

#include "core/Paths.h"
#include "core/WorkPools.h"

#include "window/AgentTableModel.h"
#include "window/AgentsPane.h"
#include "window/RewindPane.h"
#include "window/SnapshotTableModel.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QTableView>

namespace tt::test {
namespace {

QPushButton *buttonWithText(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

QStringList itemTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

QAction *itemWithText(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

class ConfirmationsTest : public WindowTest
{
protected:
    struct Acted {
        PanicAction action;
        std::int32_t pid;
    };

    std::unique_ptr<AgentsPane> agentsPane()
    {
        auto pane = std::make_unique<AgentsPane>(*model);
        pane->setAct([this](PanicAction action, const AgentProcess &a) { acted.append({action, a.pid}); });
        return pane;
    }

    QList<Acted> acted;
};

TEST_F(ConfirmationsTest, KillDialogIsSafeByDefaultAndKillsTheAgentItWasOpenedFor)
{
    makeModel();
    model->monitor().setAgents({agent(4194304, AgentKind::codex), agent(200, AgentKind::gemini)});
    auto pane = agentsPane();
    pane->show();
    QMessageBox *box = pane->confirmKill(pane->agentsModel()->rowAt(0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("Kill Codex?"));
    EXPECT_EQ(
        box->informativeText(),
        QStringLiteral("PID 4194304 and all its child processes get SIGKILL. Unsaved work in that session is lost."));
    QPushButton *kill = buttonWithText(box, QStringLiteral("Kill"));
    ASSERT_NE(kill, nullptr);
    EXPECT_EQ(box->buttonRole(kill), QMessageBox::DestructiveRole);
    EXPECT_NE(box->defaultButton(), kill);
    EXPECT_FALSE(kill->isDefault());
    EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
    // Wide enough for its title, and for its message in a few lines.
    settle();
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 100) << box->width();
    const auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(message, nullptr);
    EXPECT_LE(message->height(), 3 * message->fontMetrics().lineSpacing() + 4) << "the message wraps into many lines";

    // The list changes while the dialog is up: the first row is another agent now.
    model->monitor().setAgents({agent(300, AgentKind::cursor), agent(200, AgentKind::gemini)});
    settle();
    EXPECT_EQ(pane->agentsModel()->rowAt(0).pid, 300);
    kill->click();
    ASSERT_EQ(acted.size(), 1);
    EXPECT_EQ(acted[0].action, PanicAction::kill);
    EXPECT_EQ(acted[0].pid, 4194304);
}

TEST_F(ConfirmationsTest, CancellingTheKillDialogDoesNothing)
{
    makeModel();
    model->monitor().setAgents({agent(100)});
    auto pane = agentsPane();
    pane->show();
    QMessageBox *box = pane->confirmKill(pane->agentsModel()->rowAt(0));
    box->button(QMessageBox::Cancel)->click();
    settle();
    EXPECT_TRUE(acted.isEmpty());
}

// The folder is looked at off the main thread (a hung network mount must not freeze the window
// and the lock server): the item waits, disabled, until the answer comes back.
TEST_F(ConfirmationsTest, MenuOffersShowProjectOnlyWhereTheProjectFolderExists)
{
    makeModel();
    QDir().mkpath(path("home/shop"));
    AgentProcess paused = agent(11, AgentKind::claudeCode, path("home/shop"));
    paused.isStopped = true;
    model->monitor().setAgents({paused, agent(12, AgentKind::codex), agent(13, AgentKind::gemini, path("home/gone"))});
    auto pane = agentsPane();

    const QString showProject = QStringLiteral("Show Project in file manager");
    const struct {
        int row;
        QStringList items;
        bool showable;
    } cases[] = {
        {0, {"Resume", "Show Project in file manager", "--", "Kill…"}, true},
        {1, {"Pause", "--", "Kill…"}, false},
        {2, {"Pause", "Show Project in file manager", "--", "Kill…"}, false}, // the folder vanished after the scan
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        QMenu *menu = pane->contextMenuForRow(c.row);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(itemTexts(menu), c.items);
        if (QAction *show = itemWithText(menu, showProject)) {
            EXPECT_FALSE(show->isEnabled()) << "known before the folder was looked at";
            ASSERT_TRUE(WorkPools::waitForDone(QDeadlineTimer(5000)));
            settle();
            EXPECT_EQ(show->isEnabled(), c.showable);
        }
        delete menu;
    }
    EXPECT_EQ(pane->contextMenuForRow(3), nullptr);

    // A menu closed before the answer comes takes it with it.
    delete pane->contextMenuForRow(0);
    ASSERT_TRUE(WorkPools::waitForDone(QDeadlineTimer(5000)));
    settle();

    QMenu *menu = pane->contextMenuForRow(0);
    ASSERT_TRUE(waitUntil([&] { return itemWithText(menu, showProject)->isEnabled(); }));
    itemWithText(menu, showProject)->trigger();
    EXPECT_EQ(fileManager.opened, QStringList{path("home/shop")});
    itemWithText(menu, QStringLiteral("Resume"))->trigger();
    ASSERT_EQ(acted.size(), 1);
    EXPECT_EQ(acted[0].action, PanicAction::resume);
    EXPECT_EQ(acted[0].pid, 11);
    delete menu;

    const AgentTableModel &rows = *pane->agentsModel();
    EXPECT_EQ(rows.index(0, AgentTableModel::StateColumn).data().toString(), QStringLiteral("Paused"));
    EXPECT_EQ(rows.index(1, AgentTableModel::StateColumn).data().toString(), QStringLiteral("Running"));
    EXPECT_EQ(rows.index(1, AgentTableModel::ProjectColumn).data().toString(), QStringLiteral("—"));
    EXPECT_TRUE(rows.index(1, AgentTableModel::ProjectColumn).data(Qt::ToolTipRole).toString().isEmpty());
    EXPECT_EQ(rows.index(0, AgentTableModel::ProjectColumn).data().toString(), displayPath(path("home/shop")));
    EXPECT_EQ(rows.index(0, AgentTableModel::UptimeColumn).data().toString(), QStringLiteral("—"));
}

TEST_F(ConfirmationsTest, NoAgentsShowsOnlyThePlaceholder)
{
    makeModel();
    auto pane = agentsPane();
    EXPECT_TRUE(pane->showsPlaceholder());
    model->monitor().setAgents({agent(5)});
    settle();
    EXPECT_FALSE(pane->showsPlaceholder());
}

TEST_F(ConfirmationsTest, TheAgentsTableFillsTheWidthItIsGiven)
{
    makeModel();
    model->monitor().setAgents({agent(5)});
    auto pane = agentsPane();
    pane->setAttribute(Qt::WA_DontShowOnScreen);
    pane->show();
    settle();
    QTableView *table = pane->table();
    for (const int width : {700, 1000, 1598}) {
        SCOPED_TRACE(width);
        pane->resize(width, 500);
        settle();
        QHeaderView *header = table->horizontalHeader();
        int used = 0;
        for (int column = 0; column < header->count(); ++column)
            used += header->sectionSize(column);
        const int viewport = table->viewport()->width();
        if (viewport >= 140 + 240 + 130 + 72 + 70 + 70 + 56) {
            EXPECT_GE(used, viewport - 2) << "room left empty on the right";
            EXPECT_LE(used, viewport + 2);
        }
        EXPECT_GE(header->sectionSize(AgentTableModel::ProjectColumn), 140);
        if (width == 1598) {
            EXPECT_GT(header->sectionSize(AgentTableModel::ProjectColumn), 240);
        }
    }
}

class RewindConfirmationTest : public ConfirmationsTest
{
protected:
    // Three records of three files, newest first in the store.
    QList<SnapshotRecord> takeSnapshots()
    {
        QList<SnapshotRecord> records;
        for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
            writeText(path(QStringLiteral("work/") + QString::fromLatin1(name)), "before");
            records.prepend(
                snapshot(path(QStringLiteral("work/") + QString::fromLatin1(name)), QStringLiteral("claude-code")));
        }
        return records;
    }
};

TEST_F(RewindConfirmationTest, DialogRewindsTheRecordItWasOpenedFor)
{
    makeModel();
    takeSnapshots();
    RewindPane pane(*model);
    pane.show();
    QList<SnapshotRecord> rewound;
    pane.setRewinder([&](const SnapshotRecord &record) {
        rewound << record;
        return QtFuture::makeReadyFuture(true);
    });
    const SnapshotRecord first = pane.recordsModel()->rowAt(0);
    EXPECT_EQ(QFileInfo(first.originalPath).fileName(), QStringLiteral("c.txt"));
    pane.table()->selectRow(0);
    QMessageBox *box = pane.confirmRewind(first);
    EXPECT_EQ(box->text(), QStringLiteral("Rewind c.txt?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("The file goes back to the version from before claude-code edited "
                             "it. The current version is snapshotted first, so this can be undone."));
    QPushButton *confirm = buttonWithText(box, QStringLiteral("Rewind"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isDefault());
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));

    // Meanwhile the selection moves and a new snapshot pushes the rows down.
    pane.table()->selectRow(2);
    writeText(path("work/d.txt"), "x");
    snapshot(path("work/d.txt"), QStringLiteral("codex"));
    settle();
    // The selection follows its record down, as the new row goes in above it.
    const QModelIndexList selected = pane.table()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 3);
    confirm->click();
    settle();
    ASSERT_EQ(rewound.size(), 1);
    EXPECT_EQ(rewound[0].id, first.id);

    // "Restored" for two seconds on the controller's clock, on that row only.
    const int row = pane.recordsModel()->rowOf(first.id);
    const auto buttonText = [&](int r) {
        return pane.recordsModel()->index(r, SnapshotTableModel::ButtonColumn).data().toString();
    };
    EXPECT_EQ(buttonText(row), QStringLiteral("Restored"));
    EXPECT_EQ(buttonText(0), QStringLiteral("Rewind"));
    clock.advance(1.9);
    EXPECT_EQ(buttonText(row), QStringLiteral("Restored"));
    clock.advance(0.2);
    EXPECT_EQ(buttonText(row), QStringLiteral("Rewind"));
    EXPECT_TRUE(pane.failureText().isEmpty());
}

TEST_F(RewindConfirmationTest, ARewindWhoseCopyIsGoneReportsItAndChangesNothing)
{
    makeModel();
    const QList<SnapshotRecord> records = takeSnapshots();
    RewindPane pane(*model);
    const SnapshotRecord target = records.last(); // a.txt
    writeText(target.originalPath, "after the edit");
    ASSERT_TRUE(QFile::remove(target.snapshotPath));
    QMessageBox *box = pane.confirmRewind(target);
    buttonWithText(box, QStringLiteral("Rewind"))->click();
    ASSERT_TRUE(waitUntil([&] { return !pane.failureText().isEmpty(); }));
    EXPECT_EQ(pane.failureText(), QStringLiteral("Could not rewind a.txt. The file was left as it was."));
    EXPECT_EQ(readText(target.originalPath), QByteArray("after the edit"));
    for (int row = 0; row < pane.recordsModel()->rowCount(); ++row)
        EXPECT_EQ(pane.recordsModel()->index(row, SnapshotTableModel::ButtonColumn).data().toString(),
                  QStringLiteral("Rewind"));
}

TEST_F(RewindConfirmationTest, ARealRewindRestoresTheFileAndAddsTheBeforeRewindRecord)
{
    makeModel();
    const QList<SnapshotRecord> records = takeSnapshots();
    RewindPane pane(*model);
    const SnapshotRecord target = records.first(); // c.txt
    writeText(target.originalPath, "edited");
    QMessageBox *box = pane.confirmRewind(target);
    buttonWithText(box, QStringLiteral("Rewind"))->click();
    ASSERT_TRUE(waitUntil([&] { return readText(target.originalPath) == "before"; }));
    ASSERT_TRUE(waitUntil([&] { return pane.recordsModel()->rowCount() == 4; }));
    EXPECT_EQ(pane.recordsModel()->rowAt(0).agent, QStringLiteral("before-rewind"));
    EXPECT_TRUE(pane.failureText().isEmpty());
}

TEST_F(RewindConfirmationTest, ContextMenuOffersRewindAndBothFileManagerItems)
{
    makeModel();
    takeSnapshots();
    RewindPane pane(*model);
    QMenu *menu = pane.contextMenuForRow(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemTexts(menu),
              (QStringList{QStringLiteral("Rewind b.txt…"), QStringLiteral("Show Snapshot in file manager"),
                           QStringLiteral("Show Original in file manager")}));
    const SnapshotRecord record = pane.recordsModel()->rowAt(1);
    menu->actions()[1]->trigger();
    menu->actions()[2]->trigger();
    EXPECT_EQ(fileManager.revealed, (QStringList{record.snapshotPath, record.originalPath}));
    delete menu;
    EXPECT_EQ(pane.contextMenuForRow(7), nullptr);
    pane.snapshotsFolderAction()->trigger();
    EXPECT_EQ(fileManager.opened, QStringList{model->snapshots().directory()});
}

} // namespace
} // namespace tt::test
