#include "window/PaneFactory.h"

#include "server/AppModel.h"
#include "window/ActivityPane.h"
#include "window/AgentsPane.h"
#include "window/IntegrationsPane.h"
#include "window/LocksPane.h"
#include "window/OverviewPane.h"
#include "window/RewindPane.h"

namespace tt::win {

Pane *createPane(SidebarItem item, AppModel &model, std::function<void(SidebarItem)> select, QWidget *parent)
{
    switch (item) {
    case SidebarItem::overview: return new OverviewPane(model, std::move(select), parent);
    case SidebarItem::agents: return new AgentsPane(model, parent);
    case SidebarItem::locks: return new LocksPane(model, parent);
    case SidebarItem::activity: return new ActivityPane(model.activity(), parent);
    case SidebarItem::rewind: return new RewindPane(model, parent);
    case SidebarItem::integrations: return new IntegrationsPane(model, parent);
    }
    return new OverviewPane(model, std::move(select), parent);
}

} // namespace tt::win
