#include "PopoverFixture.h"

#include "popover/ActivityFeed.h"
#include "popover/AgentRow.h"
#include "popover/LockRow.h"
#include "popover/MonitorTab.h"
#include "popover/PopoverButton.h"
#include "popover/QueueRow.h"
#include "popover/StatTile.h"
#include "popover/ThinProgressBar.h"
#include "popover/TrelvoBanner.h"
#include "widgets/ElidedLabel.h"
#include "widgets/EmptyRow.h"
#include "widgets/Pill.h"
#include "widgets/SectionHeader.h"
#include "widgets/Switch.h"

#include <QAction>
#include <QFileInfo>

namespace tt {
namespace {

using test::PopoverTest;

const QString onText =
    QStringLiteral("File locks, snapshots and the loop breaker are on. It trips when edits keep undoing each other.");

AgentProcess agent(std::int32_t pid, bool stopped = false)
{
    AgentProcess process;
    process.pid = pid;
    process.kind = AgentKind::claudeCode;
    process.isStopped = stopped;
    return process;
}

QList<std::int32_t> pids(const QList<AgentRow *> &rows)
{
    QList<std::int32_t> out;
    for (const AgentRow *row : rows)
        out << row->agent().pid;
    return out;
}

TEST(BannerSubtitleTest, FollowsThePhaseNotTheQueue)
{
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QueuedRequest waiting{QUuid::createUuid(), QStringLiteral("/w/src/a.txt"), QStringLiteral("gemini"),
                                std::nullopt, at};
    const QHash<QString, FileLock> heldByClaude{
        {waiting.path, FileLock{waiting.path, QStringLiteral("claude"), std::nullopt, at, at.addSecs(60)}}};
    LoopDetector::Verdict verdict;
    verdict.kind = LoopDetector::Verdict::Kind::stall;
    verdict.file = QStringLiteral("a.txt");
    verdict.count = 6;
    const QString blocked = QStringLiteral(". Every edit is blocked until you reset.");

    struct Case {
        const char *name;
        TrelvoPhase phase;
        QList<QueuedRequest> queue;
        QHash<QString, FileLock> locks;
        std::optional<LoopDetector::Verdict> verdict;
        std::optional<QString> reason;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"idle", TrelvoPhase::idle, {}, {}, {}, {}, onText},
        {"armed with a queue", TrelvoPhase::armed, {waiting}, heldByClaude, {}, {}, onText},
        {"queue behind a holder",
         TrelvoPhase::queuing,
         {waiting},
         heldByClaude,
         {},
         {},
         QStringLiteral("gemini is waiting for claude to finish a.txt.")},
        {"holder gone meanwhile",
         TrelvoPhase::queuing,
         {waiting},
         {},
         {},
         {},
         QStringLiteral("gemini is waiting for another agent to finish a.txt.")},
        {"queuing, empty queue",
         TrelvoPhase::queuing,
         {},
         {},
         {},
         {},
         QStringLiteral("An agent is waiting for a file.")},
        {"tripped with a verdict and a queue",
         TrelvoPhase::tripped,
         {waiting},
         heldByClaude,
         verdict,
         QStringLiteral("ignored"),
         verdict.localized() + blocked},
        {"tripped with a reason only",
         TrelvoPhase::tripped,
         {},
         {},
         {},
         QStringLiteral("Stopped by hand"),
         QStringLiteral("Stopped by hand") + blocked},
        {"tripped with neither", TrelvoPhase::tripped, {}, {}, {}, {}, QStringLiteral("Edit loop detected") + blocked},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bannerSubtitle(c.phase, c.queue, c.locks, c.verdict, c.reason), c.expected) << c.name;
}

class MonitorTabTest : public PopoverTest
{
protected:
    std::unique_ptr<MonitorTab> makeTab(int limit = 12)
    {
        makeModel();
        return std::make_unique<MonitorTab>(*model, *actions, limit);
    }
};

TEST_F(MonitorTabTest, TripShowsTheResetButtonAndEveryResetHidesItWithoutARefresh)
{
    auto tab = makeTab();
    tab->show();
    TrelvoBanner *banner = tab->banner();
    EXPECT_TRUE(banner->resetButton()->isHidden());
    EXPECT_EQ(banner->titleText(), "Armed");
    EXPECT_EQ(banner->symbolName(), "shield.lefthalf.filled");

    trip();
    settle();
    EXPECT_FALSE(banner->resetButton()->isHidden());
    EXPECT_TRUE(banner->resetButton()->isEnabled());
    EXPECT_TRUE(actions->resetTrelvo()->isEnabled());
    EXPECT_EQ(banner->titleText(), "Trelvo Deployed");
    EXPECT_EQ(banner->symbolName(), "exclamationmark.shield.fill");
    EXPECT_EQ(banner->tint(), ColorRole::red);
    EXPECT_TRUE(banner->subtitleText().endsWith(". Every edit is blocked until you reset."))
        << banner->subtitleText().toStdString();

    banner->resetButton()->click();
    settle();
    EXPECT_FALSE(model->engine().isTripped());
    EXPECT_TRUE(banner->resetButton()->isHidden());
    EXPECT_FALSE(actions->resetTrelvo()->isEnabled());
    EXPECT_EQ(banner->subtitleText(), onText);

    // The menu's Reset does the same to the banner.
    trip();
    settle();
    EXPECT_FALSE(banner->resetButton()->isHidden());
    actions->resetTrelvo()->trigger();
    settle();
    EXPECT_TRUE(banner->resetButton()->isHidden());
    EXPECT_EQ(banner->titleText(), "Armed");
}

TEST_F(MonitorTabTest, EmptyControllerShowsZerosAndEmptyLines)
{
    auto tab = makeTab();
    for (StatTile *tile : {tab->conflictsTile(), tab->locksTile(), tab->snapshotsTile()})
        EXPECT_EQ(tile->valueText(), "0");
    EXPECT_EQ(tab->conflictsTile()->labelText(), "conflicts blocked");
    EXPECT_EQ(tab->agentsHeader()->trailingText(), "0");
    EXPECT_FALSE(tab->noAgentsRow()->isHidden());
    EXPECT_TRUE(tab->agentRows().isEmpty());
    EXPECT_EQ(tab->locksHeader()->trailingText(), "0 held · 0 waiting");
    EXPECT_FALSE(tab->noLocksRow()->isHidden());
    EXPECT_TRUE(tab->feed()->showsWaiting());
    EXPECT_FALSE(tab->feed()->copyButton()->isEnabled());
    EXPECT_EQ(tab->keepAwakePill()->text(), "Keep Awake: Off");
    EXPECT_EQ(tab->keepAwakePill()->symbol(), QStringLiteral("moon.zzz"));
}

TEST_F(MonitorTabTest, AutoKeepAwakeSwitchIsTheSetting)
{
    auto tab = makeTab();
    ASSERT_TRUE(model->autoKeepAwake());
    EXPECT_TRUE(tab->autoKeepAwakeSwitch()->isChecked());
    tab->autoKeepAwakeSwitch()->click();
    EXPECT_FALSE(model->autoKeepAwake());
    model->setAutoKeepAwake(true);
    EXPECT_TRUE(tab->autoKeepAwakeSwitch()->isChecked());
}

TEST_F(MonitorTabTest, RowsKeepTheirIdentityAndStateAcrossModelUpdates)
{
    auto tab = makeTab();
    tab->show();
    model->monitor().setAgents({agent(100), agent(200)});
    settle();
    ASSERT_EQ(tab->agentRows().size(), 2);
    AgentRow *first = tab->agentRows()[0];
    first->killButton()->click();
    ASSERT_TRUE(first->isKillArmed());

    model->monitor().setAgents({agent(100, true), agent(300), agent(200)});
    settle();
    EXPECT_EQ(pids(tab->agentRows()), (QList<std::int32_t>{100, 300, 200}));
    EXPECT_EQ(tab->agentRows()[0], first);
    EXPECT_TRUE(first->isKillArmed());
    EXPECT_EQ(first->stateText(), "paused");
    EXPECT_EQ(first->pauseButton()->symbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(tab->agentsHeader()->trailingText(), "3");
    EXPECT_TRUE(tab->noAgentsRow()->isHidden());

    acquire("/w/a.txt", "claude");
    acquire("/w/b.txt", "codex");
    settle();
    ASSERT_EQ(tab->lockRows().size(), 2);
    LockRow *lockB = tab->lockRows()[1];
    const QUuid ticket = QUuid::createUuid();
    acquire("/w/b.txt", "gemini", ticket);
    settle();
    ASSERT_EQ(tab->queueRows().size(), 1);
    QueueRow *waiting = tab->queueRows()[0];
    EXPECT_EQ(tab->lockRows()[1], lockB);
    EXPECT_EQ(waiting->request().id, ticket);
    EXPECT_EQ(tab->locksHeader()->trailingText(), "2 held · 1 waiting");
    EXPECT_EQ(tab->locksTile()->valueText(), "2");
    EXPECT_EQ(tab->banner()->subtitleText(), "gemini is waiting for codex to finish b.txt.");

    model->engine().release("/w/a.txt", QStringLiteral("claude"), std::nullopt);
    settle();
    ASSERT_EQ(tab->lockRows().size(), 1);
    EXPECT_EQ(tab->lockRows()[0], lockB);
    EXPECT_EQ(tab->queueRows().value(0), waiting);

    // The waiter gets the lock: its queue row goes and a lock row of the new holder comes.
    model->engine().release("/w/b.txt", QStringLiteral("codex"), std::nullopt);
    settle();
    EXPECT_TRUE(tab->queueRows().isEmpty());
    ASSERT_EQ(tab->lockRows().size(), 1);
    EXPECT_EQ(tab->lockRows()[0]->agentText(), "gemini");
    EXPECT_EQ(tab->locksHeader()->trailingText(), "1 held · 0 waiting");
}

TEST_F(MonitorTabTest, KillOfAnAgentThatHasExitedSendsNothingAndTheRowGoes)
{
    auto tab = makeTab();
    tab->show();
    // Not in the made-up /proc: the monitor's identity check finds no such process.
    model->monitor().setAgents({agent(4242)});
    settle();
    ASSERT_EQ(tab->agentRows().size(), 1);
    AgentRow *row = tab->agentRows()[0];
    row->killButton()->click();
    row->confirmKillButton()->click();
    EXPECT_TRUE(test::waitUntil([&] { return tab->agentRows().isEmpty(); }));
    EXPECT_FALSE(tab->noAgentsRow()->isHidden());
    EXPECT_EQ(tab->agentsHeader()->trailingText(), "0");
}

TEST_F(MonitorTabTest, TimelinesTickOnlyWhileTheTabIsVisible)
{
    auto tab = makeTab();
    AgentProcess old = agent(100);
    old.startedAt = clock.now().addSecs(-59);
    model->monitor().setAgents({old});
    acquire("/w/a.txt", "claude");
    settle();
    EXPECT_FALSE(tab->isLockTimerRunning());
    EXPECT_FALSE(tab->isAgentTimerRunning());

    tab->show();
    ASSERT_EQ(tab->lockRows().size(), 1);
    LockRow *lock = tab->lockRows()[0];
    EXPECT_EQ(lock->releaseText(), "auto-release 60 s");
    EXPECT_TRUE(tab->isLockTimerRunning());
    EXPECT_TRUE(tab->isAgentTimerRunning());
    clock.advance(1.0);
    EXPECT_EQ(lock->releaseText(), "auto-release 59 s");
    EXPECT_EQ(tab->agentRows()[0]->processText(), "pid 100 · up 59s");
    clock.advance(30.0);
    EXPECT_EQ(lock->releaseText(), "auto-release 29 s");
    EXPECT_EQ(tab->agentRows()[0]->processText(), "pid 100 · up 1m");

    tab->hide();
    EXPECT_FALSE(tab->isLockTimerRunning());
    EXPECT_FALSE(tab->isAgentTimerRunning());
    clock.advance(5.0);
    EXPECT_EQ(lock->releaseText(), "auto-release 29 s");

    tab->show();
    EXPECT_EQ(lock->releaseText(), "auto-release 24 s");

    // Without rows there is nothing to advance.
    model->engine().release("/w/a.txt", QStringLiteral("claude"), std::nullopt);
    model->monitor().setAgents({});
    settle();
    EXPECT_FALSE(tab->isLockTimerRunning());
    EXPECT_FALSE(tab->isAgentTimerRunning());
}

TEST_F(MonitorTabTest, AHiddenTabDoesNoWorkAndAShownOneRefreshesOncePerBurst)
{
    auto tab = makeTab();
    const auto refreshes = test::counter(tab.get(), &MonitorTab::contentChanged);
    for (int i = 0; i < 50; ++i)
        acquire(QStringLiteral("/w/hidden%1.txt").arg(i), "claude");
    model->monitor().setAgents({agent(100)});
    settle();
    EXPECT_EQ(*refreshes, 0) << "the hidden tab refreshed";
    EXPECT_TRUE(tab->lockRows().isEmpty()) << "the hidden tab built rows";

    tab->show(); // shown: it catches up at once, before it paints
    EXPECT_EQ(tab->lockRows().size(), 50);
    EXPECT_EQ(tab->agentRows().size(), 1);
    EXPECT_EQ(tab->locksTile()->valueText(), "50");
    EXPECT_EQ(tab->locksHeader()->trailingText(), "50 held · 0 waiting");

    *refreshes = 0;
    for (int i = 0; i < 50; ++i)
        acquire(QStringLiteral("/w/shown%1.txt").arg(i), "codex");
    acquire("/w/hidden0.txt", "gemini"); // waits
    settle();
    EXPECT_EQ(*refreshes, 1);
    EXPECT_EQ(tab->lockRows().size(), 100);
    EXPECT_EQ(tab->queueRows().size(), 1);

    tab->hide();
    model->engine().release("/w/hidden1.txt", QStringLiteral("claude"), std::nullopt);
    settle();
    EXPECT_EQ(tab->lockRows().size(), 100);
    tab->show();
    EXPECT_EQ(tab->lockRows().size(), 99);
}

class AgentRowTest : public PopoverTest
{
protected:
    struct Request {
        PanicAction action;
        std::int32_t pid;
    };

    std::unique_ptr<AgentRow> makeRow(const AgentProcess &process)
    {
        auto row = std::make_unique<AgentRow>(process, clock.now(), clock);
        QObject::connect(row.get(), &AgentRow::actionRequested, [this](PanicAction action, const AgentProcess &target) {
            requests.push_back({action, target.pid});
        });
        return row;
    }

    std::vector<Request> requests;
};

TEST_F(AgentRowTest, KillArmsForThreeSecondsAndAsksOnce)
{
    auto row = makeRow(agent(7));
    row->show();
    row->killButton()->click();
    EXPECT_TRUE(row->isKillArmed());
    EXPECT_TRUE(row->killButton()->isHidden());
    EXPECT_FALSE(row->confirmKillButton()->isHidden());
    clock.advance(2.9);
    EXPECT_TRUE(row->isKillArmed());
    clock.advance(0.2);
    EXPECT_FALSE(row->isKillArmed());
    EXPECT_FALSE(row->killButton()->isHidden());
    EXPECT_TRUE(requests.empty());

    row->killButton()->click();
    clock.advance(1.0);
    row->confirmKillButton()->click();
    row->confirmKillButton()->click(); // a second click on a disarmed row asks for nothing
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].action, PanicAction::kill);
    EXPECT_EQ(requests[0].pid, 7);
    EXPECT_FALSE(row->isKillArmed());

