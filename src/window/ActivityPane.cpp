#include "window/ActivityPane.h"

#include "core/ActivityLog.h"
#include "core/Localization.h"
#include "widgets/Clipboard.h"
#include "window/ActivityTableModel.h"
#include "window/CellDelegates.h"
#include "window/PaneEmpty.h"
#include "window/PaneIcons.h"
#include "window/QueuedRefresh.h"
#include "window/TableStyle.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tt::win {

ActivityPane::ActivityPane(ActivityLog &log, QWidget *parent) : Pane(parent), m_log(log)
{
    m_events = new ActivityTableModel(this);
    m_filterModel = new ActivityFilterModel(this);
    m_filterModel->setSourceModel(m_events);

    m_table = new QTableView(this);
    m_table->setModel(m_filterModel);
    applyQuietTable(m_table, false);
    applyColumnWidths(m_table, {ColumnWidth::fixedAt(80), ColumnWidth::fixedAt(80), ColumnWidth::range(140, 180),
                                ColumnWidth::range(120, 180), ColumnWidth::remaining()});
    m_table->setItemDelegateForColumn(ActivityTableModel::AgentColumn, new ElideDelegate(Qt::ElideRight, m_table));
    m_table->setItemDelegateForColumn(ActivityTableModel::FileColumn, new ElideDelegate(Qt::ElideMiddle, m_table));
    m_table->setItemDelegateForColumn(ActivityTableModel::DetailColumn, new ElideDelegate(Qt::ElideRight, m_table));
    m_table->setIconSize(QSize(14, 14));
    m_empty = PaneEmpty::overTable(m_table, QStringLiteral("list.bullet.rectangle"), L("No activity yet"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    m_filter = new QLineEdit;
    m_filter->setPlaceholderText(L("Filter events"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setFixedWidth(200);
    m_filterAction = new QWidgetAction(this);
    m_filterAction->setDefaultWidget(m_filter);
    connect(m_filter, &QLineEdit::textChanged, m_filterModel, &ActivityFilterModel::setQuery);

    m_copyLog = new QAction(L("Copy Log"), this);
    setSymbolIcon(m_copyLog, QStringLiteral("doc.on.doc"), ColorRole::secondaryLabel, 16);
    m_copyLog->setToolTip(L("Copy the whole log as plain text"));
    connect(m_copyLog, &QAction::triggered, this, [this] { Clipboard::current().setText(m_log.plainText()); });

    m_changes = new QueuedRefresh([this] { refresh(); }, this);
    connect(&m_log, &ActivityLog::eventsChanged, m_changes, &QueuedRefresh::request);
    refresh();
}

QList<QAction *> ActivityPane::toolbarActions() const
{
    return {m_filterAction, m_copyLog};
}

bool ActivityPane::showsPlaceholder() const
{
    return !m_empty->isHidden();
}

void ActivityPane::refresh()
{
    m_events->setEvents(m_log.events());
    m_empty->setVisible(m_log.events().isEmpty());
    m_copyLog->setEnabled(!m_log.events().isEmpty());
}

} // namespace tt::win
