#include "window/ActivityTableModel.h"

#include "agents/AgentLogo.h"
#include "core/Localization.h"
#include "widgets/ActivityKindStyle.h"
#include "widgets/PathText.h"
#include "widgets/Theme.h"
#include "window/CellText.h"
#include "window/PaneIcons.h"

namespace tt::win {

QString ActivityTableModel::searchText(const ActivityEvent &event)
{
    return ActivityEvent::rawValue(event.kind) + u' ' + event.agent + u' ' + event.file + u' ' +
           event.detail.value_or(QString());
}

QVariant ActivityTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ActivityEvent &e = m_rows[index.row()];
    if (role == searchTextRole)
        return searchText(e);
    const Theme &theme = Theme::current();
    const bool noFile = !activityNamesFile(e.kind);
    switch (index.column()) {
    case TimeColumn:
        if (role == Qt::DisplayRole)
            return activityTimeText(e.at);
        if (role == Qt::ForegroundRole)
            return theme.color(ColorRole::secondaryLabel);
        break;
    case EventColumn:
        if (role == Qt::DisplayRole)
            return activityKindLabel(e.kind);
        if (role == Qt::ForegroundRole)
            return theme.color(activityKindColor(e.kind));
        if (role == Qt::FontRole)
            return theme.font(TextStyle::body, FontDesign::monospaced, QFont::DemiBold);
        break;
    case AgentColumn:
        if (role == Qt::DisplayRole)
            return oneLine(e.agent);
        if (role == Qt::ToolTipRole)
            return fullTextToolTip(e.agent);
        if (role == Qt::DecorationRole) {
            const QString fallback = e.kind == ActivityEvent::Kind::trip ? QStringLiteral("exclamationmark.shield.fill")
                                                                         : QStringLiteral("person.crop.circle");
            return QIcon(logoPixmap(logoKeyForAgentID(e.agent), fallback, 14));
        }
        if (role == Qt::FontRole)
            return theme.font(TextStyle::body, FontDesign::monospaced);
        break;
    case FileColumn:
        if (role == Qt::DisplayRole)
            return noFile ? QStringLiteral("—") : oneLine(lastPathComponent(e.file));
        if (role == Qt::ToolTipRole)
            return fullTextToolTip(e.file);
        break;
    case DetailColumn:
        if (role == Qt::DisplayRole)
            return oneLine(e.detail.value_or(QString()));
        if (role == Qt::ToolTipRole)
            return fullTextToolTip(e.detail.value_or(QString()));
        if (role == Qt::ForegroundRole)
            return theme.color(ColorRole::secondaryLabel);
        break;
    default: break;
    }
    return {};
}

QVariant ActivityTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn: return L("Time");
    case EventColumn: return L("Event");
    case AgentColumn: return L("Agent");
    case FileColumn: return L("File");
    case DetailColumn: return L("Detail");
    default: return {};
    }
}

void ActivityFilterModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    invalidateRowsFilter();
}

bool ActivityFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (m_query.isEmpty())
        return true;
    const auto *events = static_cast<const ActivityTableModel *>(sourceModel());
    return ActivityTableModel::searchText(events->rowAt(sourceRow)).contains(m_query, Qt::CaseInsensitive);
}

} // namespace tt::win
