#include "WindowFixture.h"

#include "core/ActivityLog.h"
#include "core/Paths.h"
#include "widgets/ElidedLabel.h"
#include "widgets/Switch.h"
#include "window/IntegrationFormRow.h"
#include "window/IntegrationsPane.h"
#include "window/OverviewPane.h"
#include "window/OverviewParts.h"
#include "window/PaneEmpty.h"

#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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

// Shows the interface in `language` while it lives: translation, and the CJK face first.
class InterfaceLanguageScope
{
public:
    explicit InterfaceLanguageScope(AppLanguage language)
    {
        apply(language);
        EXPECT_EQ(L("Armed") == u"Armed", language == AppLanguage::en) << language.rawValue().toStdString();
    }
    ~InterfaceLanguageScope() { apply(AppLanguage::system); }
    InterfaceLanguageScope(const InterfaceLanguageScope &) = delete;
    InterfaceLanguageScope &operator=(const InterfaceLanguageScope &) = delete;

private:
    static void apply(AppLanguage language)
    {
        language.store();
        AppLanguage::installTranslation();
        Theme::current().refreshLanguage();
    }
};

class OverviewPaneTest : public WindowTest
{
protected:
    std::unique_ptr<OverviewPane> pane()
    {
        return std::make_unique<OverviewPane>(*model, [this](SidebarItem item) { selected << item; });
    }

    // The pane laid out as the window shows it, `size` big.
    std::unique_ptr<OverviewPane> shownPane(QSize size)
    {
        auto overview = pane();
        overview->setAttribute(Qt::WA_DontShowOnScreen);
        overview->resize(size);
        overview->show();
        settle();
        return overview;
    }

    // Agents with short details, so the page's texts alone do not make it wide.
    void runAgents(int count)
    {
        QList<AgentProcess> agents;
        for (int i = 0; i < count; ++i) {
            AgentProcess line =
                agent(100 + i, i % 2 ? AgentKind::codex : AgentKind::claudeCode, QStringLiteral("/home/me/shop"));
            line.gitBranch = QStringLiteral("main");
            agents << line;
        }
        model->monitor().setAgents(agents);
        model->activity().record(Kind::grant, QStringLiteral("cursor"), QStringLiteral("/a/b/c.txt"));
        settle();
    }

    static QWidget *stack(const OverviewPane &overview) { return overview.hero()->parentWidget(); }
    static QScrollArea *scrollArea(const OverviewPane &overview) { return overview.findChild<QScrollArea *>(); }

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

    // Each placeholder fills its box, so its text stands in the box's middle.
    overview->setAttribute(Qt::WA_DontShowOnScreen);
    overview->resize(866, 700);
    overview->show();
    settle();
    const QList<PaneEmpty *> placeholders = overview->findChildren<PaneEmpty *>();
    ASSERT_EQ(placeholders.size(), 2);
    for (const PaneEmpty *empty : placeholders) {
        EXPECT_EQ(empty->width(), empty->parentWidget()->layout()->contentsRect().width())
            << empty->text().toStdString();
        EXPECT_GE(empty->height(), 90);
    }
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

TEST_F(OverviewPaneTest, StackTakesTheViewportWidthUpTo1100AtTheLeadingEdge)
{
    makeModel();
    runAgents(2);
    for (const int width : {600, 866, 1100, 1124, 1600}) {
        auto overview = shownPane(QSize(width, 2000)); // tall enough for no scroll bar
        const QWidget *viewport = scrollArea(*overview)->viewport();
        ASSERT_EQ(viewport->width(), width);
        EXPECT_EQ(stack(*overview)->width(), std::min(width, 1100)) << width;
        EXPECT_EQ(stack(*overview)->x(), 0) << width;
    }
}

TEST_F(OverviewPaneTest, AtTheDefaultWidthTileLabelsAndDetailsStandWhole)
{
    makeModel();
    runAgents(2);
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ja}) {
        const InterfaceLanguageScope scope(language);
        auto overview = shownPane(QSize(866, 2000));
        const QString name = language.rawValue();
        const char *captions[] = {"Agents running", "Files locked", "Conflicts blocked", "Snapshots"};
        ASSERT_EQ(overview->tiles().size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QLabel *label = nullptr;
            for (const QLabel *text : overview->tiles()[i]->findChildren<QLabel *>())
                if (text->text() == L(captions[i]))
                    label = text;
            ASSERT_NE(label, nullptr) << captions[i];
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << name.toStdString() << ": " << label->text().toStdString();
            EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing()) << label->text().toStdString();
        }
        const QList<ElidedLabel *> details = overview->findChildren<ElidedLabel *>();
        ASSERT_EQ(details.size(), 3); // two agent lines, one activity line
        for (const ElidedLabel *detail : details)
            EXPECT_EQ(detail->shownText(), detail->text()) << name.toStdString();
    }
}

