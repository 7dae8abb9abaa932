#include "window/OverviewPane.h"

#include "agents/IntegrationTarget.h"
#include "core/Localization.h"
#include "server/AppModel.h"
#include "widgets/Divider.h"
#include "widgets/TextColor.h"
#include "widgets/Theme.h"
#include "window/OverviewParts.h"
#include "window/PaneEmpty.h"
#include "window/PaneIcons.h"
#include "window/QueuedRefresh.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tt::win {

namespace {

QLabel *tinted(const QString &text, ColorRole role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    setTextColor(label, role);
    return label;
}

} // namespace

OverviewPane::OverviewPane(AppModel &model, Select select, QWidget *parent)
    : Pane(parent), m_model(model), m_select(std::move(select))
{
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *page = new QWidget(scroll);
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // The stack takes the viewport's width up to its maximum and stays at the leading edge; no
    // alignment on it, or it would shrink to its size hint and the scroll area would size the
    // page for a width the stack never gets.
    auto *content = new QWidget(page);
    content->setMaximumWidth(1100);
    pageLayout->addWidget(content, 1);
    pageLayout->addStretch(0);

    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    m_hero = new StatusHero(m_model, content);
    layout->addWidget(m_hero);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    struct TileSpec {
        const char *label;
        const char *symbol;
        ColorRole tint;
        SidebarItem target;
    };
    const TileSpec tileSpecs[] = {
        {"Agents running", "cpu", ColorRole::accent, SidebarItem::agents},
        {"Files locked", "lock.fill", ColorRole::blue, SidebarItem::locks},
        {"Conflicts blocked", "hand.raised.fill", ColorRole::orange, SidebarItem::locks},
        {"Snapshots", "clock.arrow.circlepath", ColorRole::purple, SidebarItem::rewind},
    };
    int column = 0;
    for (const TileSpec &entry : tileSpecs) {
        auto *tile = new MetricTile(L(entry.label), QString::fromLatin1(entry.symbol), entry.tint, content);
        const SidebarItem target = entry.target;
        connect(tile, &MetricTile::clicked, this, [this, target] { m_select(target); });
        grid->addWidget(tile, 0, column);
        grid->setColumnStretch(column, 1);
        ++column;
        m_tiles << tile;
    }
    layout->addLayout(grid);

    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(16);
    m_agentsBox =
        new OverviewBox(new PaneLabel(L("Agents"), L("Show All"), [this] { m_select(SidebarItem::agents); }), content);
    m_activityBox = new OverviewBox(
        new PaneLabel(L("Recent Activity"), L("Show All"), [this] { m_select(SidebarItem::activity); }), content);
    boxes->addWidget(m_agentsBox, 1, Qt::AlignTop);
    boxes->addWidget(m_activityBox, 1, Qt::AlignTop);
    layout->addLayout(boxes);

    m_toolsBox = new OverviewBox(
        new PaneLabel(L("Protected Tools"), L("Manage"), [this] { m_select(SidebarItem::integrations); }), content);
    layout->addWidget(m_toolsBox);
    layout->addStretch(1);

    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Each part follows its own sources, so a new event does not rebuild the agent lines.
    m_changes = new QueuedRefresh([this] { refreshSummary(); }, this);
    auto *agentsChanged = new QueuedRefresh([this] { refreshAgents(); }, this);
    auto *activityChanged = new QueuedRefresh([this] { refreshActivity(); }, this);
    auto *toolsChanged = new QueuedRefresh([this] { refreshProtectedTools(); }, this);
    TrelvoEngine &engine = m_model.engine();
    for (auto signal : {&TrelvoEngine::locksChanged, &TrelvoEngine::queueChanged, &TrelvoEngine::countersChanged,
                        &TrelvoEngine::tripChanged})
        connect(&engine, signal, m_changes, &QueuedRefresh::request);
    connect(&m_model.monitor(), &ProcessMonitor::agentsChanged, m_changes, &QueuedRefresh::request);
    connect(&m_model.monitor(), &ProcessMonitor::agentsChanged, agentsChanged, &QueuedRefresh::request);
    connect(&m_model.snapshots(), &SnapshotStore::recordsChanged, m_changes, &QueuedRefresh::request);
    connect(&m_model.activity(), &ActivityLog::eventsChanged, activityChanged, &QueuedRefresh::request);
    connect(&m_model.integrator(), &Integrator::statusesChanged, toolsChanged, &QueuedRefresh::request);
    refresh();
}

void OverviewPane::refresh()
{
    refreshSummary();
    refreshAgents();
    refreshActivity();
    refreshProtectedTools();
}

