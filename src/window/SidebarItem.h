#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tt {

// The main window's panes, in sidebar order; raw values are the case names.
enum class SidebarItem { overview, agents, locks, activity, rewind, integrations };

QList<SidebarItem> allSidebarItems();
QString rawValue(SidebarItem item);
// Exact, case-sensitive: "rewind" gives rewind, "Rewind" gives nothing.
std::optional<SidebarItem> sidebarItemFromRawValue(const QString &raw);

// The localised row label, also the window title ("Overview", "File Locks", …).
QString sidebarTitle(SidebarItem item);
// The symbol of the item's sidebar row.
QString sidebarSymbol(SidebarItem item);

} // namespace tt
