#include "WindowFixture.h"

#include "core/ActivityLog.h"
#include "window/ActivityPane.h"
#include "window/ActivityTableModel.h"

#include <QAction>
#include <QLineEdit>

namespace tt::test {
namespace {

using Kind = ActivityEvent::Kind;

class ActivityPaneTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        log = std::make_unique<ActivityLog>(clock, 5000);
    }

    // The agents of the rows the filter keeps, top first.
    QStringList shownAgents(const ActivityPane &pane) const
    {
        QStringList agents;
        const QAbstractItemModel &rows = *pane.filterModel();
        for (int row = 0; row < rows.rowCount(); ++row)
            agents << rows.index(row, ActivityTableModel::AgentColumn).data().toString();
        return agents;
    }

    std::unique_ptr<ActivityLog> log;
};

TEST_F(ActivityPaneTest, FilterMatchesKindAgentWholePathAndDetailIgnoringCase)
{
    log->record(Kind::grant, QStringLiteral("claude-code"), QStringLiteral("/home/me/shop/src/app.ts"));
    log->record(Kind::queue, QStringLiteral("codex"), QStringLiteral("/home/me/shop/src/app.ts"),
                QStringLiteral("held by claude-code"));
    log->record(Kind::release, QStringLiteral("granter"), QStringLiteral("/home/me/blog/index.md"));
    log->record(Kind::trip, QStringLiteral("trelvo"), QStringLiteral("/home/me/blog/post.md"),
                QStringLiteral("Edit loop on post.md"));
    log->record(Kind::snapshot, QStringLiteral("gemini"), QStringLiteral("/srv/Grants/x.txt"));
    ActivityPane pane(*log);

    const struct {
        const char *query;
        QStringList agents; // newest first
    } cases[] = {
        {"", {"gemini", "trelvo", "granter", "codex", "claude-code"}},
        // The kind label, an agent and a folder of the whole path all match, in any case.
        {"grant", {"gemini", "granter", "claude-code"}},
        {"GRANT", {"gemini", "granter", "claude-code"}},
        // A folder only the full path shows, though the File column shows the file name.
        {"shop", {"codex", "claude-code"}},
        {"held by", {"codex"}},
        {"LOOP", {"trelvo"}},
        {"TRIP trelvo", {"trelvo"}},
        // One space is in every search text; two only where a value has one.
        {" ", {"gemini", "trelvo", "granter", "codex", "claude-code"}},
        {"nothing-like-this", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        pane.filterField()->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(shownAgents(pane), c.agents);
    }
}

TEST_F(ActivityPaneTest, NoMatchShowsNoPlaceholderAndCopyAlwaysCopiesTheWholeLog)
{
    ActivityPane pane(*log);
    EXPECT_TRUE(pane.showsPlaceholder());
    EXPECT_FALSE(pane.copyLogAction()->isEnabled());

    log->record(Kind::grant, QStringLiteral("claude-code"), QStringLiteral("/tmp/a.txt"));
    log->record(Kind::release, QStringLiteral("claude-code"), QStringLiteral("/tmp/a.txt"));
    settle();
    EXPECT_FALSE(pane.showsPlaceholder());
    EXPECT_TRUE(pane.copyLogAction()->isEnabled());

    pane.filterField()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(pane.filterModel()->rowCount(), 0);
    EXPECT_FALSE(pane.showsPlaceholder());
    pane.copyLogAction()->trigger();
    ASSERT_EQ(clipboard.texts.size(), 1);
    EXPECT_EQ(clipboard.texts.first(), log->plainText());
    EXPECT_EQ(clipboard.texts.first().count(u'\n'), 1);
}

TEST_F(ActivityPaneTest, NewEventsArriveAtTheTopUnderAnActiveFilter)
{
    log->record(Kind::grant, QStringLiteral("claude-code"), QStringLiteral("/tmp/a.txt"));
    ActivityPane pane(*log);
    pane.filterField()->setText(QStringLiteral("codex"));
    EXPECT_EQ(pane.filterModel()->rowCount(), 0);
    int resets = 0;
    QObject::connect(pane.eventsModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    log->record(Kind::queue, QStringLiteral("codex"), QStringLiteral("/tmp/a.txt"));
    log->record(Kind::grant, QStringLiteral("gemini"), QStringLiteral("/tmp/b.txt"));
    settle();
    EXPECT_EQ(shownAgents(pane), QStringList{QStringLiteral("codex")});
    EXPECT_EQ(pane.eventsModel()->rowCount(), 3);
    EXPECT_EQ(pane.eventsModel()->index(0, ActivityTableModel::AgentColumn).data().toString(),
              QStringLiteral("gemini"));
    EXPECT_EQ(resets, 0);
}

TEST_F(ActivityPaneTest, CellsOfTripAndResetEventsAndOfOrdinaryOnes)
{
    clock.advance(3600);
    log->record(Kind::trip, QStringLiteral("trelvo"), QStringLiteral("/tmp/project/a.txt"),
                QStringLiteral("No progress on a.txt"));
    log->record(Kind::reset, QStringLiteral("you"), QStringLiteral("trelvo re-armed"));
    log->record(Kind::grant, QStringLiteral("cursor"), QStringLiteral("/a/b/c.txt"));
    ActivityPane pane(*log);
    const ActivityTableModel &rows = *pane.eventsModel();
    const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
        return rows.index(row, column).data(role).toString();
    };
    EXPECT_EQ(cell(0, ActivityTableModel::EventColumn), QStringLiteral("GRANT"));
    EXPECT_EQ(cell(0, ActivityTableModel::FileColumn), QStringLiteral("c.txt"));
    EXPECT_EQ(cell(0, ActivityTableModel::FileColumn, Qt::ToolTipRole), QStringLiteral("/a/b/c.txt"));
    EXPECT_EQ(cell(1, ActivityTableModel::FileColumn), QStringLiteral("—"));
    EXPECT_EQ(cell(2, ActivityTableModel::EventColumn), QStringLiteral("TRIP"));
    EXPECT_EQ(cell(2, ActivityTableModel::FileColumn), QStringLiteral("—"));
    EXPECT_EQ(cell(2, ActivityTableModel::FileColumn, Qt::ToolTipRole), QStringLiteral("/tmp/project/a.txt"));
    EXPECT_EQ(cell(2, ActivityTableModel::DetailColumn), QStringLiteral("No progress on a.txt"));
    // 24-hour local time, whatever the language.
    const QString time = cell(0, ActivityTableModel::TimeColumn);
    EXPECT_EQ(time, log->events().first().at.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    EXPECT_EQ(time.size(), 8);
}

} // namespace
} // namespace tt::test
