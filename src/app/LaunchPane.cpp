#include "app/LaunchPane.h"

#include "app/LaunchArguments.h"

namespace tt {

SidebarItem launchPane(const QStringList &arguments)
{
    const std::optional<QString> raw = LaunchArguments::valueAfter(arguments, QStringLiteral("--pane"));
    if (!raw)
        return SidebarItem::overview;
    return sidebarItemFromRawValue(*raw).value_or(SidebarItem::overview);
}

} // namespace tt
