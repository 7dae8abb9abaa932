#include "window/SidebarItem.h"

#include "core/Localization.h"

namespace tt {

QList<SidebarItem> allSidebarItems()
{
    return {SidebarItem::overview, SidebarItem::agents, SidebarItem::locks,
            SidebarItem::activity, SidebarItem::rewind, SidebarItem::integrations};
}

QString rawValue(SidebarItem item)
{
    switch (item) {
    case SidebarItem::overview: return QStringLiteral("overview");
    case SidebarItem::agents: return QStringLiteral("agents");
    case SidebarItem::locks: return QStringLiteral("locks");
    case SidebarItem::activity: return QStringLiteral("activity");
    case SidebarItem::rewind: return QStringLiteral("rewind");
    case SidebarItem::integrations: return QStringLiteral("integrations");
    }
    return {};
}

std::optional<SidebarItem> sidebarItemFromRawValue(const QString &raw)
{
    for (SidebarItem item : allSidebarItems()) {
        if (rawValue(item) == raw)
            return item;
    }
    return std::nullopt;
}

QString sidebarTitle(SidebarItem item)
{
    switch (item) {
    case SidebarItem::overview: return L("Overview");
    case SidebarItem::agents: return L("Agents");
    case SidebarItem::locks: return L("File Locks");
    case SidebarItem::activity: return L("Activity");
    case SidebarItem::rewind: return L("Rewind");
    case SidebarItem::integrations: return L("Integrations");
    }
    return {};
}

QString sidebarSymbol(SidebarItem item)
{
    switch (item) {
    case SidebarItem::overview: return QStringLiteral("gauge.with.dots.needle.33percent");
    case SidebarItem::agents: return QStringLiteral("cpu");
    case SidebarItem::locks: return QStringLiteral("lock");
    case SidebarItem::activity: return QStringLiteral("list.bullet.rectangle");
    case SidebarItem::rewind: return QStringLiteral("clock.arrow.circlepath");
    case SidebarItem::integrations: return QStringLiteral("puzzlepiece.extension");
    }
    return {};
}

} // namespace tt