    // The kill ended the arming's wait: re-armed one second later, the row stays armed for its
    // own three seconds.
    clock.advance(1.0);
    row->killButton()->click();
    clock.advance(2.9);
    EXPECT_TRUE(row->isKillArmed());
    clock.advance(0.2);
    EXPECT_FALSE(row->isKillArmed());
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(AgentRowTest, PauseOrResumeFollowsTheProcessState)
{
    auto running = makeRow(agent(1));
    auto stopped = makeRow(agent(2, true));
    EXPECT_EQ(running->stateText(), "running");
    EXPECT_EQ(running->pauseButton()->symbol(), QStringLiteral("pause.fill"));
    EXPECT_EQ(stopped->stateText(), "paused");
    EXPECT_EQ(stopped->pauseButton()->symbol(), QStringLiteral("play.fill"));
    running->pauseButton()->click();
    stopped->pauseButton()->click();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].action, PanicAction::pause);
    EXPECT_EQ(requests[1].action, PanicAction::resume);
    EXPECT_EQ(requests[1].pid, 2);
}

TEST_F(AgentRowTest, ProcessAndPlaceLines)
{
    struct Case {
        std::optional<qint64> upSeconds;
        std::optional<QString> cwd;
        std::optional<QString> branch;
        QString process;
        QString place;
    };
    const std::vector<Case> cases = {
        {{}, {}, {}, "pid 42", ""},
        {0, "/home/me/project", {}, "pid 42 · up 0s", "project"},
        {3 * 3600 + 7 * 60 + 5, {}, "main", "pid 42 · up 3h 7m", "main"},
        {-30, "/srv/app", "feature/x", "pid 42 · up 0s", "app feature/x"},
    };
    for (const Case &c : cases) {
        AgentProcess process = agent(42);
        if (c.upSeconds)
            process.startedAt = clock.now().addSecs(-*c.upSeconds);
        process.cwd = c.cwd;
        process.gitBranch = c.branch;
        auto row = makeRow(process);
        EXPECT_EQ(row->processText(), c.process);
        EXPECT_EQ(row->placeText(), c.place);
        EXPECT_EQ(row->nameText(), "Claude Code");
    }
}