// A page taller than the window scrolls; nothing on it is pressed into the window's height.
TEST_F(OverviewPaneTest, TallPageScrollsAndAgentLinesKeepTheirHeight)
{
    makeModel();
    runAgents(6);
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ja}) {
        const InterfaceLanguageScope scope(language);
        auto overview = shownPane(QSize(866, 440));
        const std::string name = language.rawValue().toStdString();
        EXPECT_GT(scrollArea(*overview)->verticalScrollBar()->maximum(), 0) << name;
        const QWidget *content = stack(*overview);
        EXPECT_GE(content->height(), content->heightForWidth(content->width())) << name;
        for (MetricTile *tile : overview->tiles())
            EXPECT_GE(tile->height(), tile->heightForWidth(tile->width())) << name;
        const QList<AgentLine *> lines = overview->findChildren<AgentLine *>();
        ASSERT_EQ(lines.size(), 6);
        for (const AgentLine *line : lines) {
            EXPECT_EQ(line->height(), line->sizeHint().height()) << name;
            const ElidedLabel *detail = line->findChild<ElidedLabel *>();
            ASSERT_NE(detail, nullptr);
            const QLabel *title = nullptr;
            for (const QLabel *label : line->findChildren<QLabel *>())
                if (label->text() == u"Claude Code" || label->text() == u"Codex")
                    title = label;
            ASSERT_NE(title, nullptr);
            EXPECT_GE(title->height(), title->sizeHint().height()) << name;
            EXPECT_GE(detail->y() - title->geometry().bottom() - 1, 1) << name << ": name and detail 1 px apart";
        }
    }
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
    integrations.copyButton()->click(); // a full wait again from the second copy
    clock.advance(1.4);
    EXPECT_EQ(integrations.copyButton()->text(), QStringLiteral("Copied"));
    clock.advance(0.2);
    EXPECT_EQ(integrations.copyButton()->text(), QStringLiteral("Copy Safety Prompt"));
}

// The backup path is cut only when the pane is too narrow for it, and then keeps both its ends.
TEST_F(OverviewPaneTest, TheLastBackupPathShowsWholeWhereThePaneHasRoom)
{
    options.dataDir = path("data/a/data/folder/deep/enough/for/long/backup/paths");
    makeModel();
    writeText(path("home/.cursor/mcp.json"), "{}");
    model->integrator().refresh();
    IntegrationsPane integrations(*model);
    integrations.setAttribute(Qt::WA_DontShowOnScreen);
    integrations.resize(1100, 700);
    integrations.show();
    model->integrator().setEnabled(IntegrationTarget::cursor, true);
    settle();
    ASSERT_TRUE(model->integrator().lastBackup().has_value());
    ASSERT_TRUE(integrations.showsLastBackup());
    const QString whole = displayPath(*model->integrator().lastBackup());
    ASSERT_GT(QFontMetrics(Theme::current().font(TextStyle::body)).horizontalAdvance(whole), 500);
    EXPECT_EQ(integrations.lastBackupText(), whole);

    integrations.resize(560, 700);
    settle();
    const QString cut = integrations.lastBackupText();
    EXPECT_NE(cut, whole);
    EXPECT_TRUE(cut.contains(u'…')) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith(whole.left(10)) && cut.endsWith(whole.right(10))) << cut.toStdString();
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
