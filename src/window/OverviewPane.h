#pragma once

#include "window/Pane.h"
#include "window/SidebarItem.h"

#include <functional>

class QVBoxLayout;
class QWidget;

namespace tt {
class AppModel;
}

namespace tt::win {

class MetricTile;
class OverviewBox;
class QueuedRefresh;
class StatusHero;

// The main window's first page: the status hero, four number tiles, the running agents, the
// newest activity and which agent tools are connected.
class OverviewPane : public Pane
{
    Q_OBJECT
public:
    using Select = std::function<void(SidebarItem)>;
    OverviewPane(AppModel &model, Select select, QWidget *parent = nullptr);

    static constexpr int recentEvents = 8;

    StatusHero *hero() const { return m_hero; }
    // Tiles in order: agents running, files locked, conflicts blocked, snapshots.
    QList<MetricTile *> tiles() const { return m_tiles; }
    int agentLineCount() const;
    int activityLineCount() const;
    // "Enforced" and/or "Advisory" row titles shown under Protected Tools, or empty when the
    // no-agent warning shows.
    QStringList protectedRowTitles() const { return m_protectedTitles; }
    void refresh();

private:
    void refreshSummary();
    void refreshAgents();
    void refreshActivity();
    void refreshProtectedTools();

    AppModel &m_model;
    Select m_select;
    StatusHero *m_hero;
    QList<MetricTile *> m_tiles;
    OverviewBox *m_agentsBox;
    OverviewBox *m_activityBox;
    OverviewBox *m_toolsBox;
    QStringList m_protectedTitles;
    QueuedRefresh *m_changes;
};

} // namespace tt::win
