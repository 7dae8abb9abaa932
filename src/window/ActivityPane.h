#pragma once

#include "window/Pane.h"

class QAction;
class QLineEdit;
class QTableView;
class QWidgetAction;

namespace tt {
class ActivityLog;
}

namespace tt::win {

class ActivityFilterModel;
class ActivityTableModel;
class PaneEmpty;
class QueuedRefresh;

// The whole activity log as a table, newest first, filtered by the toolbar's search field.
class ActivityPane : public Pane
{
    Q_OBJECT
public:
    explicit ActivityPane(ActivityLog &log, QWidget *parent = nullptr);

    QList<QAction *> toolbarActions() const override;
    QLineEdit *filterField() const { return m_filter; }
    QAction *copyLogAction() const { return m_copyLog; }
    ActivityTableModel *eventsModel() const { return m_events; }
    ActivityFilterModel *filterModel() const { return m_filterModel; }
    bool showsPlaceholder() const;
    // Reads the log again at once (changes normally arrive merged, from the event loop).
    void refresh();

private:
    ActivityLog &m_log;
    ActivityTableModel *m_events;
    ActivityFilterModel *m_filterModel;
    QTableView *m_table;
    PaneEmpty *m_empty;
    QLineEdit *m_filter;
    QWidgetAction *m_filterAction;
    QAction *m_copyLog;
    QueuedRefresh *m_changes;
};

} // namespace tt::win
