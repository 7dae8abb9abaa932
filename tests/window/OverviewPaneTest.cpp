#include "WindowFixture.h"

#include "core/ActivityLog.h"
#include "widgets/Switch.h"
#include "window/IntegrationFormRow.h"
#include "window/IntegrationsPane.h"
#include "window/OverviewPane.h"
#include "window/OverviewParts.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace tt::test {
namespace {

using Kind = ActivityEvent::Kind;

TEST(OverviewLinesTest, AgentDetailJoinsFolderAndBranch)
{
    const struct {
        std::optional<QString> cwd;
        std::optional<QString> branch;
        const char *detail;
    } cases[] = {
        {QStringLiteral("/Users/me/shop"), QStringLiteral("main"), "shop · main"},
        {std::nullopt, QStringLiteral("main"), "main"},
        {QStringLiteral("/home/me/blog"), std::nullopt, "blog"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto &c : cases) {
        AgentProcess agent;
        agent.cwd = c.cwd;
        agent.gitBranch = c.branch;
        EXPECT_EQ(AgentLine::detailText(agent), QString::fromUtf8(c.detail));
    }
}

TEST(OverviewLinesTest, ActivityDetailByKind)
{
    const struct {
        Kind kind;
        const char *agent;
        const char *file;
        std::optional<QString> detail;
        const char *shown;
    } cases[] = {
        {Kind::grant, "cursor", "/a/b/c.txt", std::nullopt, "cursor  c.txt"},
        {Kind::queue, "codex", "/a/b/c.txt", QStringLiteral("held by cursor"), "codex  c.txt"},
        {Kind::reset, "you", "trelvo re-armed", std::nullopt, "you  trelvo re-armed"},
        {Kind::trip, "trelvo", "/a/b/c.txt", QStringLiteral("Edit loop on c.txt"), "Edit loop on c.txt"},
        {Kind::trip, "trelvo", "/a/b/c.txt", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        ActivityEvent event;
        event.kind = c.kind;
        event.agent = QString::fromUtf8(c.agent);
        event.file = QString::fromUtf8(c.file);
        event.detail = c.detail;
        EXPECT_EQ(OverviewActivityLine::detailText(event), QString::fromUtf8(c.shown));
    }
}

class OverviewPaneTest : public WindowTest
{
protected:
    std::unique_ptr<OverviewPane> pane()
    {
        return std::make_unique<OverviewPane>(*model, [this](SidebarItem item) { selected << item; });
    }
    QList<SidebarItem> selected;
};

TEST_F(OverviewPaneTest, EmptyModelShowsArmedHeroZeroTilesAndPlaceholders)
{
    makeModel();
    auto overview = pane();
    EXPECT_EQ(overview->hero()->titleText(), QStringLiteral("Armed"));
    EXPECT_EQ(overview->hero()->subtitleText(),
              QStringLiteral("File locks, snapshots and the loop breaker are on. Agents take turns on each file."));
    EXPECT_FALSE(overview->hero()->showsReset());
    for (MetricTile *tile : overview->tiles())
        EXPECT_EQ(tile->valueText(), QStringLiteral("0"));
    EXPECT_EQ(overview->agentLineCount(), 0);
    EXPECT_EQ(overview->activityLineCount(), 0);
    EXPECT_TRUE(overview->protectedRowTitles().isEmpty());
}

TEST_F(OverviewPaneTest, HeroNamesWaiterHolderAndFileWhileQueuing)
{
    makeModel();
    auto overview = pane();
    acquire(QStringLiteral("/tmp/project/src/app.ts"), QStringLiteral("claude-code"));
    acquire(QStringLiteral("/tmp/project/src/app.ts"), QStringLiteral("codex"));
    settle();
    EXPECT_EQ(overview->hero()->titleText(), QStringLiteral("Queuing Conflict"));
    EXPECT_EQ(overview->hero()->subtitleText(), QStringLiteral("codex is waiting for claude-code to finish app.ts."));
}

TEST_F(OverviewPaneTest, TrippedHeroOffersResetThatReArms)
{
    makeModel();
    auto overview = pane();
    trip();
    settle();
    EXPECT_EQ(overview->hero()->titleText(), QStringLiteral("Trelvo Deployed"));
    EXPECT_EQ(overview->hero()->subtitleText(),
              model->engine().tripVerdict()->localized() + QStringLiteral(". Every edit is blocked until you reset."));
    ASSERT_TRUE(overview->hero()->showsReset());
    overview->hero()->resetButton()->click();
    settle();
    EXPECT_FALSE(model->engine().isTripped());
    EXPECT_FALSE(overview->hero()->showsReset());
}

TEST_F(OverviewPaneTest, RecentActivityShowsTheEightNewestAndEveryAgent)
{
    makeModel();
    auto overview = pane();
    for (int i = 0; i < 20; ++i)
        model->activity().record(Kind::grant, QStringLiteral("claude-code"), QStringLiteral("/tmp/f%1").arg(i));
    model->monitor().setAgents({agent(1), agent(2), agent(3)});
    settle();
    EXPECT_EQ(overview->activityLineCount(), 8);
    EXPECT_EQ(overview->agentLineCount(), 3);
}

TEST_F(OverviewPaneTest, TilesLeadToTheirPanes)
{
    makeModel();
    auto overview = pane();
    overview->resize(900, 700);
    for (MetricTile *tile : overview->tiles()) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(tile, &release);
    }
    EXPECT_EQ(selected,
              (QList<SidebarItem>{SidebarItem::agents, SidebarItem::locks, SidebarItem::locks, SidebarItem::rewind}));
}

TEST_F(OverviewPaneTest, ProtectedToolsSplitsEnabledTargetsIntoEnforcedAndAdvisory)
{
    makeModel();
    // Cursor is installed (its folder exists) and gets switched on: advisory only.
    QDir().mkpath(path("home/.cursor"));
    model->integrator().refresh();
    model->integrator().setEnabled(IntegrationTarget::cursor, true);
    ASSERT_TRUE(model->integrator().status(IntegrationTarget::cursor)->enabled);
    auto overview = pane();
    EXPECT_EQ(overview->protectedRowTitles(), QStringList{QStringLiteral("Advisory")});

    QDir().mkpath(path("home/.claude"));
    model->integrator().refresh();
    model->integrator().setEnabled(IntegrationTarget::claudeCode, true);
    ASSERT_TRUE(model->integrator().status(IntegrationTarget::claudeCode)->enabled);
    settle();
    EXPECT_EQ(overview->protectedRowTitles(), (QStringList{QStringLiteral("Enforced"), QStringLiteral("Advisory")}));
}

TEST_F(OverviewPaneTest, IntegrationRowsDisableMissingTargetsAndCopyTimesOut)
{
    makeModel();
    IntegrationsPane integrations(*model);
    for (IntegrationTarget target : IntegrationTarget::allCases()) {
        IntegrationFormRow *row = integrations.row(target);
        ASSERT_NE(row, nullptr);
        const auto status = model->integrator().status(target).value_or(Integrator::Status{});
        EXPECT_EQ(row->showsNotInstalled(), !status.installed) << target.name().toStdString();
        EXPECT_EQ(row->toggle()->isEnabled(), status.installed || status.enabled) << target.name().toStdString();
    }
    EXPECT_FALSE(integrations.showsLastBackup());

    integrations.copyButton()->click();
    EXPECT_EQ(integrations.copyButton()->text(), QStringLiteral("Copied"));
    EXPECT_EQ(clipboard.texts.size(), 1);
    clock.advance(1.0);
    integrations.copyButton()->click(); // a second timer; the first one still ends the flag
    clock.advance(0.6);
    EXPECT_EQ(integrations.copyButton()->text(), QStringLiteral("Copy Safety Prompt"));
    clock.advance(1.0);
    EXPECT_EQ(integrations.copyButton()->text(), QStringLiteral("Copy Safety Prompt"));
}

// A write that fails changes no status, yet the switch the user flipped must fall back.
TEST_F(OverviewPaneTest, AFailedSwitchFallsBackAndLeavesTheFileAsItWas)
{
    makeModel();
    const QByteArray broken = "{ \"mcpServers\": ";
    writeText(path("home/.cursor/mcp.json"), broken);
    model->integrator().refresh();
    IntegrationsPane integrations(*model);
    integrations.show();
    IntegrationFormRow *row = integrations.row(IntegrationTarget::cursor);
    ASSERT_TRUE(row->toggle()->isEnabled());
    ASSERT_FALSE(row->toggle()->isChecked());
    const QString error = row->errorText();
    ASSERT_FALSE(error.isEmpty());
    for (int flip = 0; flip < 2; ++flip) {
        QTest::mouseClick(row->toggle(), Qt::LeftButton);
        settle();
        EXPECT_FALSE(row->toggle()->isChecked()) << "flip " << flip;
        EXPECT_EQ(row->errorText(), error);
        EXPECT_EQ(readText(path("home/.cursor/mcp.json")), broken);
    }
    // Mended outside the program: the next flip writes and clears the error.
    writeText(path("home/.cursor/mcp.json"), "{}");
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(row->toggle()->isChecked());
    EXPECT_TRUE(row->errorText().isEmpty());
    EXPECT_TRUE(readText(path("home/.cursor/mcp.json")).contains("mcpServers"));
}

} // namespace
} // namespace tt::test
