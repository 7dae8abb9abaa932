#include "PopoverFixture.h"

#include "popover/ActivityFeed.h"
#include "popover/MenuContentView.h"
#include "popover/MonitorTab.h"
#include "popover/PopoverButton.h"
#include "popover/RewindTab.h"
#include "popover/SetupTab.h"
#include "popover/SymbolView.h"
#include "widgets/ElidedLabel.h"
#include "widgets/SegmentedPicker.h"

#include <QAction>
#include <QLayout>
#include <QScrollArea>
#include <QTcpServer>

namespace tt {
namespace {

class MenuContentViewTest : public test::PopoverTest
{
};

TEST(PopoverTabTest, RawValuesRoundTrip)
{
    EXPECT_EQ(allPopoverTabs(), (QList<PopoverTab>{PopoverTab::monitor, PopoverTab::rewind, PopoverTab::setup}));
    for (PopoverTab tab : allPopoverTabs())
        EXPECT_EQ(popoverTabFromRawValue(rawValue(tab)), tab);
    EXPECT_EQ(rawValue(PopoverTab::rewind), "Rewind");
    for (const char *other : {"monitor", "", "Monitor ", "Settings"})
        EXPECT_FALSE(popoverTabFromRawValue(QString::fromLatin1(other)).has_value()) << other;
}

TEST(ScrollAreaLimitTest, ScreenHeightLessOneHundredFiftyWithAFloor)
{
    const std::vector<std::pair<std::optional<int>, int>> cases = {
        {1000, 850}, {400, 360}, {510, 360}, {511, 361}, {std::nullopt, 750}};
    for (const auto &[screen, limit] : cases)
        EXPECT_EQ(MenuContentView::scrollAreaMaxHeight(screen), limit) << screen.value_or(-1);
}

TEST_F(MenuContentViewTest, PopoverAndWindowLayouts)
{
    makeModel();
    MenuContentView popover(*model, *actions);
    EXPECT_EQ(popover.minimumWidth(), 440);
    EXPECT_EQ(popover.maximumWidth(), 440);
    EXPECT_NE(popover.windowButton(), nullptr);
    ASSERT_NE(popover.monitorTab(), nullptr);
    EXPECT_EQ(popover.monitorTab()->feed()->limit(), 12);
    EXPECT_EQ(popover.monitorTab()->parentWidget()->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
    EXPECT_EQ(popover.versionText(), "v1.1.1 · 100% local · no telemetry");

    MenuContentView window(*model, *actions, PopoverTab::monitor, true);
    EXPECT_EQ(window.windowButton(), nullptr);
    EXPECT_EQ(window.monitorTab()->feed()->limit(), 60);
    EXPECT_EQ(window.monitorTab()->parentWidget()->layout()->contentsMargins(), QMargins(16, 16, 16, 16));
    EXPECT_EQ(window.minimumSize(), QSize(440, 520));
    EXPECT_GT(window.maximumWidth(), 440);
}

TEST_F(MenuContentViewTest, StartsOnTheGivenTabAndBuildsTheOthersWhenPicked)
{
    makeModel();
    MenuContentView view(*model, *actions, PopoverTab::setup);
    EXPECT_EQ(view.tab(), PopoverTab::setup);
    EXPECT_EQ(view.currentTabWidget(), view.setupTab());
    EXPECT_EQ(view.monitorTab(), nullptr);
    EXPECT_EQ(view.picker()->currentIndex(), 2);
    EXPECT_EQ(view.picker()->titles(), (QStringList{"Monitor", "Rewind", "Setup"}));

    view.show();
    const auto changed = test::counter(&view, &MenuContentView::layoutChanged);
    view.picker()->setCurrentIndex(1);
    EXPECT_EQ(view.tab(), PopoverTab::rewind);
    ASSERT_NE(view.rewindTab(), nullptr);
    EXPECT_TRUE(view.rewindTab()->isVisible());
    EXPECT_FALSE(view.setupTab()->isVisible());
    EXPECT_EQ(*changed, 1); // the Setup tab is taller than the empty Rewind tab
}

TEST_F(MenuContentViewTest, FittingHeightHoldsTheContentAndFollowsTheBanner)
{
    makeModel();
    MenuContentView view(*model, *actions);
    view.show();
    const int before = view.heightForWidth(440);
    view.resize(440, before);
    QCoreApplication::processEvents();
    auto *scroll = view.findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // Everything of the tab fits in the area, or the area is at its limit.
    const int content = scroll->widget()->heightForWidth(scroll->viewport()->width());
    EXPECT_TRUE(content <= scroll->viewport()->height() || scroll->height() == scroll->maximumHeight())
        << content << " > " << scroll->viewport()->height();
    EXPECT_GE(scroll->height(), MenuContentView::scrollAreaMinHeight);
    EXPECT_LE(scroll->height(), MenuContentView::scrollAreaMaxHeight(std::nullopt));

    const auto changed = test::counter(&view, &MenuContentView::layoutChanged);
    trip(); // the banner gains its Reset button and a longer sentence
    QCoreApplication::processEvents();
    const int after = view.heightForWidth(440);
    EXPECT_EQ(*changed, after != before ? 1 : 0);
    EXPECT_GE(after, before);
}

TEST_F(MenuContentViewTest, FittingHeightIsKnownBeforeTheFirstShow)
{
    makeModel();
    AgentProcess agent;
    agent.pid = 42;
    agent.cwd = QStringLiteral("/home/me/project");
    model->monitor().setAgents({agent});
    acquire("/w/a.txt", "claude");
    acquire("/w/a.txt", "a-waiting-agent-with-a-long-name");
    for (int i = 0; i < 4; ++i)
        model->activity().record(ActivityEvent::Kind::grant, "claude", "/w/a.txt");
    for (PopoverTab tab : allPopoverTabs()) {
        MenuContentView view(*model, *actions, tab);
        const int fitting = view.heightForWidth(440);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        view.resize(440, fitting);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.heightForWidth(440), fitting) << rawValue(tab).toStdString();
        EXPECT_EQ(view.height(), fitting) << rawValue(tab).toStdString();
    }
}

TEST_F(MenuContentViewTest, HeaderShieldFollowsThePhase)
{
    makeModel();
    MenuContentView view(*model, *actions);
    EXPECT_EQ(view.headerShield()->symbol(), "shield.lefthalf.filled");
    EXPECT_EQ(view.headerShield()->color(), ColorRole::accent);
    model->monitor().setAgents({AgentProcess{}});
    EXPECT_EQ(view.headerShield()->color(), ColorRole::green);
    trip();
    EXPECT_EQ(view.headerShield()->symbol(), "exclamationmark.shield.fill");
    EXPECT_EQ(view.headerShield()->color(), ColorRole::red);
}

TEST_F(MenuContentViewTest, ButtonsTriggerTheSharedActions)
{
    makeModel();
    MenuContentView view(*model, *actions);
    const auto window = test::counter(actions.get(), &TrelvoActions::mainWindowRequested);
    const auto settings = test::counter(actions.get(), &TrelvoActions::settingsRequested);
    const auto quit = test::counter(actions.get(), &TrelvoActions::quitRequested);
    view.windowButton()->click();
    view.openButton()->click();
    view.settingsButton()->click();
    view.quitButton()->click();
    EXPECT_EQ(*window, 2);
    EXPECT_EQ(*settings, 1);
    EXPECT_EQ(*quit, 1);
    EXPECT_EQ(view.openButton()->text(), "Open TaviTrelvo");
    EXPECT_EQ(view.settingsButton()->text(), "Settings…");
}

TEST_F(MenuContentViewTest, FooterShowsAServerFailure)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    options.port = taken.serverPort();
    makeModel();
    MenuContentView view(*model, *actions);
    EXPECT_TRUE(view.footerFailureText().isEmpty());
    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return model->serverState().kind == ServerState::Kind::failed; }));
    EXPECT_EQ(view.footerFailureText(), model->serverState().message);
    EXPECT_FALSE(view.footerFailureText().isEmpty());

    // Shown beside the version line, which gives way to it, not cut down to a bare "…".
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QString shown;
    for (const ElidedLabel *label : view.findChildren<ElidedLabel *>()) {
        if (label->text() == model->serverState().message)
            shown = label->shownText();
    }
    EXPECT_EQ(shown, model->serverState().message);
}

} // namespace
} // namespace tt