TEST(LockRowTest, ReleaseCountdownRoundsUpAndTheBarEmpties)
{
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    struct Case {
        qint64 lifetimeMs;
        qint64 leftMs;
        QString text;
        double fraction;
    };
    const std::vector<Case> cases = {
        {60000, 60000, "auto-release 60 s", 1.0},
        {60000, 12200, "auto-release 13 s", 12.2 / 60},
        {60000, -3000, "auto-release 0 s", 0.0}, // past expiry, not swept yet
        {500, 250, "auto-release 1 s", 0.25},    // under a second: the bar counts one second
    };
    for (const Case &c : cases) {
        const QDateTime expires = now.addMSecs(c.leftMs);
        const FileLock lock{"/w/deep/dir/a.txt", "claude", std::nullopt, expires.addMSecs(-c.lifetimeMs), expires};
        LockRow row(lock, now);
        EXPECT_EQ(row.releaseText(), c.text);
        EXPECT_NEAR(row.barFraction(), c.fraction, 1e-9) << c.text.toStdString();
        EXPECT_EQ(row.fileText(), "a.txt");
        EXPECT_EQ(row.folderText(), "/w/deep/dir");
    }
}

// The id the hook sends: "agent:", 8 hex digits of the session, then a subagent's uuid.
const QString hookAgentId = QStringLiteral("agent:3f2a9c1b:0d8e7c4a-52b1-4e0f-9a3d-6c1f2b7e9a40");

