#include "popover/MonitorTab.h"

#include "core/Localization.h"
#include "popover/ActivityFeed.h"
#include "popover/AgentRow.h"
#include "popover/LockRow.h"
#include "popover/QueueRow.h"
#include "popover/StatTile.h"
#include "popover/TrelvoBanner.h"
#include "popover/ViewRefresh.h"
#include "server/AppModel.h"
#include "widgets/EmptyRow.h"
#include "widgets/Pill.h"
#include "widgets/SectionHeader.h"
#include "widgets/Switch.h"
#include "widgets/TickTimer.h"

#include <QBoxLayout>
#include <QShowEvent>

#include <utility>

namespace tt {

namespace {
constexpr double agentInterval = 30;
constexpr double lockInterval = 1;
} // namespace

MonitorTab::MonitorTab(AppModel &model, TrelvoActions &actions, int activityLimit, QWidget *parent)
    : QWidget(parent), m_model(model), m_banner(new TrelvoBanner(model, actions, this)),
      m_agentBox(new RowColumn(6, this)), m_lockBox(new QWidget(this)), m_heldBox(new RowColumn(6, m_lockBox)),
      m_waitingBox(new RowColumn(6, m_lockBox)), m_agents(m_agentBox), m_locks(m_heldBox), m_queue(m_waitingBox),
      m_agentTick(new TickTimer(model.clock(), agentInterval, this)),
      m_lockTick(new TickTimer(model.clock(), lockInterval, this))
{
    // Held locks and waiting requests are one list to the eye, kept as two so that a lock that
    // comes or goes leaves the list of request rows untouched.
    m_lockBox->setAttribute(Qt::WA_StaticContents);
    auto *lockList = new QVBoxLayout(m_lockBox);
    lockList->setContentsMargins(0, 0, 0, 0);
    lockList->setSpacing(6);
    lockList->addWidget(m_heldBox);
    lockList->addWidget(m_waitingBox);

    setAttribute(Qt::WA_StaticContents); // a taller tab repaints only what moved
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_banner);

    auto *stats = new QHBoxLayout;
    stats->setSpacing(8);
    m_conflicts = new StatTile(L("conflicts blocked"), ColorRole::orange, this);
    m_locksHeld = new StatTile(L("locks held"), ColorRole::blue, this);
    m_snapshotCount = new StatTile(L("snapshots"), ColorRole::purple, this);
    stats->addWidget(m_conflicts, 1);
    stats->addWidget(m_locksHeld, 1);
    stats->addWidget(m_snapshotCount, 1);
    column->addLayout(stats);

    auto *keepAwake = new QHBoxLayout;
    keepAwake->setSpacing(8);
    m_keepAwake = new Pill(QString(), std::nullopt, ColorRole::secondaryLabel, this);
    m_keepAwake->setToolTip(L("Prevents idle sleep while at least one AI agent is running"));
    m_autoKeepAwake = new Switch(L("Auto keep-awake"), Switch::Size::mini, this);
    m_autoKeepAwake->setTextStyle(TextStyle::caption);
    m_autoKeepAwake->setCheckable(true);
    keepAwake->addWidget(m_keepAwake);
    keepAwake->addStretch(1);
    keepAwake->addWidget(m_autoKeepAwake);
    column->addLayout(keepAwake);
    connect(m_autoKeepAwake, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != m_model.autoKeepAwake())
            m_model.setAutoKeepAwake(on);
    });

    m_agentsHeader = new SectionHeader(L("Active agents"), QStringLiteral("0"), this);
    column->addWidget(m_agentsHeader);
    m_noAgents =
        new EmptyRow(L("No AI agents running. Start Claude Code, Qwen Code, Codex, Gemini CLI, OpenCode…"), this);
    column->addWidget(m_noAgents);
    column->addWidget(m_agentBox);

    m_locksHeader = new SectionHeader(L("File locks"), QString(), this);
    column->addWidget(m_locksHeader);
    m_noLocks = new EmptyRow(L("No files locked"), this);
    column->addWidget(m_noLocks);
    column->addWidget(m_lockBox);

    m_feed = new ActivityFeed(model, activityLimit, this);
    column->addWidget(m_feed);
    column->addStretch(1);

    // What changed is noted, and refreshed once per burst, only while the tab can be seen.
    m_changes = new ViewRefresh(this, [this] { refreshChanged(); });
    const TrelvoEngine &engine = model.engine();
    connect(&engine, &TrelvoEngine::tripChanged, this, [this] { noteChange(bannerPart); });
    connect(&engine, &TrelvoEngine::queueChanged, this, [this] { noteChange(bannerPart | locksPart); });
    connect(&engine, &TrelvoEngine::locksChanged, this, [this] { noteChange(bannerPart | statsPart | locksPart); });
    connect(&engine, &TrelvoEngine::countersChanged, this, [this] { noteChange(statsPart); });
    connect(&model.snapshots(), &SnapshotStore::recordsChanged, this, [this] { noteChange(statsPart); });
    connect(&model.monitor(), &ProcessMonitor::agentsChanged, this, [this] { noteChange(bannerPart | agentsPart); });
    // The feed refreshes itself; the tab's height follows it.
    connect(&model.activity(), &ActivityLog::eventsChanged, this, [this] { noteChange(heightPart); });
    connect(&model.keepAwake(), &KeepAwake::activeChanged, this, &MonitorTab::refreshKeepAwake);
    connect(&model, &AppModel::autoKeepAwakeChanged, this, &MonitorTab::refreshKeepAwake);
    connect(m_agentTick, &TickTimer::ticked, this, &MonitorTab::advanceAgents);
    connect(m_lockTick, &TickTimer::ticked, this, &MonitorTab::advanceLocks);

    refreshStats();
    refreshKeepAwake();
    refreshAgents();
    refreshLocks();
}