void OverviewPane::refreshSummary()
{
    m_hero->refresh();
    m_tiles[0]->setValue(int(m_model.monitor().agents().size()));
    m_tiles[1]->setValue(int(m_model.engine().locks().size()));
    m_tiles[2]->setValue(m_model.engine().conflictsBlocked());
    m_tiles[3]->setValue(int(m_model.snapshots().records().size()));
}

void OverviewPane::refreshAgents()
{
    m_agentsBox->clear();
    const QList<AgentProcess> &agents = m_model.monitor().agents();
    QVBoxLayout *lines = m_agentsBox->contentLayout();
    if (agents.isEmpty()) {
        lines->addWidget(new PaneEmpty(QStringLiteral("cpu"), L("No AI agents running"), m_agentsBox));
        return;
    }
    for (qsizetype i = 0; i < agents.size(); ++i) {
        lines->addWidget(new AgentLine(agents[i], m_agentsBox));
        if (agents[i].pid != agents.last().pid)
            lines->addWidget(makeDivider(m_agentsBox));
    }
}

void OverviewPane::refreshActivity()
{
    m_activityBox->clear();
    const QList<ActivityEvent> &events = m_model.activity().events();
    QVBoxLayout *lines = m_activityBox->contentLayout();
    if (events.isEmpty()) {
        lines->setSpacing(0);
        lines->addWidget(new PaneEmpty(QStringLiteral("list.bullet.rectangle"), L("Nothing yet"), m_activityBox));
        return;
    }
    lines->setSpacing(6);
    lines->setContentsMargins(10, 14, 10, 14);
    for (qsizetype i = 0; i < std::min<qsizetype>(events.size(), recentEvents); ++i)
        lines->addWidget(new OverviewActivityLine(events[i], m_activityBox));
}

void OverviewPane::refreshProtectedTools()
{
    m_toolsBox->clear();
    m_protectedTitles.clear();
    QList<IntegrationTarget> enforced;
    QList<IntegrationTarget> advisory;
    const Integrator &integrator = m_model.integrator();
    for (IntegrationTarget target : IntegrationTarget::allCases()) {
        const auto status = integrator.status(target);
        if (!status || !status->enabled)
            continue;
        (target.isEnforced() ? enforced : advisory) << target;
    }
    QVBoxLayout *lines = m_toolsBox->contentLayout();
    const Theme &theme = Theme::current();
    if (enforced.isEmpty() && advisory.isEmpty()) {
        auto *row = new QWidget(m_toolsBox);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        auto *icon = new QLabel(row);
        setSymbolPixmap(icon, QStringLiteral("exclamationmark.triangle"), ColorRole::orange, 14);
        layout->addWidget(icon);
        auto *text = tinted(L("No agent is connected yet. Switch on the tools you use in Integrations."),
                            ColorRole::secondaryLabel, row);
        text->setWordWrap(true);
        layout->addWidget(text, 1);
        lines->addWidget(row);
        return;
    }
    lines->setSpacing(10);
    const auto addRow = [&](const QString &title, const QList<IntegrationTarget> &targets, ColorRole tint,
                            const QString &symbol) {
        m_protectedTitles << title;
        auto *row = new QWidget(m_toolsBox);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(14);
        auto *label = new QWidget(row);
        label->setFixedWidth(100);
        auto *labelLayout = new QHBoxLayout(label);
        labelLayout->setContentsMargins(0, 0, 0, 0);
        labelLayout->setSpacing(6);
        auto *labelIcon = new QLabel(label);
        setSymbolPixmap(labelIcon, symbol, tint, 14);
        labelLayout->addWidget(labelIcon);
        auto *labelText = tinted(title, tint, label);
        labelText->setFont(theme.font(TextStyle::body));
        labelLayout->addWidget(labelText, 1);
        layout->addWidget(label);
        for (IntegrationTarget target : targets) {
            auto *logo = new QLabel(row);
            setLogoPixmap(logo, target.logoKey(), QStringLiteral("cpu"), 18);
            layout->addWidget(logo);
            auto *name = new QLabel(target.name(), row);
            name->setFont(theme.font(TextStyle::body));
            layout->addWidget(name);
            layout->addSpacing(8);
        }
        layout->addStretch(1);
        lines->addWidget(row);
    };
    if (!enforced.isEmpty())
        addRow(L("Enforced"), enforced, ColorRole::green, QStringLiteral("lock.shield"));
    if (!advisory.isEmpty())
        addRow(L("Advisory"), advisory, ColorRole::secondaryLabel, QStringLiteral("hand.raised"));
}

int OverviewPane::agentLineCount() const
{
    return int(m_agentsBox->findChildren<AgentLine *>().size());
}

int OverviewPane::activityLineCount() const
{
    return int(m_activityBox->findChildren<OverviewActivityLine *>().size());
}

} // namespace tt::win