QString shownTextOf(const QWidget &row, const QString &text)
{
    for (const ElidedLabel *label : row.findChildren<ElidedLabel *>()) {
        if (label->text() == text)
            return label->shownText();
    }
    return QStringLiteral("(no label shows %1)").arg(text);
}

// With the bundled fonts, so widths measure the same everywhere.
class LockRowLayoutTest : public PopoverTest
{
};

TEST_F(LockRowLayoutTest, ALongAgentIdGivesWayToTheFileName)
{
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    struct Case {
        QString agent;
        QString file;
        bool agentWhole;
    };
    const std::vector<Case> cases = {
        {hookAgentId, "/home/me/shop-app/src/services/CartService.swift", false},
        {hookAgentId, "/w/a.ts", false},
        {"claude-code:7f3a", "/home/me/shop-app/src/services/CartService.swift", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.agent + u' ' + c.file).toStdString());
        LockRow row(FileLock{c.file, c.agent, std::nullopt, now.addSecs(-10), now.addSecs(50)}, now);
        row.setAttribute(Qt::WA_DontShowOnScreen);
        row.resize(416, row.sizeHint().height()); // the popover's width less its padding
        row.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QString name = QFileInfo(c.file).fileName();
        EXPECT_EQ(shownTextOf(row, name), name);
        EXPECT_EQ(shownTextOf(row, c.agent) == c.agent, c.agentWhole) << shownTextOf(row, c.agent).toStdString();
        EXPECT_TRUE(shownTextOf(row, c.agent).startsWith(u"agent:") || c.agentWhole);
        EXPECT_GE(row.findChild<ThinProgressBar *>()->width(), 100) << "the bar shrank to a stub";
        EXPECT_EQ(row.releaseText(), "auto-release 50 s");
    }
}

TEST(QueueRowTest, WaitedSecondsAreTruncatedAndNeverNegative)
{
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    for (const auto &[sinceMs, text] :
         std::vector<std::pair<qint64, QString>>{{-7900, "7s"}, {0, "0s"}, {1500, "0s"}}) {
        QueueRow row(QueuedRequest{QUuid::createUuid(), "/w/b.txt", "gemini", std::nullopt, now.addMSecs(sinceMs)},
                     now);
        EXPECT_EQ(row.waitedText(), text);
        EXPECT_EQ(row.waitingText(), "waiting for b.txt");
        EXPECT_EQ(row.agentText(), "gemini");
    }
}

} // namespace
} // namespace tt
