#pragma once

#include "popover/KeyedRows.h"

#include <QUuid>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tt {

class ActivityLine;
class AppModel;
class FlashFlag;
class PopoverButton;
class RoundedPanel;

// The Monitor tab's last section: the newest `limit` activity events, newest first, in a
// terminal-like box, and a button that copies the whole log.
class ActivityFeed : public QWidget
{
    Q_OBJECT
public:
    ActivityFeed(AppModel &model, int limit, QWidget *parent = nullptr);

    int limit() const { return m_limit; }
    QList<ActivityLine *> lines() const { return m_lines.rows(); }
    bool showsWaiting() const; // the empty log's "$ waiting for agents…"
    PopoverButton *copyButton() const { return m_copy; }
    bool isCopied() const;
    void copy();
    void refresh();

private:
    void showCopyState();

    AppModel &m_model;
    int m_limit;
    FlashFlag *m_copied;
    PopoverButton *m_copy;
    RoundedPanel *m_box;
    RowColumn *m_column;
    QLabel *m_waiting;
    KeyedRows<QUuid, ActivityLine> m_lines;
};

} // namespace tt
