#pragma once

#include "window/SidebarItem.h"

#include <QStringList>

namespace tt {

// The pane the main window starts on: the element after the first "--pane" when it is a pane's
// exact raw value ("overview" … "integrations"), else the overview. `arguments` includes the
// program path.
SidebarItem launchPane(const QStringList &arguments);

} // namespace tt
