// The demos played inside the running application, on a manual clock against a controller
// with the inert platform, and with a main window open to follow the pane switches.

#include "RenderTestSupport.h"

#include "common/StderrCapture.h"
#include "common/TestFiles.h"
#include "core/Paths.h"
#include "render/LiveDemos.h"
#include "server/AppModel.h"
#include "widgets/TrelvoActions.h"
#include "window/MainWindow.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace tt {
namespace {

using test::readFile;
using test::runFor;
using test::runToEnd;
using test::StartedHarness;
using namespace UIRender;

class LiveDemoTest : public ::testing::Test
{
protected:
    void SetUp() override { savedAliases = displayPathAliases(); }
    void TearDown() override { displayPathAliases() = savedAliases; }

    AppModel &model() { return harness.model(); }
    QString file(const QString &name) const { return root + QStringLiteral("/shop-app/Sources/") + name; }
    QString key(const QString &name) const { return canonicalPath(file(name)).value_or(file(name)); }
    bool saw(ActivityEvent::Kind kind) const
    {
        const QList<ActivityEvent> &events = harness.model().activity().events();
        return std::any_of(events.begin(), events.end(), [kind](const ActivityEvent &e) { return e.kind == kind; });
    }

    StartedHarness harness;
    QString root = harness.folder.path() + QStringLiteral("/live-demo");
    QList<QPair<QString, QString>> savedAliases;
};

TEST_F(LiveDemoTest, EndsQueuingAfterATripAndAResetOrTrippedWhenAsked)
{
    struct Case {
        bool endTripped;
        bool tripped;
        QString holder;
        qsizetype waiting;
    };
    for (const Case &c : {Case{false, false, DemoAgent::claude, 1}, Case{true, true, DemoAgent::qwen, 0}}) {
        SCOPED_TRACE(c.endTripped);
        StartedHarness fresh;
        AppModel &m = fresh.model();
        const QString demoRoot = fresh.folder.path() + QStringLiteral("/live-demo");
        ASSERT_TRUE(runToEnd(liveDemo(m, c.endTripped, demoRoot), fresh.clock));
        runFor(fresh.clock, 0.1); // the queued request lands

        const QString cart = demoRoot + QStringLiteral("/shop-app/Sources/CartService.swift");
        EXPECT_EQ(readFile(cart), QByteArrayLiteral("// checkout v2\n"));
        EXPECT_EQ(m.engine().isTripped(), c.tripped);
        const auto lock = m.engine().lock(canonicalPath(cart).value());
        ASSERT_TRUE(lock.has_value());
        EXPECT_EQ(lock->agent, c.holder);
        EXPECT_EQ(m.engine().queue().size(), c.waiting);
        EXPECT_EQ(m.monitor().agents().size(), 4);
        const QList<ActivityEvent> &events = m.activity().events();
        EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                                [](const ActivityEvent &e) { return e.kind == ActivityEvent::Kind::reset; }));
    }
}

TEST_F(LiveDemoTest, AnimatedDemoSwitchesThePanesOnTimeAndEndsArmed)
{
    TrelvoActions actions(model());
    MainWindow window(model(), actions, SidebarItem::agents);

    bool done = false;
    Task::start(test::markDone(animatedDemo(model(), root), &done));
    // (time since the start, pane shown then)
    const QList<std::pair<double, SidebarItem>> timeline = {
        {0.1, SidebarItem::overview}, {7.4, SidebarItem::overview},  {7.6, SidebarItem::locks},
        {13.9, SidebarItem::locks},   {14.1, SidebarItem::overview}, {22.9, SidebarItem::overview},
        {23.1, SidebarItem::rewind},  {26.4, SidebarItem::rewind},   {26.6, SidebarItem::overview},
    };
    double now = 0;
    for (const auto &[at, pane] : timeline) {
        runFor(harness.clock, at - now);
        now = at;
        EXPECT_EQ(window.pane(), pane) << "at " << at << " s";
        if (at == 13.9) {
            // The hand-off happened; qwen-code:5ad7 still holds the cart file.
            const auto lock = model().engine().lock(key(QStringLiteral("CartService.swift")));
            ASSERT_TRUE(lock.has_value());
            EXPECT_EQ(lock->agent, DemoAgent::qwen);
        }
        if (at == 22.9) {
            EXPECT_TRUE(model().engine().isTripped());
        }
    }
    runFor(harness.clock, 30.4 - now);
    EXPECT_FALSE(done);
    runFor(harness.clock, 0.2);
    EXPECT_TRUE(done);
    EXPECT_FALSE(model().engine().isTripped());
    EXPECT_TRUE(saw(ActivityEvent::Kind::trip));
    EXPECT_TRUE(model().engine().locks().isEmpty());
    EXPECT_EQ(readFile(file(QStringLiteral("CartService.swift"))), QByteArrayLiteral("// checkout v2 (claude)\n"));
}

TEST_F(LiveDemoTest, StartsTheDemoTheArgumentsAskFor)
{
    struct Case {
        QStringList arguments;
        bool started;
        bool trippedAfterASecond; // the live demo's tug-of-war runs one second in
    };
    const QList<Case> cases = {
        {{QStringLiteral("tavitrelvo")}, false, false},
        {{QStringLiteral("tavitrelvo"), QStringLiteral("--demo")}, true, true},
        {{QStringLiteral("tavitrelvo"), QStringLiteral("--demo"), QStringLiteral("--demo-animate")}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        StartedHarness fresh;
        const QString demoRoot = fresh.folder.path() + QStringLiteral("/live-demo");
        EXPECT_EQ(startDemo(fresh.model(), c.arguments, demoRoot), c.started);
        // The project and its agents are there at once, before the demo's first step.
        EXPECT_EQ(QFileInfo::exists(demoRoot + QStringLiteral("/shop-app/Sources/Theme.swift")), c.started);
        EXPECT_EQ(fresh.model().monitor().agents().size(), c.started ? 4 : 0);
        runFor(fresh.clock, 1.2);
        EXPECT_EQ(fresh.model().engine().isTripped(), c.trippedAfterASecond);
        runFor(fresh.clock, 35);
    }
}

TEST_F(LiveDemoTest, RefusesARootThatIsASymbolicLink)
{
    const QString elsewhere = harness.folder.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, root));

    test::StderrCapture log;
    EXPECT_FALSE(startDemo(model(), {QStringLiteral("tavitrelvo"), QStringLiteral("--demo")}, root));
    ASSERT_TRUE(runToEnd(liveDemo(model(), false, root), harness.clock));
    ASSERT_TRUE(runToEnd(animatedDemo(model(), root), harness.clock));

    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(model().engine().locks().isEmpty());
    EXPECT_FALSE(model().monitor().frozen);
    const QStringList refusals = log.messages().filter(QStringLiteral("DEMO refused: ") + root);
    EXPECT_EQ(refusals.size(), 3);
}

} // namespace
} // namespace tt
