#include "WindowFixture.h"

#include "window/LocksPane.h"
#include "window/LocksTableModels.h"
#include "window/PaneHeader.h"

#include <QPersistentModelIndex>

namespace tt::test {
namespace {

TEST(LocksNotesTest, ConflictNoteIsSingularOnlyForOne)
{
    const struct {
        int conflicts;
        const char *note;
    } cases[] = {
        {0, "0 conflicts blocked since launch."},   {1, "1 conflict blocked since launch."},
        {2, "2 conflicts blocked since launch."},   {11, "11 conflicts blocked since launch."},
        {21, "21 conflicts blocked since launch."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocksPane::conflictsNote(c.conflicts), QString::fromUtf8(c.note)) << c.conflicts;
}

TEST(LocksNotesTest, LifetimeIsTruncatedToWholeSeconds)
{
    const struct {
        double ttl;
        const char *note;
    } cases[] = {
        {60, "Locks release themselves after 60 s."},
        {90.5, "Locks release themselves after 90 s."},
        {0.9, "Locks release themselves after 0 s."},
        {1e300, "Locks release themselves after 9223372036854775807 s."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocksPane::lifetimeNote(c.ttl), QString::fromUtf8(c.note)) << c.ttl;
}

TEST(LocksCountdownTest, AutoReleaseRoundsUpAndWaitedTruncates)
{
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const struct {
        qint64 expiresInMs;
        qint64 shown;
    } left[] = {{4100, 5}, {4000, 4}, {1, 1}, {0, 0}, {-2500, 0}};
    for (const auto &c : left) {
        FileLock lock;
        lock.expiresAt = now.addMSecs(c.expiresInMs);
        EXPECT_EQ(HeldLocksModel::secondsLeft(lock, now), c.shown) << c.expiresInMs;
    }
    const struct {
        qint64 queuedAgoMs;
        qint64 shown;
    } waited[] = {{0, 0}, {999, 0}, {1000, 1}, {61900, 61}, {-500, 0}};
    for (const auto &c : waited) {
        QueuedRequest request;
        request.since = now.addMSecs(-c.queuedAgoMs);
        EXPECT_EQ(WaitingRequestsModel::secondsWaited(request, now), c.shown) << c.queuedAgoMs;
    }
}

class LocksPaneTest : public WindowTest
{
};

TEST_F(LocksPaneTest, EmptyPaneShowsCountsNotesAndPlaceholders)
{
    makeModel();
    LocksPane pane(*model);
    EXPECT_EQ(pane.heldHeader()->countText(), QStringLiteral("0"));
    EXPECT_EQ(pane.heldHeader()->noteText(), QStringLiteral("Locks release themselves after 60 s."));
    EXPECT_EQ(pane.waitingHeader()->countText(), QStringLiteral("0"));
    EXPECT_EQ(pane.waitingHeader()->noteText(), QStringLiteral("0 conflicts blocked since launch."));
    EXPECT_TRUE(pane.showsNoLocksPlaceholder());
    EXPECT_TRUE(pane.showsNoWaitersPlaceholder());
}

TEST_F(LocksPaneTest, RowsShowHolderCountdownAndWaitedTime)
{
    makeModel();
    LocksPane pane(*model);
    acquire(QStringLiteral("/tmp/project/src/app.ts"), QStringLiteral("claude-code"));
    acquire(QStringLiteral("/tmp/project/src/app.ts"), QStringLiteral("codex"));
    settle();
    EXPECT_FALSE(pane.showsNoLocksPlaceholder());
    EXPECT_FALSE(pane.showsNoWaitersPlaceholder());
    EXPECT_EQ(pane.waitingHeader()->noteText(), QStringLiteral("1 conflict blocked since launch."));

    HeldLocksModel &held = *pane.heldModel();
    WaitingRequestsModel &waiting = *pane.waitingModel();
    ASSERT_EQ(held.rowCount(), 1);
    EXPECT_EQ(held.index(0, HeldLocksModel::FileColumn).data().toString(), QStringLiteral("app.ts"));
    EXPECT_EQ(held.index(0, HeldLocksModel::FileColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("/tmp/project/src/app.ts"));
    EXPECT_EQ(held.index(0, HeldLocksModel::FolderColumn).data().toString(), QStringLiteral("/tmp/project/src"));
    EXPECT_EQ(held.index(0, HeldLocksModel::HeldByColumn).data().toString(), QStringLiteral("claude-code"));
    ASSERT_EQ(waiting.rowCount(), 1);
    EXPECT_EQ(waiting.index(0, WaitingRequestsModel::AgentColumn).data().toString(), QStringLiteral("codex"));
    EXPECT_EQ(waiting.index(0, WaitingRequestsModel::HolderColumn).data().toString(), QStringLiteral("claude-code"));

    clock.advance(12.4);
    pane.tick();
    EXPECT_EQ(held.index(0, HeldLocksModel::AutoReleaseColumn).data().toString(), QStringLiteral("48 s"));
    EXPECT_EQ(waiting.index(0, WaitingRequestsModel::WaitedColumn).data().toString(), QStringLiteral("12 s"));
}

TEST_F(LocksPaneTest, WaiterForAFileNoLongerLockedShowsADash)
{
    makeModel();
    LocksPane pane(*model);
    acquire(QStringLiteral("/tmp/p/a.txt"), QStringLiteral("claude-code"));
    acquire(QStringLiteral("/tmp/p/a.txt"), QStringLiteral("codex"));
    acquire(QStringLiteral("/tmp/p/a.txt"), QStringLiteral("gemini"));
    // The holder releases: codex gets the lock, gemini now waits for codex.
    model->engine().release(QStringLiteral("/tmp/p/a.txt"), QStringLiteral("claude-code"), std::nullopt);
    settle();
    WaitingRequestsModel &waiting = *pane.waitingModel();
    ASSERT_EQ(waiting.rowCount(), 1);
    EXPECT_EQ(waiting.index(0, WaitingRequestsModel::HolderColumn).data().toString(), QStringLiteral("codex"));

    // A holder map without the path, as when the lock is gone while the request still waits.
    waiting.setRequests(model->engine().queue(), {});
    EXPECT_EQ(waiting.index(0, WaitingRequestsModel::HolderColumn).data().toString(), QStringLiteral("—"));
}

TEST_F(LocksPaneTest, RefreshKeepsRowsByIdentityWithoutReset)
{
    makeModel();
    LocksPane pane(*model);
    for (int i = 0; i < 5; ++i)
        acquire(QStringLiteral("/tmp/p/file%1.txt").arg(i), QStringLiteral("claude-code"));
    settle();
    HeldLocksModel &held = *pane.heldModel();
    ASSERT_EQ(held.rowCount(), 5);
    const QPersistentModelIndex third(held.index(2, 0));
    int resets = 0;
    int removals = 0;
    QList<QPair<int, int>> changedColumns;
    QObject::connect(&held, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&held, &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
    QObject::connect(&held, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
        changedColumns.append({from.column(), to.column()});
    });

    model->engine().release(QStringLiteral("/tmp/p/file0.txt"), QStringLiteral("claude-code"), std::nullopt);
    settle();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(removals, 1);
    ASSERT_TRUE(third.isValid());
    EXPECT_EQ(third.row(), 1);
    EXPECT_EQ(third.data().toString(), QStringLiteral("file2.txt"));

    // The one-second tick changes the countdown column only.
    changedColumns.clear();
    clock.advance(1);
    pane.tick();
    const int countdown = HeldLocksModel::AutoReleaseColumn;
    EXPECT_EQ(changedColumns, (QList<QPair<int, int>>{{countdown, countdown}}));
    EXPECT_EQ(resets, 0);
}

TEST_F(LocksPaneTest, HostilePathsStayOnOneLineWithTheFullPathAsTooltip)
{
    makeModel();
    LocksPane pane(*model);
    const QString deep = QStringLiteral("/tmp/") + QString(4000, u'd') + QStringLiteral("/x.txt");
    const QString broken = QStringLiteral("/tmp/a\nb/evil\nname.txt");
    acquire(deep, QStringLiteral("claude-code"));
    acquire(broken, QStringLiteral("claude-code"));
    settle();
    HeldLocksModel &held = *pane.heldModel();
    ASSERT_EQ(held.rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < held.columnCount(); ++column)
            EXPECT_FALSE(held.index(row, column).data().toString().contains(u'\n')) << row << "," << column;
    }
    const int brokenRow = held.rowAt(0).path == broken ? 0 : 1;
    EXPECT_EQ(held.index(brokenRow, 0).data().toString(), QStringLiteral("evil↵name.txt"));
    // The tooltip keeps every character, broken into lines that fit a screen.
    const QString tip = held.index(1 - brokenRow, 0).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(QString(tip).remove(QStringLiteral("<br>")).count(u'd'), 4000);
    EXPECT_TRUE(tip.contains(QStringLiteral("<br>")));
}

} // namespace
} // namespace tt::test