MonitorTab::~MonitorTab() = default;

void MonitorTab::noteChange(unsigned parts)
{
    m_changed |= parts;
    m_changes->request();
}

void MonitorTab::refreshChanged()
{
    const unsigned parts = std::exchange(m_changed, 0u);
    if (parts & bannerPart)
        m_banner->refresh();
    if (parts & statsPart)
        refreshStats();
    if (parts & agentsPart)
        refreshAgents();
    if (parts & locksPart)
        refreshLocks();
    emit contentChanged();
}

void MonitorTab::refreshStats()
{
    const TrelvoEngine &engine = m_model.engine();
    m_conflicts->setValue(engine.conflictsBlocked());
    m_locksHeld->setValue(int(engine.locks().size()));
    m_snapshotCount->setValue(int(m_model.snapshots().records().size()));
}

void MonitorTab::refreshKeepAwake()
{
    const bool active = m_model.keepAwake().isActive();
    m_keepAwake->setText(active ? L("Keep Awake: On") : L("Keep Awake: Off"));
    m_keepAwake->setSymbol(active ? QStringLiteral("cup.and.saucer.fill") : QStringLiteral("moon.zzz"));
    m_keepAwake->setTint(active ? ColorRole::green : ColorRole::secondaryLabel);
    const QSignalBlocker quiet(m_autoKeepAwake);
    m_autoKeepAwake->setChecked(m_model.autoKeepAwake());
}

void MonitorTab::refreshAgents()
{
    const QList<AgentProcess> &agents = m_model.monitor().agents();
    const bool hadRows = m_agents.count() > 0;
    // A timeline that begins with the first row starts at that moment.
    if (!hadRows && !agents.isEmpty())
        m_agentTick->resetNow();
    const QDateTime now = m_agentTick->now();
    Clock &clock = m_model.clock();
    m_agents.sync(
        agents, [](const AgentProcess &agent) { return agent.pid; },
        [this, now, &clock](const AgentProcess &agent) {
            auto *row = new AgentRow(agent, now, clock, m_agentBox);
            connect(row, &AgentRow::actionRequested, this, [this](PanicAction action, const AgentProcess &target) {
                m_model.monitor().perform(action, target);
            });
            return row;
        },
        [now](AgentRow &row, const AgentProcess &agent) {
            row.setAgent(agent);
            row.setNow(now);
        });
    m_agentsHeader->setTrailing(QString::number(agents.size()));
    m_noAgents->setVisible(agents.isEmpty());
    m_agentBox->setVisible(!agents.isEmpty());
    updateTimers();
}

void MonitorTab::refreshLocks()
{
    const TrelvoEngine &engine = m_model.engine();
    const QList<FileLock> locks = engine.sortedLocks();
    const QList<QueuedRequest> queue = engine.queue();
    const bool hadRows = m_locks.count() + m_queue.count() > 0;
    const bool hasRows = !locks.isEmpty() || !queue.isEmpty();
    if (!hadRows && hasRows)
        m_lockTick->resetNow();
    const QDateTime now = m_lockTick->now();
    m_locks.sync(
        locks, [](const FileLock &lock) { return lock.path; },
        [this, now](const FileLock &lock) { return new LockRow(lock, now, m_heldBox); },
        [now](LockRow &row, const FileLock &lock) {
            row.setLock(lock);
            row.setNow(now);
        });
    m_queue.sync(
        queue, [](const QueuedRequest &request) { return request.id; },
        [this, now](const QueuedRequest &request) { return new QueueRow(request, now, m_waitingBox); },
        [now](QueueRow &row, const QueuedRequest &request) {
            row.setRequest(request);
            row.setNow(now);
        });
    m_locksHeader->setTrailing(
        L("%@ held · %@ waiting", QString::number(engine.locks().size()), QString::number(queue.size())));
    m_noLocks->setVisible(!hasRows);
    m_heldBox->setVisible(!locks.isEmpty());
    m_waitingBox->setVisible(!queue.isEmpty());
    m_lockBox->setVisible(hasRows);
    updateTimers();
}

void MonitorTab::advanceAgents()
{
    const QDateTime now = m_agentTick->now();
    for (AgentRow *row : m_agents.rows())
        row->setNow(now);
}

void MonitorTab::advanceLocks()
{
    const QDateTime now = m_lockTick->now();
    for (LockRow *row : m_locks.rows())
        row->setNow(now);
    for (QueueRow *row : m_queue.rows())
        row->setNow(now);
}

void MonitorTab::updateTimers()
{
    // A timeline exists only while its list has rows, and ticks only while it can be seen.
    if (m_visible && m_agents.count() > 0)
        m_agentTick->start();
    else
        m_agentTick->stop();
    if (m_visible && m_locks.count() + m_queue.count() > 0)
        m_lockTick->start();
    else
        m_lockTick->stop();
}

void MonitorTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    m_visible = true;
    // The rows show the moment the tab appears, then advance from there.
    m_agentTick->resetNow();
    m_lockTick->resetNow();
    advanceAgents();
    advanceLocks();
    updateTimers();
}

void MonitorTab::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_visible = false;
    updateTimers();
}

bool MonitorTab::isAgentTimerRunning() const
{
    return m_agentTick->isRunning();
}

bool MonitorTab::isLockTimerRunning() const
{
    return m_lockTick->isRunning();
}

} // namespace tt
